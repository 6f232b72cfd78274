#include "io/sysop_keys.h"

#include "io/local_screen.h"

void sysop_key_pressed() {
    sysop_key(local_read_key());
}

// Every key so far is a key without an action of its own: the normal status line is drawn.
void sysop_key(std::uint8_t /*scan_code*/) {
    status_line(STATUS_NORMAL);
}
