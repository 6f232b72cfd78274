// SPDX-License-Identifier: MIT
// Puts every record of the door layer back to its start state, so that one process can run
// door sessions one after another (each test, each fuzz input).
#pragma once

void reset_door_layer();
