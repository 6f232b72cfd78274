#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the sample door configuration share/zorvane.cfg and the sample BBS directory
share/bbs/ (PCBOARD.DAT and a USERS file with the operator as record 1) for a first LOCAL run.
The door runs in the play directory with the command line `zorvane.cfg ./bbs LOCAL`, so the
BBS's paths below are DOS paths relative to that directory. Run again after a change and
commit what it writes.
"""
import pathlib
import struct

SHARE = pathlib.Path(__file__).resolve().parent.parent / "share"
BBS = SHARE / "bbs"


def crlf_lines(lines: list[str]) -> bytes:
    return b"".join(line.encode("cp437") + b"\r\n" for line in lines)


# The door configuration: BIOS serial services (any letter but I, H or P), the BBS's name,
# three lines the game reads and ignores, games per visit, the standings bulletin, visits a day.
CONFIG = ["B", "The Sample BBS", "unused", "unused", "unused", "3", "blt99", "3"]

# PCBOARD.DAT: the settings the door uses; every other line of the 150 holds a neutral value
# of the kind the door reads it as (a flag off, a number 0, an empty text). No line may begin
# with '#': some lines are read past comment lines, which would shift the numbering.
FLAGS = {4, 54, 58, 72, 77, 82, 84, 86, 87, 115, 118}
NUMBERS = {53, 92, 109, 120, 149}
SETTINGS = {
    1: "*** PCBoard Version 14.5 ***",  # characters 21 and 22 are the version, 14
    2: "SYSOP",  # the operator's name
    5: "-1",  # ANSI graphics in a LOCAL run
    29: "bbs\\USERS",  # the USERS file
    30: "bbs\\CALLER",  # the caller log, created by the first entry
    41: "bbs\\USERNET.DAT",  # node status, shown only when the file exists
    47: "bbs\\CLOSING",  # shown when the door logs a caller off; none here
    52: "NONE",  # no modem port
    56: "ATH1",  # takes the modem off the hook
    57: "0",  # wait for CTS before sending
    61: "0",  # leave the modem on the hook after a forced log-off
    71: "0",  # filter the caller's control characters
    78: "0",  # no exit flag for the BBS at a forced log-off
    81: "-1",  # expired callers drop to their expired level
    89: "5",  # minutes without a key before the caller is logged off
    90: "0",  # a single node
    91: "1",  # its node number
    96: ".ZIP",  # the archive extension
    97: "Hello from the SYSOP!",  # texts of the operator's function keys
    98: "One moment please, I am busy.",
    99: "Thanks for playing!",
    110: "40",  # default colour: black background ...
    111: "0;37",  # ... and plain white text
    112: "0",  # no scheduled event
    113: "04:00",  # the event's time, were it on
    114: "5",  # minutes before the event at which callers must be off
    116: "0",  # shorten the time limit before the event
    119: "1",  # the printer is LPT1
}


def pcboard_dat() -> list[str]:
    lines = []
    for n in range(1, 151):
        if n in SETTINGS:
            lines.append(SETTINGS[n])
        elif n in FLAGS or n in NUMBERS:
            lines.append("0")
        else:
            lines.append("")
    assert lines[0][20:22] == "14"
    assert not any(line.startswith("#") for line in lines)
    return lines


def users_record() -> bytes:
    """Record 1 of the USERS file: the operator. Texts are space-padded without a length byte,
    dates YYMMDD, numbers 16-bit little-endian."""
    rec = bytearray(400)

    def text(offset: int, width: int, value: str) -> None:
        rec[offset:offset + width] = value.ljust(width)[:width].encode("cp437")

    text(0, 25, "SYSOP")
    text(25, 24, "SAMPLE TOWN")
    text(49, 12, "")  # no password is shipped
    text(61, 13, "000-000-0000")  # business phone
    text(74, 13, "000-000-0000")  # home phone
    text(87, 6, "250101")  # last date on
    text(93, 5, "12:00")  # last time on
    text(98, 9, "")
    rec[107] = 110  # security level
    struct.pack_into("<h", rec, 108, 1)  # times on
    rec[110] = 23  # page length
    struct.pack_into("<hh", rec, 111, 0, 0)  # uploads, downloads
    text(123, 30, "Operator of the sample BBS")
    text(153, 30, "")
    struct.pack_into("<h", rec, 183, 0)  # minutes used today
    text(185, 6, "000000")  # access never expires
    rec[191] = 10  # level once expired
    rec[192] = 0  # last conference
    # 208 and 216: download and upload bytes, MBF doubles; eight zero bytes are 0.
    rec[392] = 0  # door flags
    rec[393] = 0  # conference shown by the conference macro
    rec[394] = 1  # number of the scratch and mail file names
    return bytes(rec)


def main() -> None:
    BBS.mkdir(parents=True, exist_ok=True)
    (SHARE / "zorvane.cfg").write_bytes(crlf_lines(CONFIG))
    (BBS / "PCBOARD.DAT").write_bytes(crlf_lines(pcboard_dat()))
    (BBS / "USERS").write_bytes(users_record())


if __name__ == "__main__":
    main()
