// SPDX-License-Identifier: MIT
// The DOS name space over the host's file tree. The door holds DOS names (C:\PCB\PCBOARD.SYS);
// every file service turns them into a host path here, and messages keep showing the DOS name.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Turns a DOS name into the host path the operating system is given:
// - backslashes become slashes;
// - a leading drive "X:" becomes the directory in $JAMDRIVE_X, or is dropped when that is unset
//   (C:\PCB\USERS is then /PCB/USERS);
// - a component that does not exist with its exact spelling is looked up without regard to
//   case in its directory (DOS names have no case), the first match in name order winning;
// - the devices: NUL (with any extension, in any directory) is /dev/null; LPT1 to LPT3 and PRN
//   (LPT1) are the paths in $JAMLPT1 to $JAMLPT3.
// Returns an empty string for a device that does not exist here (an LPT whose variable is
// unset) and for a name holding a NUL byte; every file service treats that as "file not found".
// The host path is never cut to a text capacity.
std::string host_path(std::string_view dos_name);

// True for LPT1 to LPT3 and PRN: a printer stands for a file, a device or a FIFO, and what is
// written to it is added at its end.
bool is_printer_device(std::string_view dos_name);

// True for the devices: NUL and the printers (LPT1 to LPT3, PRN), whatever their directory and
// extension. A device is no file: it is never deleted, renamed or truncated.
bool is_device_name(std::string_view dos_name);

}  // namespace platform
