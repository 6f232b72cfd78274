#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts a LOCAL visit of the door in this terminal, in a play directory under the build
# directory laid out afresh from share/ on every run: each play is a first visit to the
# sample BBS, never refused by its limit of visits a day, and a changed file in share/ shows
# at once.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in
  /*) ;;
  *) build="$top/$build" ;;
esac
door="$build/bin/doorgame"
if [ ! -x "$door" ]; then
  echo "doorgame is not built yet (make play builds it)." >&2
  exit 1
fi
share="$top/share"
play="$build/play"
rm -rf "$play"
mkdir -p "$play/bbs"
for f in zorvane1.scr zorvane2.scr zorvane.hlp zorvane.cfg zorvane.ini; do
  cp "$share/$f" "$play/$f"
done
for f in PCBOARD.DAT USERS; do
  cp "$share/bbs/$f" "$play/bbs/$f"
done
# The door draws an 80x25 screen.
if [ -t 0 ] && [ -t 1 ]; then
  read -r rows cols < <(stty size)
  if [ "$rows" -lt 25 ] || [ "$cols" -lt 80 ]; then
    echo "This terminal is ${cols}x${rows}; the door needs 80x25 to look right." >&2
    sleep 2
  fi
fi
cd "$play"
# The BBS directory is given as ./bbs: the door drops the last character of a three-character
# directory (C:\ becomes C:), which would turn bbs into bb.
exec "$door" zorvane.cfg ./bbs LOCAL
