// SPDX-License-Identifier: MIT
// Feeds any bytes to the PCBOARD.SYS check: the record test on the image, and for a record
// that passes, the whole reader over the file (the invalid path only waits and ends).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/door_open_close.h"
#include "door/pcboard_sys.h"
#include "fuzz_dir.h"
#include "session/door_session.h"
#include "util/dos_file_services.h"
#include "util/local_console.h"

namespace {

const FuzzBbs& bbs() {
    static const FuzzBbs dir("sys");
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    set_console_sink(discard_console);
    const char* argv[] = {"doorgame", "NONE", bbs().system_dir.c_str()};
    init_door_session(3, argv);
    PcbSysImage image = initial_pcbsys_image();
    for (std::size_t i = 0; i < size && i < PcbSysImage::SIZE; ++i) image.bytes[i] = data[i];
    if (pcboard_sys_invalid(image)) return 0;

    {
        std::ofstream out(bbs().dir.path + "/PCBOARD.SYS", std::ios::binary | std::ios::trunc);
        const std::string bytes(data, data + size);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    reset_file_services();
    read_pcboard_sys();
    const DoorSession& s = door_session();
    // The image holds what the file gave (the rest keeps its start values); the derived texts
    // stay within their capacities and carry no trailing blanks.
    for (std::size_t i = 0; i < size && i < PcbSysImage::SIZE; ++i)
        if (s.pcbsys.bytes[i] != data[i]) __builtin_trap();
    if (!s.baud_text.empty() && s.baud_text.byte(s.baud_text.size() - 1) <= 32) __builtin_trap();
    if (s.local_caller != (s.pcbsys.bytes[PcbSysImage::CONNECT_SPEED] == 'L')) __builtin_trap();
    return 0;
}
