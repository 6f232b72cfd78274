#include "io/sysop_chat.h"

namespace {
bool chatting = false;
}

bool chat_active() {
    return chatting;
}

void set_chat_active(bool active) {
    chatting = active;
}

void reset_sysop_chat() {
    chatting = false;
}
