// The operator's chat with the caller (and the shell): for now, the chat's running mark.
#pragma once

// True while the operator chats with the caller; the idle count and the time limit rest.
bool chat_active();
void set_chat_active(bool active);
void reset_sysop_chat();
