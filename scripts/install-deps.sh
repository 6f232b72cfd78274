#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's packages, what this machine lacks for the needs named on the command
# line (any of build, package, test; build when none is named). Quiet when everything is there.
#   build    compile the programs (make play, make install)
#   package  build the Debian package (make deb)
#   test     the test suite's own tools (make test)
set -euo pipefail
declare -A lists=(
  [build]="g++ cmake ninja-build libsodium-dev"
  [package]="dpkg-dev debhelper build-essential"
  [test]="python3 libgtest-dev libgmock-dev clang libclang-rt-dev python3-pyte tmux groff-base
          mandoc binkd lintian devscripts chromium"
)
[ $# -eq 0 ] && set -- build
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for what in "$@"; do
  [ -n "${lists[$what]+set}" ] || { echo "install-deps.sh: no such need: $what" >&2; exit 2; }
  for pkg in ${lists[$what]}; do
    have_pkg "$pkg" || need+=("$pkg")
  done
done
[ ${#need[@]} -eq 0 ] && exit 0
echo "Installing: ${need[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
