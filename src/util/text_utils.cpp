// SPDX-License-Identifier: MIT
#include "util/text_utils.h"

#include <charconv>
#include <limits>

#include "platform/dos/host_environment.h"

namespace {

// The result points into the caller's buffer, so that buffer must outlive every use of it; the
// callers below copy it into a Text before they return.
template <class Int>
std::string_view decimal(Int value, char (&buffer)[24]) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;  // 24 characters hold any 32-bit value
    return {buffer, static_cast<std::size_t>(end - buffer)};
}

}  // namespace

// Digits are gathered across whatever stands between them, so "1,234" reads as 1234 and "12 AB 3"
// as 123. A minus sign is skipped like any other character, so "-5" gives 5 and the result is
// never negative.
std::int32_t text_to_long(std::string_view text) {
    text = text.substr(0, 128);
    std::uint64_t value = 0;
    bool any = false;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        any = true;
        // Past the limit only the answer 0 remains; stop the value growing without bound.
        if (value <= std::numeric_limits<std::int32_t>::max()) {
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    // Growth stops once the value has passed the limit, so it is at most 2147483647 x 10 + 9,
    // which 64 bits hold easily. Digits after that point cannot bring it back into range.
    if (!any || value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

// Bits above the low 16 are dropped and bit 15 becomes the sign: "40000" gives -25536 and "70000"
// gives 4464.
std::int16_t text_to_int(std::string_view text) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(text_to_long(text) & 0xFFFF));
}

std::uint16_t text_to_word(std::string_view text) {
    return static_cast<std::uint16_t>(text_to_long(text) & 0xFFFF);
}

Text<8> int_to_text(std::int16_t value) {
    char buffer[24];
    return Text<8>(decimal(value, buffer));
}

Text<8> long_to_text(std::int32_t value) {
    char buffer[24];
    return Text<8>(decimal(value, buffer));  // the store cuts to 8
}

// For 1.0 the exponent byte is 129 and the mantissa only its implied bit, 2^39; the shift is 129 -
// 168 = -39, and 2^39 >> 39 gives 1.
std::int32_t mbf_double_to_long(const std::uint8_t* bytes) {
    int exponent = bytes[7];
    // An exponent byte of 0 means the value zero whatever the other bytes hold, so it must be
    // tested before the implied bit is added.
    if (exponent == 0) return 0;
    bool negative = (bytes[6] & 0x80) != 0;
    // 1 implied bit and 39 mantissa bits: the value is mantissa x 2^(exponent - 129 - 39).
    std::uint64_t mantissa = (std::uint64_t{0x80} | (bytes[6] & 0x7F)) << 32 |
                             std::uint64_t{bytes[5]} << 24 | std::uint64_t{bytes[4]} << 16 |
                             std::uint64_t{bytes[3]} << 8 | std::uint64_t{bytes[2]};
    int shift = exponent - 168;
    constexpr std::uint64_t LIMIT = std::uint64_t{1} << 31;
    std::uint64_t magnitude;
    if (shift >= 0) {
        // The mantissa is at least 2^39, so any left shift past 0 is already out of range.
        magnitude = shift > 0 ? LIMIT : mantissa;
    } else {
        // The shift can be as low as -167, and shifting a 64-bit value by 64 or more is undefined,
        // hence the test. The bits shifted out are the fraction; as the sign is applied only
        // afterwards, -1.5 becomes -1 and not -2.
        magnitude = -shift >= 64 ? 0 : mantissa >> -shift;
    }
    // The limit is tested before the cast, since a magnitude of 2^31 does not fit a positive
    // 32-bit value and could not be negated from one.
    if (negative) {
        return magnitude >= LIMIT ? std::numeric_limits<std::int32_t>::min()
                                  : -static_cast<std::int32_t>(magnitude);
    }
    return magnitude >= LIMIT ? std::numeric_limits<std::int32_t>::max()
                              : static_cast<std::int32_t>(magnitude);
}

std::int32_t mbf_double_to_long(const std::array<std::uint8_t, 8>& bytes) {
    return mbf_double_to_long(bytes.data());
}

// The value is already limited to the 32-bit range before the division, so the largest result is
// 2097151. Both steps truncate toward zero: 1023 bytes give 0 and 1536 give 1.
Text<8> kbytes_text(const std::uint8_t* bytes) {
    return long_to_text(mbf_double_to_long(bytes) / 1024);
}

Text<8> kbytes_text(const std::array<std::uint8_t, 8>& bytes) {
    return kbytes_text(bytes.data());
}

Text<4> hex_text(std::int32_t value) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
    Text<4> text;
    // The highest digit comes first: for 10 the shifts 12, 8 and 4 each give 0 and shift 0 gives
    // A. Leading zeros stay, so the text is always full.
    for (int shift = 12; shift >= 0; shift -= 4) text.push_back(DIGITS[(low >> shift) & 0xF]);
    return text;
}

Text<50> make_path(std::string_view directory, std::string_view name) {
    Text<50> dir(directory);
    Text<50> file(name);
    Text<50> path(dir);
    // The empty test must come first, because back() on an empty text would index before its
    // start. An empty directory thus gives a path that begins with a backslash.
    if (dir.empty() || dir.back() != '\\') path.push_back('\\');
    path.append(file);
    return path;
}

// Earlier parts take the room first: a first text of 50 characters leaves nothing for the other
// two.
Text<50> join_text(std::string_view a, std::string_view b, std::string_view c) {
    Text<50> joined{Text<50>(a)};
    joined.append(Text<50>(b));
    joined.append(Text<50>(c));
    return joined;
}

std::string upper_text(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = upper_char(c);
    return upper;
}

// Because each search starts at the front, a new_text that contains old is matched again:
// replacing "a" by "aa" in "a" leaves 11 letters after the ten passes. Neither argument may point
// into text, whose bytes change with each pass.
void replace_text(Text<255>& text, std::string_view old, std::string_view new_text) {
    old = old.substr(0, 65);
    new_text = new_text.substr(0, 65);
    // An empty old would be found at position 0 in each pass and insert new_text ten times.
    if (old.empty()) return;
    for (int pass = 0; pass < 10; ++pass) {
        std::string_view current = text.view();
        std::size_t at = current.find(old);
        if (at == std::string_view::npos) return;
        std::string rebuilt(current.substr(0, at));
        rebuilt += new_text;
        rebuilt += current.substr(at + old.size());
        text = rebuilt;  // cut to 255
    }
}

Text<80> pad_text(std::string_view text, int width) {
    Text<80> padded(text);
    if (width > 80) width = 80;
    // One space is added before the width is looked at, and the cut below removes it if it is too
    // much: "ABCDE" at width 3 becomes "ABCDE " and then "ABC". A full text takes no space and
    // ends the loop.
    do {
        padded.push_back(' ');
    } while (!padded.full() && static_cast<int>(padded.size()) < width);
    // A negative width has to become 0 before the cast; as a size_t it would be huge and cut
    // nothing.
    padded.cut(width > 0 ? static_cast<std::size_t>(width) : 0);
    return padded;
}

bool env_switch_on(std::string_view name) {
    Text<20> key(name);
    // This picks the template that changes the Text in place; the string_view overload returns a
    // copy and would leave key as it was.
    upper_text(key);
    auto value = platform::get_environment(key.view());
    if (!value) return false;
    Text<20> setting(*value);
    upper_text(setting);
    return setting == "ON";
}
