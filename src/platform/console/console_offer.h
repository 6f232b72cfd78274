// SPDX-License-Identifier: MIT
// The console a headless door offers to doorspy: a Unix-domain stream socket in the door
// directory, owner-only, served from the door's one wait. One operator at a time: a second
// attach is refused with a message. An attached operator sees the PC screen (sent whole on
// attach and whenever it changed, at most once a wait) and types on the PC's keyboard.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The socket's name for a node: zorvane.node<N>.console.
std::string console_socket_name(int node);

// Listens on `name` in the current directory (the door directory). A stale socket of a door
// that died is replaced; a live one, or anything that is no socket (a file, a directory, a
// symbolic link, never followed), is left alone and the console is not offered (false); what
// was found in the socket's place is then said in `problem` (a live socket of the door's own
// user, another door of this node, says nothing; one of another user is named). The
// socket goes away on every way out of the program.
[[nodiscard]] bool console_offer_open(std::string_view name, std::string& problem);
// Says goodbye to an attached operator and removes the socket.
void console_offer_close();
bool console_offer_listening();
// The caller's name a short "who" attach is told.
void console_offer_set_who(std::string_view caller_name);

// An operator is attached now.
bool console_attached();
// Asks the attached operator's doorspy to run its shell; console_shell_running stays true
// until it reports the shell's end or goes away.
void console_request_shell();
bool console_shell_running();

}  // namespace platform
