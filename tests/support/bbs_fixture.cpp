// SPDX-License-Identifier: MIT
#include "bbs_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/console/host_keyboard.h"

namespace bbs_fixture {
namespace {

// Turns plain field values into the byte images of BBS drop files, puts them in a temporary
// directory, and feeds the console keyboard from descriptors. The record builders start from a
// filled array and overwrite fixed offsets through two small field writers. The text builders edit
// a vector of lines by 1-based number and join it at the end. The BbsDir methods only pair a
// builder with the write calls of their base, so a test can also take the bytes alone and alter
// them.
template <std::size_t N>
void put_text(std::array<std::uint8_t, N>& b, std::size_t off, std::size_t width,
              std::string_view text) {
    for (std::size_t i = 0; i < width; ++i)
        b[off + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

// Stores the low byte first whatever the host's own order: 600 (0x0258) becomes 58 02. Going
// through the unsigned type keeps the bit pattern of a negative value, so -2 becomes FE FF.
// Nothing checks the offset; off + 1 must be below N.
template <std::size_t N>
void put_i16(std::array<std::uint8_t, N>& b, std::size_t off, std::int16_t value) {
    auto u = static_cast<std::uint16_t>(value);
    b[off] = static_cast<std::uint8_t>(u & 0xFF);
    b[off + 1] = static_cast<std::uint8_t>(u >> 8);
}

// The process id keeps parallel test processes apart and the atomic counter keeps calls within one
// process apart, from whatever thread they come.
std::string unique_name() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    std::ostringstream name;
    name << "zvbbs-" << ::getpid() << "-" << counter++ << "-" << (rd() % 100000);
    return name.str();
}

}  // namespace

SysCaller remote_caller() {
    return SysCaller{};
}

SysCaller local_logon() {
    SysCaller c;
    c.connect_speed = "Local";
    return c;
}

std::array<std::uint8_t, 128> pcboard_sys_bytes(const SysCaller& c) {
    std::array<std::uint8_t, 128> b{};
    // Spaces replace the zeros of the initializer, so a two-byte number that is not set below
    // would read as 0x2020, which is 8224. That is why a zero number has to be written explicitly.
    b.fill(' ');
    put_text(b, 0, 8, c.switches);
    b[8] = static_cast<std::uint8_t>(c.sysop_next_flag);
    put_text(b, 9, 2, "-1");
    b[11] = static_cast<std::uint8_t>(c.graphics_mode);
    put_text(b, 13, 5, c.port_speed);
    put_text(b, 18, 5, c.connect_speed);
    put_i16(b, 23, c.user_record_number);
    put_text(b, 25, 15, c.first_name);
    put_i16(b, 52, c.logon_minute);
    put_i16(b, 54, c.prior_used);
    put_text(b, 56, 5, c.logon_time);
    put_i16(b, 61, c.time_allowed);
    b[65] = c.conference;
    put_i16(b, 76, c.conference_add_time);
    put_i16(b, 78, c.credit_minutes);
    put_text(b, 80, 4, c.language_ext);
    put_text(b, 84, 25, c.full_name);
    put_i16(b, 109, 0);
    // Bytes the door does not interpret carry a pattern, so a test sees them come back.
    for (std::size_t i = 111; i < 128; ++i) b[i] = static_cast<std::uint8_t>('a' + (i - 111));
    return b;
}

std::array<std::uint8_t, 400> user_record_bytes(const UserFields& u) {
    std::array<std::uint8_t, 400> b{};
    put_text(b, 0, 25, "JOHN Q CALLER");
    put_text(b, 25, 24, u.city);
    put_text(b, 49, 12, "SECRET");
    put_text(b, 87, 6, u.last_date_on);
    put_text(b, 93, 5, "09:00");
    b[107] = u.security_level;
    b[110] = u.page_length;
    put_i16(b, 183, u.minutes_today);
    put_text(b, 185, 6, u.expiry_date);
    b[191] = u.expired_security;
    b[192] = u.last_conference;
    b[392] = u.door_flags;
    b[393] = u.macro_conference;
    b[394] = u.scratch_number;
    // Stops short of 392 so that the three bytes set just above survive. The values run from 224
    // to 255, wrap to 0 at index 256 and end at 135.
    for (std::size_t i = 224; i < 392; ++i) b[i] = static_cast<std::uint8_t>(i & 0xFF);
    return b;
}

std::vector<std::string> pcboard_dat_lines(const std::string& dir,
                                           const std::map<int, std::string>& changes) {
    // Lines that no call below names keep "0". Line numbers must lie between 1 and 150, since the
    // index n - 1 is not checked.
    std::vector<std::string> lines(150, "0");
    auto set = [&lines](int n, std::string value) {
        lines[static_cast<std::size_t>(n - 1)] = value;
    };
    set(1, "PCBoard Data File v.14.5");  // characters 21 and 22 are "14"
    set(2, "TEST SYSOP");
    set(5, " 0");
    set(29, dir + "/USERS");
    set(30, dir + "/CALLER");
    set(41, dir + "/NODES");
    set(47, dir + "/CLOSING");
    set(52, "COM1");
    set(56, "ATH1M0");
    set(91, "1");
    set(96, ".ZIP");
    set(110, "40");
    set(111, "0");
    set(112, " 0");
    set(113, "00:00");
    set(114, "5");
    set(119, "1");
    // Applied last, so a caller's value wins over the default for the same line.
    for (const auto& [n, value] : changes) set(n, value);
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines, std::string_view line_end) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += line_end;
    }
    return out;
}

std::string share_file(const std::string& name) {
    std::ifstream in(std::string(ZV_SHARE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sample_with(const std::string& name, const std::map<int, std::string>& changes,
                        std::string_view line_end) {
    std::vector<std::string> lines;
    const std::string text = share_file(name);
    // Each step jumps past the CR LF it found, so the text must end with one. "A\r\nB\r\n" gives
    // the two lines A and B, with no empty third.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    for (const auto& [n, value] : changes) lines[static_cast<std::size_t>(n - 1)] = value;
    return join_lines(lines, line_end);
}

void BbsDir::write_pcboard_sys(const SysCaller& caller) const {
    auto b = pcboard_sys_bytes(caller);
    write_bytes("PCBOARD.SYS", {b.begin(), b.end()});
}

void BbsDir::write_pcboard_dat(const std::map<int, std::string>& changes,
                               std::string_view line_end) const {
    write("PCBOARD.DAT", join_lines(pcboard_dat_lines(path(), changes), line_end));
}

// Records follow each other without a separator, so record n starts at byte (n - 1) * 400; record
// 2, the default number in SysCaller, starts at 400.
void BbsDir::write_users(const std::vector<UserFields>& records) const {
    std::vector<std::uint8_t> all;
    for (const UserFields& u : records) {
        auto b = user_record_bytes(u);
        all.insert(all.end(), b.begin(), b.end());
    }
    write_bytes("USERS", all);
}

void BbsDir::write_config(std::string_view first_line) const {
    write("door.cnf", std::string(first_line) + "\r\nline 2\r\n");
}

void type_local_keys(std::string_view keys) {
    std::filesystem::path p = std::filesystem::temp_directory_path() / (unique_name() + ".keys");
    {
        // The inner scope closes the stream, so the keys have been flushed before the file is
        // opened for reading.
        std::ofstream out(p, std::ios::binary);
        out.write(keys.data(), static_cast<std::streamsize>(keys.size()));
    }
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    // An unlinked file stays readable through a descriptor that is already open. Removing it
    // before the check also cleans up when the open failed.
    std::filesystem::remove(p);
    if (fd < 0) throw std::runtime_error("fixture: cannot open the key file");
    platform::host_keyboard_open(fd);
}

LocalKeyFeeder::LocalKeyFeeder(char key) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("fixture: no pipe");
    write_fd_ = fds[1];
    platform::host_keyboard_open(fds[0]);
    // Started last, because the thread uses write_fd_ at once.
    thread_ = std::thread([this, key] {
        while (!stop_.load()) {
            if (::write(write_fd_, &key, 1) != 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

LocalKeyFeeder::~LocalKeyFeeder() {
    // The order matters: the thread must have ended before its descriptor is closed, or it could
    // write to a closed or reused number. The join normally waits for no more than the 20 ms
    // sleep.
    stop_.store(true);
    thread_.join();
    ::close(write_fd_);
}

}  // namespace bbs_fixture
