// SPDX-License-Identifier: MIT
// The 13 text macros of the screens the sysop wrote, filled in with values of the visit.
#pragma once

#include <string_view>

#include "util/text.h"

inline constexpr int MACRO_COUNT = 13;

// Replaces each macro of the line by its value, from left to right, at most ten of each kind;
// a value is put in as it stands and never read for macros again, so that a name holding
// "$SYSOP$" shows as that name.
void expand_macros(Text<255>& line);
