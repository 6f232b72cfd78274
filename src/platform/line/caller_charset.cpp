// SPDX-License-Identifier: MIT
#include "platform/line/caller_charset.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/console/cp437.h"

namespace platform {
namespace {

constexpr std::uint8_t ESC = 27;

// ---- Output ----

enum EncoderState : std::uint8_t {
    TEXT = 0,
    ESCAPE,       // ESC seen
    ESCAPE_MORE,  // ESC and intermediate bytes seen: a final byte ends it
    CSI,          // ESC [ seen: parameters, intermediates, then a final byte
};

// What a byte outside a sequence becomes. A UTF-8 terminal acts on NUL (ignored, as padding),
// BEL, BS, TAB, LF, VT and FF (line feeds to an xterm; FF clears the screen of many BBS
// terminals, as a text file's page break expects), CR, CAN (cancels a sequence) and ESC; those
// keep their meaning and go out as they are. The door sends the other bytes below 32 only as
// text, for their PC glyphs (smileys, suits, arrows), and a terminal acting on them would be
// wrong: SO and SI would switch an xterm to its line-drawing set, SUB would cancel a sequence or
// print an error mark where a screen drew an arrow. DEL is the house glyph.
//
// One 8-byte entry per byte, taken once from the local screen's table: its UTF-8 in the first
// four bytes in memory, its length in the fifth, so that the hot loop loads one entry, stores
// four bytes and advances by the length (the next store overwrites the spare ones).
constexpr int LENGTH_SHIFT = std::endian::native == std::endian::little ? 32 : 24;

const std::array<std::uint64_t, 256> TEXT_WORDS = [] {
    std::array<std::uint64_t, 256> words{};
    for (std::size_t b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        bool glyph = b < 32 || b >= 127;
        for (std::uint8_t control : {0, 7, 8, 9, 10, 11, 12, 13, 24, 27}) glyph &= b != control;
        std::string_view g = glyph ? cp437_utf8(byte) : std::string_view();
        std::array<char, 8> entry{};
        if (glyph) {
            std::copy(g.begin(), g.end(), entry.begin());
            entry[4] = static_cast<char>(g.size());
        } else {
            entry[0] = static_cast<char>(byte);
            entry[4] = 1;
        }
        std::memcpy(&words[b], entry.data(), 8);
    }
    return words;
}();

// Stores byte c's word at o and returns where the next goes.
inline char* put_text(char* o, std::uint8_t c) {
    std::uint64_t entry = TEXT_WORDS[c];
    std::memcpy(o, &entry, 4);
    return o + ((entry >> LENGTH_SHIFT) & 0xFF);
}

// Eight bytes at a time. The masks below have the high bit of each byte they flag set; only
// their lowest set bit is exact (a borrow or carry may flag bytes above it), and a mask is 0
// only when no byte qualifies, which is all the text loop asks of them.
constexpr std::uint64_t ONES = 0x0101010101010101;
constexpr std::uint64_t HIGHS = 0x8080808080808080;

// The bytes that are not printable ASCII (0x20-0x7E, which go out as they are).
constexpr std::uint64_t not_printable(std::uint64_t w) {
    const std::uint64_t below_space = (w - ONES * 0x20) & ~w;
    const std::uint64_t above_tilde = (w + ONES * (0x7F - 0x7E)) | w;
    return (below_space | above_tilde) & HIGHS;
}

// The bytes equal to c.
constexpr std::uint64_t bytes_equal(std::uint64_t w, std::uint8_t c) {
    const std::uint64_t x = w ^ (ONES * c);
    return (x - ONES) & ~x & HIGHS;
}

constexpr std::string_view HOME = "\x1b[H";
constexpr std::uint16_t PARAM_CLAMP = 1000;

constexpr bool is_parameter(std::uint8_t c) {
    return (c >= '0' && c <= '9') || c == ';';
}

std::uint16_t with_digit(std::uint16_t param, std::uint8_t digit) {
    return std::min<std::uint16_t>(static_cast<std::uint16_t>(param * 10 + (digit - '0')),
                                   PARAM_CLAMP);
}

// What one byte inside a sequence does to the state. Returns false when the byte cannot belong
// to one: the sequence has ended before it and the byte is text, as the local screen's ANSI
// console takes it. A byte that belongs goes out as it stands; home is set when it is the final
// byte of a plain erase of the whole display (ANSI.SYS and BBS terminals home the cursor on
// one; an xterm leaves it where it was).
bool sequence_step(CallerEncoder& e, std::uint8_t c, bool& home) {
    home = false;
    switch (e.state) {
        case ESCAPE:
            if (c == '[') {
                e.state = CSI;
                e.first_param = 0;
                e.in_first_param = true;
                e.plain_sequence = true;
            } else if (c >= 0x20 && c <= 0x2F) {
                e.state = ESCAPE_MORE;
            } else {
                e.state = TEXT;  // a two-byte escape, or text
                return c >= 0x30 && c <= 0x7E;
            }
            return true;
        case ESCAPE_MORE:
            if (c >= 0x30 || c < 0x20) e.state = TEXT;
            return c >= 0x20 && c <= 0x7E;
        default:  // CSI
            if (c >= '0' && c <= '9') {
                if (e.in_first_param) e.first_param = with_digit(e.first_param, c);
            } else if (c == ';') {
                e.in_first_param = false;
            } else if (c >= 0x20 && c <= 0x3F) {
                e.plain_sequence = false;  // an intermediate, a private marker or sub-parameter
            } else {
                e.state = TEXT;
                if (c < 0x40 || c > 0x7E) return false;
                home = c == 'J' && e.plain_sequence && e.first_param == 2;
            }
            return true;
    }
}

inline char* put_home(char* o) {
    std::memcpy(o, HOME.data(), HOME.size());
    return o + HOME.size();
}

// Whether the 'J' at j ends a plain erase of the whole display that began at or after from:
// ESC [, digits and ';' alone, and a first parameter of 2.
bool ends_display_erase(const std::uint8_t* from, const std::uint8_t* j) {
    const std::uint8_t* params = j;
    while (params > from && is_parameter(params[-1])) --params;
    if (params - from < 2 || params[-1] != '[' || params[-2] != ESC) return false;
    std::uint16_t first = 0;
    for (const std::uint8_t* d = params; d < j && *d != ';'; ++d) first = with_digit(first, *d);
    return first == 2;
}

// The state the next write begins in, once the bytes from text to end (where no sequence an
// earlier write left open goes on) are out. A sequence still open holds, after its ESC, only
// '[' and bytes 0x20-0x3F, so the look back from the end stops at the first other byte: when
// that is not an ESC, nothing is open, and the state stays as it is.
void track_open_sequence(CallerEncoder& e, const std::uint8_t* text, const std::uint8_t* end) {
    const std::uint8_t* esc = end;
    while (esc > text && (esc[-1] == '[' || (esc[-1] >= 0x20 && esc[-1] <= 0x3F))) --esc;
    if (esc > text && esc[-1] == ESC) {
        e.state = ESCAPE;
        bool home = false;
        for (const std::uint8_t* q = esc; q < end && e.state != TEXT; ++q)
            sequence_step(e, *q, home);
    }
}

// ---- Input ----

// The printable characters code page 437 has beyond ASCII, sorted by code point for a binary
// search: built once from the local screen's table.
struct ReverseEntry {
    char32_t code_point;
    std::uint8_t byte;
};

const std::array<ReverseEntry, 128>& reverse_table() {
    static const std::array<ReverseEntry, 128> table = [] {
        std::array<ReverseEntry, 128> t{};
        for (std::size_t i = 0; i < 128; ++i) {
            auto b = static_cast<std::uint8_t>(128 + i);
            t[i] = {cp437_code_point(b), b};
        }
        std::sort(t.begin(), t.end(), [](const ReverseEntry& x, const ReverseEntry& y) {
            return x.code_point < y.code_point;
        });
        return t;
    }();
    return table;
}

// The smallest code point a sequence of each length may carry; anything less is overlong.
constexpr std::array<char32_t, 5> MIN_CODE_POINT = {0, 0, 0x80, 0x800, 0x10000};

// ---- Cursor position report ----

enum ReportState : std::uint8_t {
    NO_REPORT = 0,  // nothing held
    AFTER_ESC,
    AFTER_BRACKET,
    IN_ROW,  // at least one row digit
    AFTER_SEMI,
    IN_COLUMN,  // at least one column digit
    FOUND,      // the report was consumed: everything is keys
};

constexpr int REPORT_DIGITS_MAX = 4;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

void release_held(CursorReport& r, std::string& keys) {
    keys.append(r.held.data(), r.held_count);
    r.held_count = 0;
    r.state = NO_REPORT;
}

}  // namespace

std::size_t caller_encode(CallerEncoder& e, std::string_view in, char* out) {
    char* o = out;
    const auto* p = reinterpret_cast<const std::uint8_t*>(in.data());
    const auto* end = p + in.size();
    // A sequence an earlier call left open is finished a byte at a time.
    while (p < end && e.state != TEXT) {
        std::uint8_t c = *p++;
        bool home = false;
        if (c == ESC) {
            e.state = ESCAPE;
        } else if (!sequence_step(e, c, home)) {
            o = put_text(o, c);  // the sequence ended before this byte, which is text
            continue;
        }
        *o++ = static_cast<char>(c);
        if (home) o = put_home(o);
    }
    // From here every byte goes out as the table has it: an escape sequence is ESC and
    // printable ASCII, which the table keeps as they are, and a byte that ends a sequence is
    // text. Only the erase of the whole display needs a look, at each 'J'.
    const std::uint8_t* const text = p;
    // Eight bytes at a time: printable ASCII without a 'J' is copied as it stands, a word with
    // another byte but no 'J' goes through the table. (An 8-byte store is safe: out has room for
    // 4 bytes per input byte, and at least 8 are left.)
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t js = bytes_equal(w, 'J');
        if ((not_printable(w) | js) == 0) {
            std::memcpy(o, &w, 8);
            o += 8;
            p += 8;
            continue;
        }
        if (js == 0) {
            for (int i = 0; i < 8; ++i) o = put_text(o, p[i]);
            p += 8;
            continue;
        }
        for (const std::uint8_t* word_end = p + 8; p < word_end; ++p) {
            o = put_text(o, *p);
            if (*p == 'J' && ends_display_erase(text, p)) o = put_home(o);
        }
    }
    for (; p < end; ++p) {
        o = put_text(o, *p);
        if (*p == 'J' && ends_display_erase(text, p)) o = put_home(o);
    }
    track_open_sequence(e, text, end);
    return static_cast<std::size_t>(o - out);
}

std::size_t caller_clear_end(const CallerEncoder& encoder, std::string_view in) {
    CallerEncoder e = encoder;
    const auto* begin = reinterpret_cast<const std::uint8_t*>(in.data());
    const auto* p = begin;
    const auto* end = p + in.size();
    while (p < end && e.state != TEXT) {
        std::uint8_t c = *p++;
        bool home = false;
        if (c == ESC) {
            e.state = ESCAPE;
        } else if (sequence_step(e, c, home) && home) {
            return static_cast<std::size_t>(p - begin);
        }
    }
    const std::uint8_t* const text = p;
    while (p < end) {
        const void* j = std::memchr(p, 'J', static_cast<std::size_t>(end - p));
        if (j == nullptr) break;
        p = static_cast<const std::uint8_t*>(j);
        if (ends_display_erase(text, p)) return static_cast<std::size_t>(p + 1 - begin);
        ++p;
    }
    return std::string_view::npos;
}

void caller_track(CallerEncoder& e, std::string_view in) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(in.data());
    const auto* end = p + in.size();
    while (p < end && e.state != TEXT) {
        std::uint8_t c = *p++;
        bool home = false;
        if (c == ESC) {
            e.state = ESCAPE;
        } else {
            sequence_step(e, c, home);
        }
    }
    track_open_sequence(e, p, end);
}

void caller_encode(CallerEncoder& e, std::string_view in, std::string& out) {
    std::size_t start = out.size();
    out.resize(start + in.size() * CALLER_ENCODE_GROWTH);
    out.resize(start + caller_encode(e, in, out.data() + start));
}

int cp437_byte_for_code_point(char32_t cp) {
    if (cp < 0x80) return (cp >= 0x20 && cp < 0x7F) ? static_cast<int>(cp) : -1;
    const auto& t = reverse_table();
    auto it = std::lower_bound(t.begin(), t.end(), cp,
                               [](const ReverseEntry& x, char32_t v) { return x.code_point < v; });
    return (it != t.end() && it->code_point == cp) ? it->byte : -1;
}

std::size_t caller_decode(CallerDecoder& d, std::span<const std::uint8_t> in, std::uint8_t* out) {
    std::size_t n = 0;
    for (std::uint8_t c : in) {
        if (c >= 0x80 && c <= 0xBF) {
            if (d.needed == 0) continue;  // a continuation without a lead byte
            d.code_point = (d.code_point << 6) | (c & 0x3F);
            ++d.length;
            if (--d.needed > 0) continue;
            char32_t cp = d.code_point;
            bool valid =
                cp >= MIN_CODE_POINT[d.length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
            int b = valid ? cp437_byte_for_code_point(cp) : -1;
            if (b >= 0) out[n++] = static_cast<std::uint8_t>(b);
            continue;
        }
        // Anything else ends a sequence still in hand: it was broken and is dropped.
        d.needed = 0;
        if (c < 0x80) {
            out[n++] = c;
        } else if (c >= 0xC2 && c <= 0xF4) {
            // C0 and C1 could only start an overlong form, F5 and above only what lies beyond
            // U+10FFFF; those are dropped here, the rest once the sequence is complete.
            d.needed = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            d.length = 1;
            d.code_point = c & (0x3F >> d.needed);
        }
    }
    return n;
}

std::string_view caller_probe() {
    return "\x1b[s\r\xc2\xa2\x1b[6n";
}

std::string_view caller_probe_erase() {
    return "\r  \x1b[u";
}

CallerCharset charset_for_probe_column(int column) {
    return column == 2 ? CallerCharset::UTF8 : CallerCharset::CP437;
}

bool cursor_report_scan(CursorReport& r, std::string_view in, std::string& keys) {
    bool found = false;
    std::size_t i = 0;
    while (i < in.size()) {
        char c = in[i];
        if (r.state == FOUND) {
            keys.append(in.substr(i));
            break;
        }
        if (r.state == NO_REPORT) {
            if (c == ESC) {
                r.held[r.held_count++] = c;
                r.state = AFTER_ESC;
            } else {
                keys.push_back(c);
            }
            ++i;
            continue;
        }
        int digits = 0;  // digits of the number being read, counted back over the held bytes
        for (std::size_t k = r.held_count; k > 0 && is_digit(r.held[k - 1]); --k) ++digits;
        bool digit = is_digit(c);
        ReportState next = NO_REPORT;
        switch (r.state) {
            case AFTER_ESC:
                if (c == '[') next = AFTER_BRACKET;
                break;
            case AFTER_BRACKET:
                if (digit) next = IN_ROW;
                break;
            case IN_ROW:
                if (digit && digits < REPORT_DIGITS_MAX) next = IN_ROW;
                if (c == ';') next = AFTER_SEMI;
                break;
            case AFTER_SEMI:
                if (digit) next = IN_COLUMN;
                break;
            case IN_COLUMN:
                if (digit && digits < REPORT_DIGITS_MAX) next = IN_COLUMN;
                if (c == 'R') next = FOUND;
                break;
            default:
                break;
        }
        if (next == NO_REPORT) {
            // Not a report after all: what was held is keys, and this byte is looked at afresh.
            release_held(r, keys);
            continue;
        }
        ++i;
        if (next == FOUND) {
            int column = 0;
            for (std::size_t k = r.held_count - static_cast<std::size_t>(digits); k < r.held_count;
                 ++k) {
                column = column * 10 + (r.held[k] - '0');
            }
            r.held_count = 0;
            r.state = FOUND;
            r.column = column;
            found = true;
        } else {
            r.held[r.held_count++] = c;
            r.state = next;
        }
    }
    return found;
}

void cursor_report_flush(CursorReport& r, std::string& keys) {
    if (r.state != FOUND) release_held(r, keys);
}

}  // namespace platform
