// SPDX-License-Identifier: MIT
// PCBOARD.SYS: the 128-byte record in which the BBS tells the door who is on line.
#pragma once

#include "session/door_session.h"

// Reads pcbsys_path into the image and sets the caller fields taken from it. A missing file
// is fatal ("Can't open: "); an invalid record ends the run with exit code 0 after 2 seconds.
void read_pcboard_sys();

// Writes the image to pcbsys_path whole (a temporary beside it renamed over it); with
// blank_tail, offsets 9 to 127 go back as spaces. A failed write is fatal (exit code 99), since
// exit code 0 tells the BBS the file was written.
void write_pcboard_sys(bool blank_tail);

// The record check: invalid when the full name starts with a code of 32 or less, or the user
// record number holds two spaces or the characters "-1".
bool pcboard_sys_invalid(const PcbSysImage& image);

// The caller's full name from the record, blanks at the end removed, without the control
// characters and escape sequences a name must not carry onto anyone's screen.
Text<30> pcboard_sys_caller_name(const PcbSysImage& image);
