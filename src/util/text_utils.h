// SPDX-License-Identifier: MIT
// Small stateless operations on texts and numbers used all over the door: decimal and
// hexadecimal conversions, the 8-byte binary floating values of the BBS's user file,
// upper-casing, trimming, padding, replacing, joining path names, 8-bit flag sets and on/off
// environment switches. Every input and result is cut to its capacity without a word; callers
// rely on those cuts (a number text is never more than 8 characters).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/text.h"

// The decimal digits of the text (cut to 128), every other character skipped, read as one
// number; no digits or a value above 2147483647 gives 0.
std::int32_t text_to_long(std::string_view text);
// The low 16 bits of text_to_long, signed.
std::int16_t text_to_int(std::string_view text);
// The low 16 bits of text_to_long, unsigned.
std::uint16_t text_to_word(std::string_view text);

// Shortest decimal form with a minus sign for negative values.
Text<8> int_to_text(std::int16_t value);
// Shortest decimal form, cut to its first 8 characters (123456789 gives 12345678).
Text<8> long_to_text(std::int32_t value);

// The 8-byte binary floating value (exponent in byte 7 biased by 129, sign in byte 6 bit 7,
// mantissa in bytes 6..2 below an implied 1; bytes 0 and 1 ignored), truncated toward zero.
// Magnitudes of 2^31 or more give the nearest long (-2147483648 or 2147483647).
std::int32_t mbf_double_to_long(const std::uint8_t* bytes);
std::int32_t mbf_double_to_long(const std::array<std::uint8_t, 8>& bytes);
// long_to_text of the value in whole kilobytes (divided by 1024, remainder dropped).
Text<8> kbytes_text(const std::uint8_t* bytes);
Text<8> kbytes_text(const std::array<std::uint8_t, 8>& bytes);

// The low 16 bits as four upper-case hexadecimal digits (10 gives 000A).
Text<4> hex_text(std::int32_t value);

// Directory (cut to 50), a backslash unless the directory already ends in one, the name
// (cut to 50); the result is cut to 50.
Text<50> make_path(std::string_view directory, std::string_view name);
// The three texts (each cut to 50) one after the other, cut to 50.
Text<50> join_text(std::string_view a, std::string_view b, std::string_view c);

// a..z become A..Z; every other byte, those above 127 included, stays.
constexpr char upper_char(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
template <std::size_t N>
void upper_text(Text<N>& text) {
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = upper_char(text[i]);
}
std::string upper_text(std::string_view text);

// Removes characters of code 32 or less from the end.
template <std::size_t N>
void trim_right(Text<N>& text) {
    std::size_t n = text.size();
    while (n > 0 && text.byte(n - 1) <= 32) --n;
    text.cut(n);
}
// Removes characters of code 32 or less from the front.
template <std::size_t N>
void trim_left(Text<N>& text) {
    std::size_t skip = 0;
    while (skip < text.size() && text.byte(skip) <= 32) ++skip;
    if (skip > 0) text = text.view().substr(skip);
}

// Up to 10 passes, each replacing the first occurrence of old (cut to 65) by new_text (cut to
// 65), searching from the start every time; the text is cut to 255 after each pass. An empty
// old changes nothing.
void replace_text(Text<255>& text, std::string_view old, std::string_view new_text);

// The text (cut to 80) cut or filled with spaces to exactly width characters; a width above 80
// counts as 80, a width of 0 or less gives the empty text.
Text<80> pad_text(std::string_view text, int width);

// True when the environment variable named (cut to 20, upper-cased) has the value "ON" in any
// letter case (the value cut to 20 first); a missing variable is false.
bool env_switch_on(std::string_view name);

// True when flags and mask share a set bit.
constexpr bool test_flag(std::uint8_t flags, std::uint8_t mask) {
    return (flags & mask) != 0;
}
// Sets (on) or clears (off) the mask's bits; the others are untouched.
constexpr void set_flag(std::uint8_t& flags, std::uint8_t mask, bool on) {
    flags = on ? static_cast<std::uint8_t>(flags | mask)
               : static_cast<std::uint8_t>(flags & (255 - mask));
}
