#!/bin/sh
# SPDX-License-Identifier: MIT
# Every source, script, test, build file and manual page of the tree starts with its licence
# line (after a shebang line, where it has one). Names each file without it; fails if any.
set -u
root=${1:-.}
fault=0
files=0
for file in $(cd "$root" && find src tests scripts cmake man .ci debian/rules CMakeLists.txt Makefile \
    -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.py' -o -name '*.sh' -o -name '*.cmake' \
    -o -name 'CMakeLists.txt' -o -name 'Makefile' -o -name '*.[1-9]' -o -path '.ci/*' \
    -o -name rules \) -not -path 'tests/fixtures/*' 2>/dev/null); do
  files=$((files + 1))
  head=$(head -n 2 "$root/$file")
  case "$(printf '%s\n' "$head" | head -n 1)" in
    '#!'*) head=$(printf '%s\n' "$head" | sed -n 2p) ;;
    *) head=$(printf '%s\n' "$head" | head -n 1) ;;
  esac
  case "$head" in
    *'SPDX-License-Identifier: MIT'*) ;;
    *) echo "$file: no SPDX-License-Identifier line at its top"; fault=1 ;;
  esac
done
[ "$files" -gt 0 ] || { echo "no source files below $root"; exit 1; }
exit $fault
