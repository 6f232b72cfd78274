// SPDX-License-Identifier: MIT
#include "util/dos_text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "util/dos_file_services.h"
#include "util/local_console.h"
#include "util/program_end.h"

namespace fs = std::filesystem;

namespace {

// Runs the DOS text file routines against real files in a temporary directory and checks the bytes
// on disk, the returned DOS error codes and the run-time errors thrown. A test assigns a name to a
// DosTextFile, opens it, reads or writes through its buffer and closes it, in that order. Console
// messages pass through capture into this shared string, so a test can demand an exact report or
// silence. The string outlives the fixture, which therefore empties it before setting the sink.
std::string console;
void capture(std::string_view text) {
    console += text;
}

class TextFiles : public ::testing::Test {
  protected:
    TempDir temp_{"zvt"};
    fs::path dir{temp_.path()};
    void SetUp() override {
        reset_file_services();
        console.clear();
        set_console_sink(capture);
    }
    // Without this, console text from later tests in the same program would still land in the
    // shared string.
    void TearDown() override { set_console_sink(nullptr); }
    // Assigning keeps 64 characters of a name, so the directory path must be short enough for a
    // whole file name to fit behind it.
    std::string name(std::string_view file) const { return (dir / file).string(); }
    // The stream is a temporary that ends with the statement, so the bytes are flushed and the
    // file is closed before a test opens it.
    void write(std::string_view file, std::string_view bytes) const {
        std::ofstream(dir / file, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, not as an error.
    std::string contents(std::string_view file) const {
        std::ifstream in(dir / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(TextFiles, AssignCutsTheNameAndMakesItCurrent) {
    DosTextFile f;
    std::string long_name = name(std::string(100, 'n'));
    assign_dos_text(f, long_name);
    EXPECT_EQ(f.file_name(), long_name.substr(0, 64));
    EXPECT_EQ(current_file_name(), long_name.substr(0, 64));
    EXPECT_EQ(f.io.handle, -1);
    EXPECT_EQ(f.mode, TextFileMode::closed);
    // The rest of the name field must be zero, so that the cut name ends at character 64.
    for (std::size_t i = 64; i < f.name.size(); ++i) EXPECT_EQ(f.name[i], 0);
    EXPECT_EQ(text_open_write(f), 0);
    text_write(f, "x");
    text_close(f);
    // The open goes by the name kept in the variable, not by the longer string it was assigned
    // from.
    EXPECT_TRUE(fs::exists(long_name.substr(0, 64)));
}

TEST_F(TextFiles, WriteThenReadLinesAndCharacters) {
    DosTextFile f;
    assign_dos_text(f, name("caller.log"));
    ASSERT_EQ(text_open_write(f), 0);
    std::string long_line(300, 'L');  // crosses the 128-byte buffer twice
    text_write_line(f, "first");
    text_write(f, long_line);
    text_write_line(f);
    text_write(f, "no end");
    EXPECT_EQ(text_close(f), 0);
    // Closing adds neither a line end nor a Ctrl-Z after "no end".
    EXPECT_EQ(contents("caller.log"), "first\r\n" + long_line + "\r\nno end");

    // The name survives the close, so the same variable opens for reading without a new assign.
    ASSERT_EQ(text_open_read(f), 0);
    Text<255> line;
    EXPECT_FALSE(text_eof(f));
    text_read_line(f, line);
    // The CR LF is taken from the file but is not part of the line.
    EXPECT_EQ(line, "first");
    text_read_line(f, line);
    EXPECT_EQ(line, std::string(255, 'L'));  // the rest of the long line is skipped
    // The 45 characters beyond 255 were dropped along with their line end, so reading goes on
    // here. Characters and lines share one position: after 'n' and 'o' the next line is " end".
    EXPECT_EQ(text_read_char(f), 'n');
    EXPECT_EQ(text_read_char(f), 'o');
    text_read_line(f, line);
    EXPECT_EQ(line, " end");
    EXPECT_TRUE(text_eof(f));
    // Reading past the end raises no error: a character read gives Ctrl-Z and a line read gives an
    // empty line.
    EXPECT_EQ(text_read_char(f), '\x1A');
    text_read_line(f, line);
    EXPECT_EQ(line, "");
    text_close(f);
    EXPECT_EQ(console, "");
}

TEST_F(TextFiles, LineEndsAndCtrlZ) {
    // CR, LF and CR LF each end one line; taking CR LF as two ends would add an empty line after
    // "c". The Ctrl-Z ends both "d" and the file, so "tail" is not read.
    write("keys.txt", "a\rb\nc\r\nd\x1Atail");
    DosTextFile f;
    assign_dos_text(f, name("keys.txt"));
    ASSERT_EQ(text_open_read(f), 0);
    Text<255> line;
    std::vector<std::string> lines;
    while (!text_eof(f)) {
        text_read_line(f, line);
        lines.push_back(line.str());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(TextFiles, AppendCreatesOrWritesOverTheCtrlZ) {
    DosTextFile f;
    assign_dos_text(f, name("new.log"));
    ASSERT_EQ(text_open_append(f), 0);
    text_write_line(f, "one");
    text_close(f);
    EXPECT_EQ(contents("new.log"), "one\r\n");
    EXPECT_EQ(console, "");

    // 200 letters and CR LF put the first Ctrl-Z at offset 202. Appended text must start there, or
    // a reader would stop at the mark before reaching "two".
    write("old.log", std::string(200, 'o') + "\r\n\x1A\x1A");
    // The name differs from the file on disk in case; the open must find the existing file and not
    // create a second one.
    assign_dos_text(f, name("OLD.LOG"));
    ASSERT_EQ(text_open_append(f), 0);
    EXPECT_EQ(f.mode, TextFileMode::output);
    text_write_line(f, "two");
    text_close(f);
    EXPECT_EQ(contents("old.log"), std::string(200, 'o') + "\r\ntwo\r\n");
}

TEST_F(TextFiles, AFailedOpenGivesTheDosErrorAndReadingItIsARuntimeError) {
    DosTextFile f;
    assign_dos_text(f, name("missing.cfg"));
    EXPECT_EQ(text_open_read(f), 2);
    // The status still holds the error after the open has returned it, and the read below throws
    // that same code.
    EXPECT_EQ(text_status(f), 2);
    EXPECT_EQ(f.io.handle, -1);
    EXPECT_EQ(console, "");  // a missing file is quiet
    Text<255> line;
    try {
        text_read_line(f, line);
        FAIL() << "no run-time error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code, 2);
    }

    // A directory cannot be opened for writing: this gives DOS error 5, which is reported on the
    // console, unlike the missing file above.
    fs::create_directory(dir / "adir");
    assign_dos_text(f, name("adir"));
    EXPECT_EQ(text_open_write(f), 5);
    EXPECT_EQ(console, " DOS error [access denied] on file [" + name("adir") + "] \r\n");
    EXPECT_THROW(text_write(f, "x"), RuntimeError);

    // A variable that was never assigned has no failed open to report, so writing gives the
    // not-open-for-output code.
    DosTextFile never;
    try {
        text_write(never, "x");
        FAIL() << "no run-time error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code, RUNTIME_NOT_OPEN_FOR_OUTPUT);
    }
    assign_dos_text(never, name("w.txt"));
    ASSERT_EQ(text_open_write(never), 0);
    // The end-of-file question is meant for input; on a file open for output it throws.
    EXPECT_THROW(text_eof(never), RuntimeError);
}

TEST_F(TextFiles, CallerBufferAndTheFastLineReader) {
    // PCBOARD.DAT is read through an 8704-byte buffer from dos_getmem.
    std::string dat;
    for (int i = 0; i < 150; ++i) dat += "line " + std::to_string(i) + "\r\n";
    write("PCBOARD.DAT", dat);
    std::uint8_t* buffer = nullptr;
    dos_getmem(buffer, 8704);
    DosTextFile f;
    assign_dos_text(f, name("pcboard.dat"));
    // The buffer is handed over between assign and open, and is freed after the close because the
    // file reads through it until then.
    use_text_buffer(f, buffer, 8704);
    ASSERT_EQ(text_open_read(f), 0);
    Text<255> line;
    for (int i = 0; i < 150; ++i) {
        read_text_line(f, line);
        ASSERT_EQ(line, "line " + std::to_string(i));
    }
    read_text_line(f, line);
    // At the end this reader gives a line holding just Ctrl-Z, where text_read_line gives an empty
    // one, so its callers can tell the end from a blank line.
    EXPECT_EQ(line, "\x1A");
    text_close(f);
    dos_freemem(buffer);
}

TEST_F(TextFiles, PendingOutputIsWrittenWhenTheVariableGoesAway) {
    {
        DosTextFile f;
        assign_dos_text(f, name("debug.out"));
        ASSERT_EQ(text_open_write(f), 0);
        // Eight characters do not fill the 128-byte buffer, so they are still pending when the
        // scope ends without a close.
        text_write(f, "captured");
    }
    EXPECT_EQ(contents("debug.out"), "captured");
}

}  // namespace

// A printer that is a pipe has no end to look for: appending to it (a caller log kept on the
// printer) writes the text without a report of a failed seek.
TEST_F(TextFiles, AppendingOnAPipeWritesWithoutAReport) {
    std::string fifo = name("JAMLPT3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is opened first, without blocking: opening a pipe for writing alone would
    // otherwise wait for a reader.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::setenv("JAMLPT3", fifo.c_str(), 1);
    DosTextFile file;
    assign_dos_text(file, "LPT3");
    EXPECT_EQ(text_open_append(file), 0);
    text_write_line(file, "Carrier Lost ...");
    EXPECT_EQ(text_close(file), 0);
    ::unsetenv("JAMLPT3");
    char got[64] = {};
    ssize_t n = ::read(reader, got, sizeof got);
    ::close(reader);
    // A failed read returns -1, which must not be turned into a huge unsigned length.
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), "Carrier Lost ...\r\n");
    EXPECT_EQ(console, "");
}

namespace {

TEST_F(TextFiles, LinesWithEveryOtherByteEndOnlyAtCrLfOrCtrlZ) {
    // Each byte but CR, LF and Ctrl-Z belongs to the line, wherever it falls among the eight
    // that are looked at together: a screen's escapes, other control bytes, code page 437.
    std::string body;
    for (int b = 0; b < 256; ++b) {
        if (b != 10 && b != 13 && b != 26) body += static_cast<char>(b);
    }
    std::vector<std::string> expected;
    std::string bytes;
    for (std::size_t length = 1; length < 40; ++length) {
        for (const char* end : {"\r\n", "\r", "\n"}) {
            // The remainder keeps the slice inside the 253-byte body: length 39 starts at 273 %
            // 214 = 59. No slice holds an LF, so a lone CR is not followed by one and cannot turn
            // into a CR LF.
            std::string line = body.substr((length * 7) % (body.size() - length), length);
            expected.push_back(line);
            bytes += line + end;
        }
    }
    expected.push_back("last\x1b[0m");
    bytes +=
        "last\x1b[0m\x1A"
        "after the end";
    write("screen.scr", bytes);
    DosTextFile f;
    assign_dos_text(f, name("screen.scr"));
    ASSERT_EQ(text_open_read(f), 0);
    Text<255> line;
    std::vector<std::string> lines;
    while (!text_eof(f)) {
        text_read_line(f, line);
        lines.push_back(line.str());
    }
    text_close(f);
    // Stops here when the counts differ, as the loop below indexes both lists.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
}

}  // namespace
