// SPDX-License-Identifier: MIT
// doorspy's end of a door's console socket: connecting, the list of open consoles, and
// frames over a blocking stream.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Connects to the socket `name` in the current directory; -1 with the reason in `error`. Only a
// socket file (never a symbolic link) is connected to, and only when the door listening there
// runs as this program's user or as root and the file is that user's (SO_PEERCRED).
// A console of another user (a door run as that user) is refused with an error that names
// him; `foreign` is then set, when given.
int console_connect(std::string_view name, std::string& error, bool* foreign = nullptr);
// Writes the whole frame; false when the door is gone.
[[nodiscard]] bool console_send(int fd, std::string_view bytes);
// Reads what is there (waiting at most timeout_ms for something): false at the door's end.
bool console_receive(int fd, std::string& into, int timeout_ms);
void console_disconnect(int fd);

struct OpenConsole {
    int node = 0;
    std::string caller;   // the caller's name as the door tells it
    std::string refused;  // for the console of another user: why it cannot be attached to
};
// The nodes in the current directory whose console answers, by node number; each is asked
// for its caller's name by a short attach that takes no operator's place. A console of
// another user is listed with `refused` and is not asked.
std::vector<OpenConsole> list_open_consoles();

// The descriptor's terminal: whether it is one (doorspy needs one for the operator).
bool descriptor_is_terminal(int fd);

}  // namespace platform
