// SPDX-License-Identifier: MIT
#include <cstdint>

#include "door/door_log.h"
#include "session/door_session.h"
#include "session/pcboard_dat.h"
#include "util/dos_file_services.h"
#include "util/dos_text_file.h"
#include "util/text_utils.h"

namespace {
// Reads PCBOARD.DAT from the system directory through a buffer of this size, handing
// apply_pcboard_dat one line per call. Two session fields are settled afterwards, as they depend
// on the loaded settings or the PCBOARD.SYS image.
constexpr std::uint16_t DAT_BUFFER_SIZE = 8704;
}

void read_pcboard_dat() {
    DoorSession& s = door_session();
    const Text<50> path = make_path(s.system_dir, "PCBOARD.DAT");
    std::uint8_t* buffer = nullptr;
    dos_getmem(buffer, DAT_BUFFER_SIZE);
    DosTextFile file;
    assign_dos_text(file, path);
    use_text_buffer(file, buffer, DAT_BUFFER_SIZE);
    if (text_open_read(file) != 0) {
        // No object owns the buffer, so it is released before cant_open ends the run.
        dos_freemem(buffer);
        cant_open();
    }
    apply_pcboard_dat([&file] {
        Text<255> line;
        read_text_line(file, line);
        return line;
    });
    text_close(file);
    dos_freemem(buffer);

    if (s.bbs.multi_node) {
        // appendstr: the appended text is cut to 128, the whole to 255.
        std::string_view node = s.bbs.node_id.view();
        // With several nodes the node is added to the log path: CALLER becomes CALLER3 on node 3.
        s.bbs.caller_log_path += node.substr(0, std::min<std::size_t>(node.size(), 128));
    }
    s.strip_high_bit = s.pcbsys.graphics_mode() == '7';
}
