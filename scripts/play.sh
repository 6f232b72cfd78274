#!/usr/bin/env bash
# Lays out a play directory under the build directory from share/ on the first run (and keeps
# it, so statistics and standings grow from play to play), then starts a LOCAL visit there.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
door="$top/$build/bin/doorgame"
if [ ! -x "$door" ]; then
  echo "doorgame is not built yet." >&2
  exit 1
fi
play="$top/$build/play"
if [ ! -d "$play" ]; then
  mkdir -p "$play"
  cp -r "$top/share/." "$play/"
fi
cd "$play"
exec "$door" zorvane.cfg bbs LOCAL
