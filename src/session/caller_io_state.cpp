// SPDX-License-Identifier: MIT
#include "session/caller_io_state.h"

namespace {
CallerIoState state;
}

CallerIoState& caller_io() {
    return state;
}

void reset_caller_io() {
    // Assigned in place, so references from caller_io() stay valid.
    state = CallerIoState{};
}
