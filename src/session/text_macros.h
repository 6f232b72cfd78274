// SPDX-License-Identifier: MIT
// The 13 text macros of displayed screens, replaced in a fixed order.
#pragma once

#include <string_view>

#include "util/text.h"

inline constexpr int MACRO_COUNT = 13;

void expand_macros(Text<255>& line);
