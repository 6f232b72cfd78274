#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package the Debian way (dpkg-buildpackage, debhelper) in a copy of the
# source tree under OUT_DIR, so that the tree itself stays as it is, and leaves the package
# as OUT_DIR/zorvane_VERSION_ARCH.deb. Usage: build-deb.sh OUT_DIR [JOBS]
set -eu
[ $# -ge 1 ] || { echo "usage: build-deb.sh OUT_DIR [JOBS]" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}

# Only what the source holds: no build tree (one with a CMakeCache.txt), no .git.
rm -rf "$out/src" "$out"/zorvane_*
mkdir "$out/src"
for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
  [ -e "$entry" ] || continue
  case "$out/" in "$entry"/*) continue ;; esac  # the output folder itself, or one above it
  case "$(basename "$entry")" in .git) continue ;; esac
  [ -e "$entry/CMakeCache.txt" ] && continue
  cp -a "$entry" "$out/src/"
done

cd "$out/src"
DEB_BUILD_OPTIONS="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
  dpkg-buildpackage -us -uc -b
