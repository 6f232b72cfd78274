// SPDX-License-Identifier: MIT
#include "door/event_file.h"

#include <cstdint>

#include "door/door_log.h"
#include "util/dos_file_services.h"

void move_event_file(std::string_view from, std::string_view to) {
    if (!file_rename(from, to)) {
        if (copy_file(from, to)) file_delete(from);
        return;
    }
    // Rewriting the first byte gives the moved file the current modification time.
    int handle = file_open(to, FILE_READ_WRITE);
    if (handle < 0) return;
    std::uint8_t first = 0;
    if (file_read(handle, &first, 1) == 1) {
        file_seek(handle, 0, SEEK_FROM_START);
        file_write(handle, &first, 1);
    }
    file_close(handle);
}
