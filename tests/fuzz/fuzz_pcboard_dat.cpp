// SPDX-License-Identifier: MIT
// Feeds any bytes to the PCBOARD.DAT reader as the file of a BBS directory: it must neither
// crash nor hang, whatever lines, line ends, comment marks or end-of-file marks it meets.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/door_open_close.h"
#include "fuzz_dir.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "session/pcboard_dat.h"
#include "util/dos_file_services.h"
#include "util/local_console.h"
#include "util/program_end.h"

namespace {

const FuzzBbs& bbs() {
    static const FuzzBbs dir("dat");
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    set_console_sink(discard_console);
    {
        std::ofstream out(bbs().dir.path + "/PCBOARD.DAT", std::ios::binary | std::ios::trunc);
        const std::string bytes(data, data + size);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    reset_file_services();
    reset_caller_io();
    const char* argv[] = {"doorgame", "NONE", bbs().system_dir.c_str()};
    init_door_session(3, argv);
    read_pcboard_dat();
    const DoorSession& s = door_session();
    if (s.bbs.archive_ext.size() > 4 || s.bbs.event_time.size() > 7) __builtin_trap();
    if (caller_io().colour_table[0].size() > 8) __builtin_trap();
    return 0;
}
