// SPDX-License-Identifier: MIT
// The operator's chat with the caller and the temporary exit to the command processor, both
// started from the local keyboard while the door waits or shows something.
#pragma once

#include <string>

// True while the operator chats with the caller; the idle count and the time limit rest.
bool chat_active();
void set_chat_active(bool active);
void reset_sysop_chat();

// Free typing between the operator and the caller until ESC at the local keyboard (or the
// session ends): the caller's keys in white, the operator's in green, words wrapped before
// column 79. Start and end go to the caller log. Does nothing while a chat runs.
void sysop_chat();

// The command processor sysop_shell runs: COMSPEC when set, otherwise $SHELL, otherwise
// /bin/sh.
std::string command_processor();
// The temporary exit to the command processor. Afterwards the door is back in its home
// directory (a run-time error when it cannot get there), the whole local screen is drawn
// again, running output stops and the waiting prompt receives Enter. Never runs without a
// local keyboard.
void sysop_shell();
