// SPDX-License-Identifier: MIT
#include "door/pcboard_sys.h"

#include <array>
#include <cstdint>
#include <string>

#include "door/door_log.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/file_replace.h"
#include "util/date_time.h"
#include "util/dos_file_services.h"
#include "util/local_console.h"
#include "util/plain_name.h"
#include "util/program_end.h"
#include "util/text_utils.h"

namespace {

// The modes in which the BBS's door batch file is removed after an invalid record.
bool removes_door_batch(char mode_letter) {
    return mode_letter == '-' || mode_letter == 'N' || mode_letter == 'R';
}

template <std::size_t N>
Text<N> trimmed(const Text<128>& field) {
    Text<128> t = field;
    trim_right(t);
    return Text<N>(t);
}

template <std::size_t N>
Text<N> plain_name(const Text<128>& field) {
    // Control characters go before the text is put into N characters, so they use up no room.
    // Trimming comes last, which also removes blanks that had stood in front of a removed
    // character or at the cut.
    Text<N> name(without_controls(field.view()));
    trim_right(name);
    return name;
}

}  // namespace

Text<30> pcboard_sys_caller_name(const PcbSysImage& image) {
    return plain_name<30>(image.full_name());
}

bool pcboard_sys_invalid(const PcbSysImage& image) {
    const auto& b = image.bytes;
    const std::size_t rec = PcbSysImage::USER_RECORD_NUMBER;
    // The test for 32 or less catches both a blank and a zero-filled name. The record number needs
    // both characters to match, so a space followed by a digit is still valid.
    return b[PcbSysImage::FULL_NAME] <= 32 || (b[rec] == ' ' && b[rec + 1] == ' ') ||
           (b[rec] == '-' && b[rec + 1] == '1');
}

void read_pcboard_sys() {
    DoorSession& s = door_session();
    int handle = file_open_path(s.pcbsys_path, FILE_READ);
    if (handle < 0) cant_open();
    // The file is read into a local buffer and only the bytes received are copied over; a result
    // of zero or less leaves the whole image as it was.
    std::array<std::uint8_t, PcbSysImage::SIZE> buffer{};
    int got = file_read(handle, buffer.data(), PcbSysImage::SIZE);
    file_close(handle);
    // A short file leaves the rest of the image at its initial values.
    for (int i = 0; i < got; ++i) s.pcbsys.bytes[static_cast<std::size_t>(i)] = buffer[i];

    // Checked before any caller field is set, so an invalid record never reaches baud_text,
    // language and the others.
    if (pcboard_sys_invalid(s.pcbsys)) {
        console_report_line("User not logged in or Invalid PCBOARD.SYS!");
        if (removes_door_batch(s.mode_letter)) file_delete(s.door_batch_path);
        // Keeps the message on the console for two seconds before the run ends.
        delay_ms(2000);
        throw ProgramEnd{0};
    }

    s.local_caller = s.pcbsys.bytes[PcbSysImage::CONNECT_SPEED] == 'L';
    s.baud_text = trimmed<8>(s.pcbsys.connect_speed());
    // Only 'Y' turns graphics on. The value '7' leaves it off and is used by read_pcboard_dat for
    // strip_high_bit.
    s.ansi_graphics = s.pcbsys.graphics_mode() == 'Y';
    s.caller_first_name = plain_name<20>(s.pcbsys.first_name());
    s.language = trimmed<4>(s.pcbsys.language_ext());
}

void write_pcboard_sys(bool blank_tail) {
    DoorSession& s = door_session();
    // The blanking changes the shared image, not a copy, so caller fields still needed must be
    // taken from s.pcbsys before this call.
    if (blank_tail) {
        for (std::size_t i = PcbSysImage::BLANK_FROM; i < PcbSysImage::SIZE; ++i)
            s.pcbsys.bytes[i] = ' ';
    }
    // Whole or not at all: a door stopped while writing must not leave the BBS an empty file.
    const std::string bytes(s.pcbsys.bytes.begin(), s.pcbsys.bytes.end());
    // A nonzero result is a host error; it is converted to a DOS code first, because
    // dos_error_text takes those.
    int error = platform::replace_file_whole(platform::host_path(s.pcbsys_path), bytes);
    if (error != 0) {
        error_exit("Can't write: " + s.pcbsys_path + " (" +
                   dos_error_text(platform::dos_error_code(error)) + ")");
    }
}
