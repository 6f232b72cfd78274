#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts a LOCAL visit of the door in this terminal, in a play directory under the build
# directory. The first run lays the directory out from share/; later runs keep it, so the
# statistics, the standings and the operator's USERS record grow from play to play. Only the
# screens are copied afresh every time, so that a changed screen in share/ shows at once;
# a missing configuration or sample BBS file is put back.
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
mkdir -p "$play/bbs"
for f in zorvane1.scr zorvane2.scr zorvane.hlp; do
  cp "$share/$f" "$play/$f"
done
[ -e "$play/zorvane.cfg" ] || cp "$share/zorvane.cfg" "$play/zorvane.cfg"
for f in PCBOARD.DAT USERS; do
  [ -e "$play/bbs/$f" ] || cp "$share/bbs/$f" "$play/bbs/$f"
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
