#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs doorspy on a pty read through a terminal emulator (pyte), for the end-to-end tests.

usage: doorspy_term.py [--uid N] PROGRAM ARG...
Commands on standard input, one a line; each answer ends with a line "END":
  keys HEX          the operator types these bytes
  wait MS TEXT      waits until TEXT is on the screen: "FOUND" or "TIMEOUT", then the screen
  screen            the rows of the screen
  size ROWS COLS    the terminal's window changes to this size (doorspy gets SIGWINCH)
  exit MS           waits for doorspy's end: "EXIT code" (or "RUNNING"), then the screen
"""
import os
import pty
import select
import sys
import time

import pyte

args = sys.argv[1:]
uid = None
if args[0] == "--uid":
    uid = int(args[1])
    args = args[2:]

pid, master = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm"
    if uid is not None:
        os.setgid(uid)
        os.setuid(uid)
    os.execv(args[0], args)

import fcntl, struct, termios
fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
screen = pyte.Screen(80, 25)
stream = pyte.ByteStream(screen)
status = None


def pump(timeout):
    global status
    ready, _, _ = select.select([master], [], [], timeout)
    if ready:
        try:
            data = os.read(master, 65536)
        except OSError:
            data = b""
        if data:
            stream.feed(data)
            return
    if status is None:
        done, code = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.waitstatus_to_exitcode(code)


def rows():
    return "\n".join(line.rstrip() for line in screen.display)


def answer(text):
    sys.stdout.write(text + "\nEND\n")
    sys.stdout.flush()


for line in sys.stdin:
    command, _, rest = line.rstrip("\n").partition(" ")
    if command == "keys":
        os.write(master, bytes.fromhex(rest))
        pump(0.05)
        answer("OK")
    elif command == "wait":
        ms, _, text = rest.partition(" ")
        deadline = time.monotonic() + int(ms) / 1000
        found = False
        while time.monotonic() < deadline:
            if any(text in line for line in screen.display):
                found = True
                break
            pump(0.02)
        found = found or any(text in line for line in screen.display)
        answer(("FOUND" if found else "TIMEOUT") + "\n" + rows())
    elif command == "size":
        rows_wanted, columns_wanted = (int(n) for n in rest.split())
        screen.resize(rows_wanted, columns_wanted)
        fcntl.ioctl(master, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows_wanted, columns_wanted, 0, 0))
        answer("OK")
    elif command == "screen":
        pump(0.05)
        answer(rows())
    elif command == "exit":
        deadline = time.monotonic() + int(rest) / 1000
        while status is None and time.monotonic() < deadline:
            pump(0.02)
        for _ in range(5):
            pump(0.01)
        answer(("EXIT %d" % status if status is not None else "RUNNING") + "\n" + rows())
if status is None:
    os.kill(pid, 9)
    os.waitpid(pid, 0)
