// SPDX-License-Identifier: MIT
// Shows the operator's console in a real terminal: colours and code page 437 boxes through
// console_out, text through screen_writer, and the status line on rows 24 and 25 with the
// time ticking. Keys: Home, PgUp and PgDn choose the status layout, any other key ends it
// (so does kill -TERM). The terminal must look as before once it ends.
#include <string>

#include "io/local_screen.h"
#include "session/door_session.h"
#include "util/date_time.h"
#include "util/local_console.h"

namespace {

// The position is 1-based and width and height include the frame: box(3, 2, 36, 8) puts the top on
// row 2, six side rows on 3 to 8 and the bottom on row 9. Both must be at least 2, since a
// negative width - 2 would turn into a huge size_t. The colour goes out once, with the top edge,
// and stays in force after the return.
void box(int column, int row, int width, int height, const char* colour) {
    std::string top = std::string("\x1b[") + std::to_string(row) + ";" + std::to_string(column) +
                      "H" + colour + "\xc9" +
                      std::string(static_cast<std::size_t>(width - 2), '\xcd') + "\xbb";
    console_out_write(top);
    for (int r = 1; r < height - 1; ++r) {
        console_out_write("\x1b[" + std::to_string(row + r) + ";" + std::to_string(column) +
                          "H\xba" + std::string(static_cast<std::size_t>(width - 2), ' ') + "\xba");
    }
    console_out_write("\x1b[" + std::to_string(row + height - 1) + ";" + std::to_string(column) +
                      "H\xc8" + std::string(static_cast<std::size_t>(width - 2), '\xcd') + "\xbc");
}

// The pcbsys image is replaced first, because the setters further down write into it and a later
// replacement would undo them.
void fill_session() {
    DoorSession& s = door_session();
    s.pcbsys = initial_pcbsys_image();
    s.door_name = DOOR_NAME;
    s.baud_text = "Local";
    s.caller_name = "SYSOP";
    s.security = 110;
    s.pcbsys.set_logon_time(time_text());
    s.pcbsys.set_sysop_next_flag(' ');
    byte_image::set_text(s.user.bytes, BbsUserRecord::CITY, 24, "Demo City, Linux");
    byte_image::set_text(s.user.bytes, BbsUserRecord::LAST_DATE_ON, 6, "261222");
    byte_image::set_text(s.user.bytes, BbsUserRecord::COMMENT1, 30, "The console demo");
}

}  // namespace

int main() {
    local_screen_start();
    fill_session();

    console_out_write("\x1b[0m\x1b[2J");
    box(3, 2, 36, 8, "\x1b[1;33;44m");
    console_out_write("\x1b[4;6H\x1b[1;37;44mZorvane console demo");
    console_out_write(
        "\x1b[6;6H\x1b[0;32;44m\xb0\xb1\xb2\xdb \x1b[1;31m\x03 \x1b[1;32m\x04 "
        "\x1b[1;36m\x05 \x1b[1;35m\x06 \x1b[5;33mblink\x1b[0;44m \x18\x19\x1a\x1b");
    box(42, 2, 36, 8, "\x1b[0;36m");
    for (int colour = 0; colour < 8; ++colour) {
        // Colours 0 to 5 go down rows 3 to 8 at column 45. Colours 6 and 7 start again at rows 3
        // and 4, at column 45 + 17 = 62, still inside the second box.
        console_out_write("\x1b[" + std::to_string(3 + colour % 6) + ";" +
                          std::to_string(45 + (colour / 6) * 17) + "H\x1b[0;" +
                          std::to_string(30 + colour) + "mcolour " + std::to_string(colour) +
                          " \x1b[1mbright");
    }
    console_out_write("\x1b[0m\x1b[12;1H");
    local_write("screen_writer text: \xda\xc4\xc4\xc2\xc4\xc4\xbf \xb3 \xc3\xc4\xc5\xc4\xb4\r\n");
    console_write_line("The local console, bound to screen_writer at start.");
    local_write("Home/PgUp/PgDn choose the status layout; any other key ends the demo.\r\n");

    status_open();
    int layout = STATUS_NORMAL;
    for (;;) {
        if (local_key_pressed()) {
            std::uint8_t key = local_read_key();
            // A zero byte announces an extended key whose scan code comes with the next read: 71
            // is Home, 73 PgUp, 81 PgDn. The second read must happen before the next pass, or the
            // scan code would be taken for an ordinary key and end the loop.
            if (key != 0) break;
            std::uint8_t scan = local_read_key();
            if (scan == 71) {
                layout = STATUS_KEY_HELP;
            } else if (scan == 73) {
                layout = STATUS_AREAS;
            } else if (scan == 81) {
                layout = STATUS_CALLER;
            } else {
                break;
            }
            status_line(layout);
        }
        // Only the normal layout is redrawn without a key. The test holds for as long as
        // seconds_now() stays on a multiple of five, so several passes may redraw.
        if (seconds_now() % 5 == 0 && layout == STATUS_NORMAL) status_line(STATUS_NORMAL);
        give_up_time();
    }
    status_close();
    local_write("Demo over.\r\n");
    return 0;
}
