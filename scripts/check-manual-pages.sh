#!/bin/sh
# SPDX-License-Identifier: MIT
# Formats every manual page in the directory given with all of groff's warnings on, and checks
# it with mandoc's lint (which also names a source line over 80 bytes); fails when any page
# gives a warning, an error or a style note, or when there is no page at all.
set -u
dir=${1:-man}
pages=0
fault=0
for page in "$dir"/*.[1-9]; do
  [ -e "$page" ] || continue
  pages=$((pages + 1))
  said=$(groff -ww -man -z "$page" 2>&1)
  formatted=$?
  said="$said$(mandoc -Tlint -Wstyle "$page" 2>&1)"
  if [ $formatted -ne 0 ] || [ -n "$said" ]; then
    echo "$page:"
    echo "$said"
    fault=1
  fi
done
if [ "$pages" -eq 0 ]; then
  echo "no manual pages in $dir"
  exit 1
fi
exit $fault
