// SPDX-License-Identifier: MIT
#include "platform/line/caller_charset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/console/cp437.h"

namespace {

using platform::CallerCharset;
using namespace std::string_literals;

// Both pieces go through one CallerEncoder, so a sequence split at cut must be carried over in its
// state. cut may not exceed in.size(), where substr throws; equal to it, the second write is
// empty.
std::string encode_pieces(std::string_view in, std::size_t cut) {
    platform::CallerEncoder e;
    std::string out;
    platform::caller_encode(e, in.substr(0, cut), out);
    platform::caller_encode(e, in.substr(cut), out);
    return out;
}

std::string encode(std::string_view in) {
    return encode_pieces(in, in.size());
}

std::string decode_pieces(std::string_view in, std::size_t cut) {
    platform::CallerDecoder d;
    std::string out;
    for (std::string_view piece : {in.substr(0, cut), in.substr(cut)}) {
        // The output gets exactly as many bytes as the piece has. That is the decoder's contract:
        // it never writes more than it was given, piece by piece and not just in total.
        std::vector<std::uint8_t> buf(piece.size());
        std::size_t n = platform::caller_decode(
            d, {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}, buf.data());
        EXPECT_LE(n, piece.size());
        out.append(reinterpret_cast<const char*>(buf.data()), n);
    }
    return out;
}

std::string decode(std::string_view in) {
    return decode_pieces(in, in.size());
}

// in and out are std::string so that they can hold a NUL, but a literal with one needs the s
// suffix; without it the text would stop at the first NUL.
struct Case {
    const char* name;
    std::string in;
    std::string out;
};

// Code page 437 bytes are written in octal, their UTF-8 in hex.
const std::vector<Case> ENCODE_CASES = {
    {"ASCII text", "Zorvane 1-9 ~", "Zorvane 1-9 ~"},
    {"controls a terminal acts on", "\0\a\b\t\n\v\f\r\030"s, "\0\a\b\t\n\v\f\r\030"s},
    {"PC glyphs of low bytes", "\001\016\017\021\032\037", "\u263A\u266B\u263C\u25C4\u2192\u25BC"},
    {"DEL is the house", "\177", "\u2302"},
    {"box drawing and blocks", "\311\315\273\304\263\333\260",
     "\u2554\u2550\u2557\u2500\u2502\u2588\u2591"},
    {"accented letters", "\200\202\244", "\u00C7\u00E9\u00F1"},
    {"last byte", "\377", "\u00A0"},
    {"colour then box", "\033[1;33m\315\033[0m", "\x1b[1;33m\u2550\x1b[0m"},
    {"cursor position", "\033[10;25f\376", "\x1b[10;25f\u25A0"},
    {"erase display homes", "\033[2J\311", "\x1b[2J\x1b[H\u2554"},
    {"erase with leading zero homes", "\033[02J", "\x1b[02J\x1b[H"},
    {"erase with two parameters homes", "\033[2;5J", "\x1b[2;5J\x1b[H"},
    {"partial erases do not", "\033[J\033[0J\033[1J\033[22J\033[12J",
     "\x1b[J\x1b[0J\x1b[1J\x1b[22J\x1b[12J"},
    {"private erase does not", "\033[?2J", "\x1b[?2J"},
    {"erase line does not", "\033[2K", "\x1b[2K"},
    {"one home per erase", "\033[2J2J", "\x1b[2J\x1b[H2J"},
    {"erase text without ESC is text", "a[2J [2J", "a[2J [2J"},
    {"two-byte escape, letter after is text", "\0337J\033[2J"s,
     "\x1b"
     "7J\x1b[2J\x1b[H"},
    {"escape with intermediate", "\033(B\001", "\x1b(B\u263A"},
    {"high byte ends a sequence", "\033[1\304m", "\x1b[1\u2500m"},
    {"CAN cancels a sequence", "\033[2\030J", "\x1b[2\030J"},
    {"ESC restarts a sequence", "\033[5\033[2J", "\x1b[5\x1b[2J\x1b[H"},
    {"low glyph byte ends a sequence", "\033\001", "\x1b\u263A"},
};

}  // namespace

TEST(CallerEncoder, TranslatesGlyphsAndKeepsControlsAndSequences) {
    for (const Case& c : ENCODE_CASES) {
        EXPECT_EQ(encode(c.in), c.out) << c.name;
        // However the bytes are split between writes.
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            // Each cut starts with a fresh encoder. The cuts at 0 and at the full length add an
            // empty write, which must not disturb the result.
            EXPECT_EQ(encode_pieces(c.in, cut), c.out) << c.name << ", cut at " << cut;
        }
    }
}

TEST(CallerEncoder, AppendsToWhatTheBufferHolds) {
    platform::CallerEncoder e;
    std::string out = "kept";
    platform::caller_encode(e, "\333", out);
    EXPECT_EQ(out, "kept\u2588");
}

TEST(CallerEncoder, GlyphsAreTheLocalScreensTable) {
    // The lower half is left out because some of its bytes, such as CR and ESC, go out as
    // themselves and not as glyphs.
    for (int b = 128; b < 256; ++b) {
        EXPECT_EQ(encode(std::string(1, static_cast<char>(b))),
                  platform::cp437_utf8(static_cast<std::uint8_t>(b)))
            << b;
    }
}

namespace {

// The translation written the plain way, one byte at a time, to hold the fast encoder to.
struct ReferenceEncoder {
    // TEXT is outside a sequence, ESCAPE is right after ESC, ESCAPE_MORE follows an intermediate
    // byte such as '(', and CSI follows ESC [. The state outlives a call to encode, so a sequence
    // may span writes.
    enum { TEXT, ESCAPE, ESCAPE_MORE, CSI } state = TEXT;
    // It stays 0 when no digit comes, so ESC [J is not taken for an erase with parameter 2.
    int first_param = 0;
    // The first ';' ends the count, so in ESC [2;5J the parameter that matters is still 2.
    bool in_first_param = true;
    // A byte from 0x20 to 0x3F that is neither a digit nor ';' clears this, so ESC [?2J gets no
    // home.
    bool plain = true;

    void text(unsigned char c, std::string& out) {
        // The length is given because the list begins with NUL; a view made from the bare literal
        // would be empty.
        const std::string_view controls("\0\a\b\t\n\v\f\r\030\033", 10);
        if (controls.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else if (c < 32 || c >= 127) {
            out.append(platform::cp437_utf8(c));
        } else {
            out.push_back(static_cast<char>(c));
        }
        // ESC is among the controls above, so it has been written by now and only the state is
        // left to change.
        if (c == 27) state = ESCAPE;
    }

    // True when c belonged to the sequence.
    bool in_sequence(unsigned char c, std::string& out) {
        // ESC starts over from whichever state the sequence was in. What was written before it
        // stays in the output, and the ESC itself is written at the end of the method.
        if (c == 27) {
            state = ESCAPE;
        } else if (state == ESCAPE) {
            if (c == '[') {
                state = CSI;
                // The parameters are reset for each sequence. Otherwise the 2 of ESC [2J would
                // still stand when ESC [J follows, and that partial erase would get a home too.
                first_param = 0;
                in_first_param = plain = true;
            } else if (c >= 0x20 && c <= 0x2F) {
                state = ESCAPE_MORE;
            } else {
                state = TEXT;
                // A byte from 0x30 to 0x7E, like the 7 of ESC 7, is the sequence's last and is
                // written below. Another one, like \001, is refused here so that text() turns it
                // into its glyph.
                if (c < 0x30 || c > 0x7E) return false;
            }
        } else if (state == ESCAPE_MORE) {
            if (c < 0x20 || c > 0x7E) {
                state = TEXT;
                return false;
            }
            // In ESC ( B the '(' led here and the B ends the sequence; further intermediates below
            // 0x30 would keep the state.
            if (c >= 0x30) state = TEXT;
        } else if (c >= '0' && c <= '9') {
            // The cap keeps a long run of digits from overflowing the int: the largest value
            // before min is 1000 * 10 + 9. Leading zeros do no harm, as 02 gives 0 and then 2,
            // while 22 gives 22 and is no full erase.
            if (in_first_param) first_param = std::min(first_param * 10 + (c - '0'), 1000);
        } else if (c == ';') {
            in_first_param = false;
        } else if (c >= 0x20 && c <= 0x3F) {
            plain = false;
        } else if (c >= 0x40 && c <= 0x7E) {
            state = TEXT;
            out.push_back(static_cast<char>(c));
            // The home follows the J itself. The early return is needed because the byte is
            // already written and the shared push_back below would write it twice.
            if (c == 'J' && plain && first_param == 2) out += "\x1b[H";
            return true;
        } else {
            state = TEXT;
            // A control or a byte above 0x7E breaks the sequence off and is then treated as text,
            // so CAN goes out as it is and \304 as a box line.
            return false;
        }
        out.push_back(static_cast<char>(c));
        return true;
    }

    void encode(std::string_view in, std::string& out) {
        for (char ch : in) {
            auto c = static_cast<unsigned char>(ch);
            // In TEXT the sequence check is not called at all. A byte it refuses goes to text() in
            // the same step, so no input byte is lost.
            if (state == TEXT || !in_sequence(c, out)) text(c, out);
        }
    }
};

}  // namespace

// Door output of every kind (runs of text long and short, glyphs, sequences cut anywhere, erases
// and parameters that overflow) in writes of any length gives the reference's bytes.
TEST(CallerEncoder, SameBytesAsTheByteAtATimeTranslation) {
    // Several atoms are only parts, such as "\x1b[", "2" and "J", so that sequences also arise by
    // chance from neighbours. The NUL is built by count because a "\0" literal would give an empty
    // string.
    const std::vector<std::string> atoms = {
        "Which number do you strike? ", "ab", "\x1b[2J", "\x1b[1;33m", "\x1b[", "2", "J", ";",
        "\x1b[?25l", "\x1b(B", "\x1b\x37", "\x1b", "99999999", "\xcd\xcd\xcd\xcd\xcd",
        "\xb0\xb1\xb2\xdb", "\r\n", std::string(1, '\0'), "\x01\x0e\x1a\x7f", "\x18",
        "\x80\xff", "x", "0", " J", "\x1b[2;5", "\x1b[02J", "Jambor"};
    // The seed is fixed, so each run builds the same inputs and a failing round can be repeated.
    std::mt19937 random(14);
    for (int round = 0; round < 400; ++round) {
        std::string in;
        while (in.size() < 600) {
            if (random() % 4 == 0) {
                in.push_back(static_cast<char>(random() % 256));
            } else {
                in += atoms[random() % atoms.size()];
            }
        }
        ReferenceEncoder reference;
        std::string expected;
        platform::CallerEncoder e;
        std::string out;
        for (std::size_t at = 0; at < in.size();) {
            // Odd rounds write 1 to 300 bytes at a time, even ones 1 to 12, so both long runs and
            // closely cut sequences occur.
            std::size_t piece = 1 + random() % (round % 2 ? 300 : 12);
            // substr shortens the last piece to what is left, which is why at advances by
            // part.size() and not by piece.
            std::string_view part = std::string_view(in).substr(at, piece);
            reference.encode(part, expected);
            platform::caller_encode(e, part, out);
            at += part.size();
        }
        ASSERT_EQ(out, expected) << "round " << round;
    }
}

namespace {

// What cannot be read disappears without a substitute. In "lead byte restarts" the first C3 is
// dropped, C3 A9 gives \202, the lone E2 is dropped, and E2 94 80 gives \304.
const std::vector<Case> DECODE_CASES = {
    {"ASCII and controls", "ab\r\b\x7f\x03\x0b\x13", "ab\r\b\x7f\x03\x0b\x13"},
    {"arrow key sequence", "\x1b[A\x1bOP", "\x1b[A\x1bOP"},
    {"two-byte letters", "\u00E9\u00C7\u00F1", "\202\200\244"},
    {"three-byte box and blocks", "\u2554\u2500\u2588\u00B7", "\311\304\333\372"},
    {"no-break space", "\u00A0", "\377"},
    {"characters code page 437 lacks", "a\u20AC\u00E3\U0001F600b", "ab"},
    {"glyphs of control positions", "\u263A\u2022\u25D8\u25D9\u2642\u266A\u203C\u2191\u2190\u2302x",
     "x"},
    {"overlong forms", "\xc0\x80\xc1\xbf\xe0\x80\x80\xe0\x81\x81\xf0\x80\x80\x80!", "!"},
    {"surrogates", "\xed\xa0\x80\xed\xbf\xbf.", "."},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80\xf5\x80\x80\x80\xfe\xff.", "."},
    {"stray continuation bytes", "\x80q\xbf\xbf", "q"},
    {"truncated then ASCII", "\xc3q\xe2\x94q", "qq"},
    {"ESC ends a broken sequence", "\xe2\x1b[B", "\x1b[B"},
    {"lead byte restarts", "\xc3\xc3\xa9\xe2\xe2\x94\x80", "\202\304"},
    {"too many continuations", "\xc3\xa9\xa9", "\202"},
};

}  // namespace

TEST(CallerDecoder, ReadsUtf8AsCodePage437AndDropsTheRest) {
    for (const Case& c : DECODE_CASES) {
        EXPECT_EQ(decode(c.in), c.out) << c.name;
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            EXPECT_EQ(decode_pieces(c.in, cut), c.out) << c.name << ", cut at " << cut;
        }
    }
}

TEST(CallerDecoder, DecodesInPlace) {
    platform::CallerDecoder d;
    std::string buf = "x\u2550\u2551y";
    auto* p = reinterpret_cast<std::uint8_t*>(buf.data());
    // Input and output share the buffer, which works only while writing never overtakes reading:
    // here 8 bytes shrink to 4. Past n the old bytes remain, so only the first n are compared.
    std::size_t n = platform::caller_decode(d, {p, buf.size()}, p);
    EXPECT_EQ(buf.substr(0, n), "x\315\272y");
}

TEST(CallerCharset, EveryByteRoundTripsExceptGlyphsOfControlPositions) {
    // The bytes below 32 and 127 that go out as glyphs: typed back, they would be keys.
    const std::string dropped =
        "\001\002\003\004\005\006\016\017\020\021\022\023\024\025\026"
        "\027\031\032\034\035\036\037\177";
    for (int b = 0; b < 256; ++b) {
        std::string byte(1, static_cast<char>(b));
        // dropped is built from a literal without a NUL, so byte 0 is not found in it and has to
        // come back as itself.
        bool glyph_of_control = dropped.find(static_cast<char>(b)) != std::string::npos;
        EXPECT_EQ(decode(encode(byte)), glyph_of_control ? "" : byte) << b;
    }
}

TEST(CallerProbe, BytesAndErase) {
    // The probe saves the cursor, returns to column 1, prints the two bytes of one character and
    // asks for the cursor position. Read as UTF-8 they fill one cell and the answer is column 2;
    // read as two characters they lead to column 3.
    EXPECT_EQ(platform::caller_probe(), "\x1b[s\r\xc2\xa2\x1b[6n");
    // Two spaces cover both cells the probe may have filled, and then the saved cursor position is
    // restored.
    EXPECT_EQ(platform::caller_probe_erase(), "\r  \x1b[u");
    // The probe's character is one code page 437 has, so its width says how it was shown.
    EXPECT_EQ(platform::cp437_utf8(155), "\xc2\xa2");
}

TEST(CallerProbe, ColumnTwoIsUtf8AndAnythingElseCp437) {
    EXPECT_EQ(platform::charset_for_probe_column(2), CallerCharset::UTF8);
    for (int column : {0, 1, 3, 4, 80}) {
        EXPECT_EQ(platform::charset_for_probe_column(column), CallerCharset::CP437) << column;
    }
}

namespace {

struct ReportCase {
    const char* name;
    std::string in;
    int column;  // 0: no report
    // What remains once the first report is taken out, including held bytes that the flush gives
    // back.
    std::string keys;
};

const std::vector<ReportCase> REPORT_CASES = {
    {"report alone", "\x1b[12;2R", 2, ""},
    {"keys around it keep their order", "ab\x1b[3;3Rcd", 3, "abcd"},
    {"arrow key before it", "\x1b[A\x1b[5;2R", 2, "\x1b[A"},
    {"modified arrow looks like a start", "\x1b[1;5A\x1b[1;2R", 2, "\x1b[1;5A"},
    {"ESC ESC", "\x1b\x1b[1;2R", 2, "\x1b"},
    {"four-digit numbers", "\x1b[1000;1002R", 1002, ""},
    {"five digits are not a report", "\x1b[12345;2R", 0, "\x1b[12345;2R"},
    {"empty numbers are not a report", "\x1b[;2R\x1b[2;R", 0, "\x1b[;2R\x1b[2;R"},
    {"private form is not a report", "\x1b[?1;2R", 0, "\x1b[?1;2R"},
    {"second report is keys", "\x1b[1;2R\x1b[1;3R", 2, "\x1b[1;3R"},
    {"unfinished report is keys after the wait", "x\x1b[24;", 0, "x\x1b[24;"},
};

}  // namespace

TEST(CursorReport, FindsTheReportAndKeepsTypedKeys) {
    for (const ReportCase& c : REPORT_CASES) {
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            platform::CursorReport r;
            std::string keys;
            bool first =
                platform::cursor_report_scan(r, std::string_view(c.in).substr(0, cut), keys);
            bool second = platform::cursor_report_scan(r, std::string_view(c.in).substr(cut), keys);
            // The flush comes after both scans because it releases a start still held; without it
            // "x\x1b[24;" would leave only the x.
            platform::cursor_report_flush(r, keys);
            // Depending on the cut, the report is completed in the first scan or the second, so
            // true from either one counts.
            EXPECT_EQ(first || second, c.column != 0) << c.name << ", cut at " << cut;
            if (c.column != 0) {
                EXPECT_EQ(r.column, c.column) << c.name;
            }
            EXPECT_EQ(keys, c.keys) << c.name << ", cut at " << cut;
        }
    }
}

TEST(CursorReport, HeldBytesWaitForTheRestOfTheReport) {
    platform::CursorReport r;
    std::string keys;
    EXPECT_FALSE(platform::cursor_report_scan(r, "k\x1b[24", keys));
    EXPECT_EQ(keys, "k");  // the start of a report is not handed on as keys
    // The row's digits came with the earlier call, so the parse must resume inside the report: row
    // 24, column 2.
    EXPECT_TRUE(platform::cursor_report_scan(r, ";2R", keys));
    EXPECT_EQ(r.column, 2);
    EXPECT_EQ(keys, "k");
}
