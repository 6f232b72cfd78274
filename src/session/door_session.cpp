// SPDX-License-Identifier: MIT
#include "session/door_session.h"

namespace {
DoorSession g_session;
}

DoorSession& door_session() {
    return g_session;
}

PcbSysImage initial_pcbsys_image() {
    PcbSysImage image;
    // The spaces come first, as the setters write over them; a switch left blank reads as off.
    image.bytes.fill(' ');
    image.set_display_flag(true);
    image.set_port_speed("19200");
    image.set_connect_speed("Local");
    return image;
}

void reset_door_session() {
    g_session = DoorSession{};
    // DoorSession{} leaves this image all zero bytes, so it is set afterwards.
    g_session.pcbsys = initial_pcbsys_image();
}
