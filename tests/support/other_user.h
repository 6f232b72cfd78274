// SPDX-License-Identifier: MIT
// Running part of a test as another user of the machine: a forked child that takes the user's
// number (group and user alike), so that what it makes belongs to that user. Only root may
// become another user; the caller's own number needs no change.
#pragma once

#include <sys/types.h>

#include <functional>

namespace other_user {

// Runs `what` in a child as `uid` (the caller's own when it is that already); true when it
// returned true.
bool as_user(uid_t uid, const std::function<bool()>& what);

}  // namespace other_user
