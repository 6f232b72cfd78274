#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the direction of calls in src/: a file includes headers of its own folder and of
folders below it, never of a folder above it or beside it, and only src/platform/ includes the
operating system's headers. Prints every include that breaks the rule; exits 1 if there is one.
"""
import pathlib
import re
import sys

# Each folder's floor, lowest first. A folder may include the folders on lower floors only.
FLOORS = {
    "platform/process": 0,
    "platform/dos": 1,
    "platform/console": 1,
    "platform/line": 2,
    "util": 3,
    "session": 4,
    "io": 5,
    "door": 6,
    "game": 7,
    "tools": 7,
    "league": 8,
}
# Within the programs, tools may read the statistics record's layout and nothing else of the game.
ALLOWED_ACROSS = {("tools", "game/player_stats_record.h")}
OS_HEADER = re.compile(r"#include <(unistd|fcntl|poll|signal|termios|pty|dirent|malloc|"
                       r"sys/[a-z_]+|netinet/[a-z_]+|arpa/[a-z_]+)\.h>")
QUOTED = re.compile(r'#include "([^"]+)"')


def folder_of(relative: str) -> str | None:
    for folder in sorted(FLOORS, key=len, reverse=True):
        if relative == folder or relative.startswith(folder + "/"):
            return folder
    return None


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        relative = path.relative_to(src).as_posix()
        own = folder_of(relative)
        if own is None:
            faults.append(f"{relative}: in no folder of the house")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if OS_HEADER.match(line) and not own.startswith("platform/"):
                faults.append(f"{relative}:{number}: an operating-system header outside platform/")
            match = QUOTED.match(line)
            if not match:
                continue
            target = folder_of(match.group(1))
            if target is None:
                faults.append(f"{relative}:{number}: includes {match.group(1)}, in no folder")
            elif target != own and FLOORS[target] >= FLOORS[own] and \
                    (own, match.group(1)) not in ALLOWED_ACROSS:
                faults.append(f"{relative}:{number}: {own} includes {match.group(1)} "
                              f"({target} is not below {own})")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) against the direction of calls")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
