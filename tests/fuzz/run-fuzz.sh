#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one fuzz target for FUZZ_SECONDS (3 when unset) from its seed folder with its
# dictionary. What grows the corpus goes to FUZZ_CORPUS/<target> when that is set, kept from
# run to run; else to the scratch folder given, emptied first.
# Usage: run-fuzz.sh TARGET SEED_DIR DICTIONARY SCRATCH_DIR
set -eu
target=$1 seeds=$2 dict=$3 scratch=$4
if [ -n "${FUZZ_CORPUS:-}" ]; then
  corpus=$FUZZ_CORPUS/$(basename "$target")
else
  corpus=$scratch
  rm -rf "$corpus"
fi
mkdir -p "$corpus"
exec "$target" -max_total_time="${FUZZ_SECONDS:-3}" -rss_limit_mb=2048 -print_final_stats=0 \
  -dict="$dict" "$corpus" "$seeds"
