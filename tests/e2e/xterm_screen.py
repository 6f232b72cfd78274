#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The caller's screen as a UTF-8 terminal of the xterm family shows it (pyte, 80x25).

Reads the bytes the caller received from the file named first and prints the screen's 25
rows, trailing blanks removed, as UTF-8. With --answers it prints instead what the terminal
sent back while it read them (its answers to cursor position requests), as Python escapes.
"""
import sys

import pyte


def main():
    path = sys.argv[1]
    answers = []
    screen = pyte.Screen(80, 25)
    screen.write_process_input = answers.append
    stream = pyte.ByteStream(screen)
    with open(path, "rb") as received:
        stream.feed(received.read())
    if "--answers" in sys.argv[2:]:
        sys.stdout.write("".join(answers))
        return
    out = sys.stdout.buffer
    for row in screen.display:
        out.write(row.rstrip(" ").encode("utf-8") + b"\n")


if __name__ == "__main__":
    main()
