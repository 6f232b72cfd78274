// SPDX-License-Identifier: MIT
#include "util/dos_file_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos_memory.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "util/local_console.h"
#include "util/program_end.h"

namespace fs = std::filesystem;

namespace {

// Runs the DOS-style file calls, saved texts, memory blocks and line reader, the file parts
// against real files in a temporary directory. Messages printed by the code under test arrive in
// this shared string through the console sink, which the fixture clears and connects before a test
// and disconnects afterwards; tests outside the fixture that look at messages do so themselves.
// The file services keep state between calls, such as the latest name, error and position, so the
// order of calls within a test matters.
std::string console;
void capture(std::string_view text) {
    console += text;
}

// Builds the line a report should print. The name goes in as given, so a test has to pass it as
// the services prepare it, already trimmed and cut to 64 characters.
std::string report(std::string_view error, std::string_view name) {
    return " DOS error [" + std::string(error) + "] on file [" + std::string(name) + "] \r\n";
}

class FileServices : public ::testing::Test {
  protected:
    TempDir temp_{"zvf"};
    fs::path dir{temp_.path()};

    void SetUp() override {
        reset_file_services();
        console.clear();
        set_console_sink(capture);
    }
    void TearDown() override { set_console_sink(nullptr); }

    std::string name(std::string_view file) const { return (dir / file).string(); }
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before a test opens it. An existing file is emptied first, which lets the table tests
    // use one name for all their rows.
    void write(std::string_view file, std::string_view bytes) const {
        std::ofstream(dir / file, std::ios::binary) << bytes;
    }
    // Reads through the standard library and not through the services under test, so a fault there
    // cannot hide itself.
    std::string contents(std::string_view file) const {
        std::ifstream in(dir / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(FileServices, NamePreparation) {
    struct Case {
        std::string given, prepared;
    };
    // The cut to 64 comes before the trimming: 62 characters, two blanks and "yz" are cut behind
    // the blanks, which then go, leaving 62. Trimming first would find nothing to remove and leave
    // two blanks at the end.
    const Case cases[] = {
        {"", "Nul"},
        {"     ", "Nul"},
        {"\t\r\n\x01", "Nul"},
        {"PCBOARD.SYS \t ", "PCBOARD.SYS"},
        {" LEAD", " LEAD"},
        {std::string(70, 'x'), std::string(64, 'x')},
        {std::string(62, 'x') + "  yz", std::string(62, 'x')},
        {"caf\x82", "caf\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(prepare_file_name(c.given), c.prepared);
        EXPECT_EQ(current_file_name(), c.prepared);
    }
    // The null device is there to be opened and written.
    int h = file_open("", FILE_WRITE);
    // The empty name became Nul, so this opens a device that swallows what is written.
    ASSERT_GE(h, 0);
    file_write(h, "gone");
    file_close(h);
    EXPECT_EQ(console, "");
}

TEST_F(FileServices, ReportLinesAndErrorTexts) {
    struct Case {
        int code;
        const char* text;
    };
    // Codes without a text of their own, here 6 and 1028, are given as their number.
    const Case cases[] = {{2, "file not found"},
                          {3, "dir not found"},
                          {4, "too many open files"},
                          {5, "access denied"},
                          {6, "6"},
                          {1028, "1028"}};
    for (const Case& c : cases) EXPECT_EQ(dos_error_text(c.code), c.text);

    prepare_file_name("C:\\PCB\\USERS  ");
    report_dos_error(5);
    // The report takes its name from the latest preparation, which had dropped the two trailing
    // blanks.
    EXPECT_EQ(console, report("access denied", "C:\\PCB\\USERS"));
    // Reporting an error also leaves -1 as the result of the service.
    EXPECT_EQ(file_service_state().result, -1);
}

TEST_F(FileServices, OpenOfAMissingFileIsQuiet) {
    EXPECT_EQ(file_open(name("absent.dat"), FILE_READ), -1);
    EXPECT_EQ(file_open(name("nodir/absent.dat"), FILE_READ), -1);
    EXPECT_EQ(console, "");
    // The second open failed on a missing directory, yet the recorded error is 2, as for a missing
    // file. Compare file_create, which reports a missing directory as such.
    EXPECT_EQ(file_service_state().error, 2);
}

TEST_F(FileServices, OpenOfAnExistingFileThatRefusesIsReportedFiveTimes) {
    // A running program cannot be opened for writing, by root neither.
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir / "busy.exe");
    std::string busy = name("busy.exe");
    // The file is there, so unlike a missing one its refusal is not passed over in silence. It
    // comes out as 32, a code without a text.
    EXPECT_EQ(file_open(busy, FILE_WRITE), -1);
    std::string line = report("32", busy);
    std::string five;
    for (int i = 0; i < 5; ++i) five += line;
    EXPECT_EQ(console, five);

    // Where permissions stop the caller (not root), an unreadable file is access denied.
    write("locked.dat", "secret");
    fs::permissions(dir / "locked.dat", fs::perms::none);
    console.clear();
    int h = file_open(name("locked.dat"), FILE_READ);
    if (h >= 0) {
        file_close(h);  // root reads anything
    } else {
        std::string denied = report("access denied", name("locked.dat"));
        EXPECT_EQ(console, denied + denied + denied + denied + denied);
    }
}

// A BBS file that is a FIFO or a device is found but refused at once, so the caller's own
// failure path (its fatal error naming the file) runs instead of a read that never ends.
TEST_F(FileServices, FifosAndDevicesAreRefusedAsAccessDenied) {
    ASSERT_EQ(::mkfifo(name("PCBOARD.DAT").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zorvane.cfg");
    for (const char* file : {"PCBOARD.DAT", "zorvane.cfg"}) {
        console.clear();
        // Linux opens a FIFO for reading and writing at once, without waiting for another side, so
        // a refusal here has to come from the kind of file and not from a failing open. The second
        // name is a link, so the kind is that of its target.
        EXPECT_EQ(file_open(name(file), FILE_READ_WRITE), -1) << file;
        std::string denied = report("access denied", name(file));
        EXPECT_EQ(console, denied + denied + denied + denied + denied);
        EXPECT_EQ(file_service_state().error, 5);
    }
}

TEST_F(FileServices, AFullDiskIsDosError39) {
    FullDiskFile full(name("blt99"));
    if (!full.made()) GTEST_SKIP() << "a full disk needs root to mount";
    int h = file_create(name("blt99"));
    ASSERT_GE(h, 0);
    // Creating the file still works on the full disk. Create, write and close together may print
    // only one report.
    file_write(h, "standings");
    file_close(h);
    EXPECT_EQ(console, report("disk full", name("blt99")));
}

TEST_F(FileServices, DirectoriesAreNoFiles) {
    fs::create_directory(dir / "PCB.DAT");
    EXPECT_FALSE(file_exists(name("PCB.DAT")));
    // A wildcard does not find the directory either, though its name matches the pattern.
    EXPECT_FALSE(file_exists(name("*.DAT")));
    EXPECT_EQ(file_open(name("PCB.DAT"), FILE_READ), -1);
    // Opening a directory is as quiet as opening a missing file, while creating over one is
    // reported, and once only.
    EXPECT_EQ(console, "");
    EXPECT_EQ(file_create(name("PCB.DAT")), -1);
    EXPECT_EQ(console, report("access denied", name("PCB.DAT")));
}

TEST_F(FileServices, NamesAreFoundWithoutRegardToCaseAndWildcards) {
    fs::create_directory(dir / "Sub");
    write("Sub/pcboard.sys", "hello");
    // The path mixes the host's slashes with a DOS backslash, and both the directory and the file
    // differ in case from what is on disk.
    std::string upper_dos = name("SUB") + "\\PCBOARD.SYS";
    EXPECT_TRUE(file_exists(upper_dos));
    // The star stands for the rest of the name and the question mark for one character, so
    // PCB*.S?S matches pcboard.sys.
    EXPECT_TRUE(file_exists(name("sub") + "\\PCB*.S?S"));
    EXPECT_FALSE(file_exists(name("sub") + "\\PCB*.X"));
    int h = file_open(upper_dos, FILE_READ);
    ASSERT_GE(h, 0);
    char buffer[16] = {};
    // Asking for 16 bytes of a 5-byte file returns what there is. The next read returns 0, which
    // marks the end and is no error.
    EXPECT_EQ(file_read(h, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(file_read(h, buffer, sizeof buffer), 0);
    file_close(h);
    EXPECT_EQ(console, "");
}

TEST_F(FileServices, CreateWriteSeekAndRead) {
    write("data.bin", "old contents that are longer");
    // Creating over an existing file empties it; otherwise the tail of the longer old text would
    // show up in the final comparison.
    int h = file_create(name("data.bin"));
    ASSERT_GE(h, 0);
    file_write(h, "0123456789");
    file_seek(h, 0, SEEK_FROM_END);
    EXPECT_EQ(file_position(), 10);
    // Four back from the end at 10 is 6, and as the text is the ten digits, the byte there is '6'.
    file_seek(h, -4, SEEK_FROM_CURRENT);
    EXPECT_EQ(file_position(), 6);
    char c = 0;
    EXPECT_EQ(file_read(h, &c, 1), 1);
    EXPECT_EQ(c, '6');
    // The offset is record number times record size. Seeking beyond the end is allowed and does
    // not make the file longer, as the ten bytes at the end show.
    file_seek_record(h, 1000, 400, SEEK_FROM_START);
    EXPECT_EQ(file_position(), 400000);  // above 16 bits: the product is 32-bit
    // 2 * 3 = 6, so the two letters replace the digits 6 and 7.
    file_seek_record(h, 2, 3, SEEK_FROM_START);
    file_write(h, "ab", 2);
    file_close(h);
    EXPECT_EQ(contents("data.bin"), "012345ab89");
    EXPECT_EQ(console, "");
}

TEST_F(FileServices, AFailedServiceQuotesTheLatestName) {
    write("first.dat", "x");
    int h = file_open(name("first.dat"), FILE_WRITE);
    ASSERT_GE(h, 0);
    // Only looks for a file, but that is enough to make OTHER.DAT the latest name, which the
    // failing read on first.dat then quotes.
    file_exists("OTHER.DAT");
    char c;
    EXPECT_EQ(file_read(h, &c, 1), -1);  // open for writing only: access denied, as DOS says
    EXPECT_EQ(console, report("access denied", "OTHER.DAT"));
    file_close(h);

    console.clear();
    file_seek(h, 0, SEEK_FROM_START);  // closed now
    EXPECT_EQ(console, report("6", "OTHER.DAT"));
    // A failed seek leaves -1 as the position, not the last good one.
    EXPECT_EQ(file_position(), -1);
}

TEST_F(FileServices, SeekAppendFindsTheFirstCtrlZOfTheLastBlock) {
    struct Case {
        const char* what;
        std::string bytes;
        std::int32_t position;
    };
    // Blocks are 128 bytes counted from the start of the file, and only the last one is searched.
    // With 129 bytes it holds a single byte, so the Ctrl-Z at 5 is not seen and the position is
    // the end, 129. With 256 bytes it runs from 128 to 255, and the earlier of its two marks, at
    // 130, wins over the one at 151.
    const Case cases[] = {
        {"empty", "", 0},
        {"300, Ctrl-Z last", std::string(299, 'a') + "\x1A", 299},
        {"300, none", std::string(300, 'a'), 300},
        {"256, none", std::string(256, 'a'), 256},
        {"256, two in last block",
         std::string(130, 'a') + "\x1A" + std::string(20, 'b') + "\x1A" + std::string(104, 'c'),
         130},
        {"one in an earlier block only", "\x1A" + std::string(200, 'a'), 201},
        {"128, first byte", "\x1A" + std::string(127, 'a'), 0},
        {"129", std::string(5, 'a') + "\x1A" + std::string(123, 'a'), 129},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("log.txt", c.bytes);
        int h = file_open(name("log.txt"), FILE_READ_WRITE);
        ASSERT_GE(h, 0);
        file_seek_append(h);
        EXPECT_EQ(file_position(), c.position);
        file_write(h, "NEW");
        file_close(h);
        // Writing at the found position overwrites and does not shorten the file. In the 128-byte
        // case NEW replaces the first three bytes and the other 125 remain.
        std::string expected = c.bytes.substr(0, static_cast<std::size_t>(c.position)) + "NEW";
        if (expected.size() < c.bytes.size()) expected += c.bytes.substr(expected.size());
        EXPECT_EQ(contents("log.txt"), expected);
    }
    EXPECT_EQ(console, "");
}

TEST_F(FileServices, SeekAppendBeyondSixteenMegabytesStillAppends) {
    // The 24-bit block would point near the start and text would overwrite the file there.
    int h = file_create(name("huge.log"));
    ASSERT_GE(h, 0);
    // Leaves a gap that the file system need not store, so the test gets a large file by writing
    // one byte. That byte makes the size 2^24 + 100.
    file_seek(h, (1 << 24) + 99, SEEK_FROM_START);
    file_write(h, "z");
    // Goes back to the start, so that the position checked below can only come from
    // file_seek_append.
    file_seek(h, 0, SEEK_FROM_START);
    file_seek_append(h);
    EXPECT_EQ(file_position(), (1 << 24) + 100);
    file_close(h);
}

TEST_F(FileServices, DeleteAndRename) {
    write("EVENT.SYS", "e");
    write("event.bat", "old");
    // A rename never replaces an existing file. The target counts as existing although it is
    // spelled event.bat on disk.
    EXPECT_FALSE(file_rename(name("EVENT.SYS"), name("EVENT.BAT")));  // exists, any case
    EXPECT_EQ(contents("event.bat"), "old");
    file_delete(name("EVENT.BAT"));
    EXPECT_FALSE(fs::exists(dir / "event.bat"));
    // The source is found in any case, but a new name is written as given, so the file is now
    // EVENT.BAT in capitals.
    EXPECT_TRUE(file_rename(name("event.sys"), name("EVENT.BAT")));
    EXPECT_EQ(contents("EVENT.BAT"), "e");
    EXPECT_FALSE(fs::exists(dir / "EVENT.SYS"));
    file_delete(name("missing"));  // not reported
    EXPECT_FALSE(file_rename(name("missing"), name("other")));
    EXPECT_EQ(console, "");
}

TEST_F(FileServices, NamesOfAnyLengthAndBytes) {
    std::string odd("odd\x01\xFF\x80name");
    int h = file_create(name(odd));
    ASSERT_GE(h, 0);
    file_close(h);
    EXPECT_TRUE(file_exists(name(odd)));
    // DOS reads a name up to its NUL byte.
    h = file_create(name(std::string("cut\0tail", 8)));
    ASSERT_GE(h, 0);
    file_close(h);
    EXPECT_TRUE(fs::exists(dir / "cut"));
    // A long name is cut to 64 and so lands on the cut name.
    std::string long_name = name(std::string(300, 'L') + "\\" + std::string(300, 'M'));
    h = file_create(long_name);
    ASSERT_GE(h, 0);
    file_close(h);
    EXPECT_TRUE(fs::exists(long_name.substr(0, 64)));
    EXPECT_EQ(current_file_name(), long_name.substr(0, 64));
    // Below a directory that is not there: one report, no crash.
    std::string deep = name("no\\such\\dir\\" + std::string(300, 'M'));
    // Here the missing directories lie within the first 64 characters and survive the cut, so the
    // create fails for want of a directory.
    EXPECT_EQ(file_create(deep), -1);
    EXPECT_EQ(console, report("dir not found", deep.substr(0, 64)));
}

// Saved texts.

TEST(SavedTexts, SaveAppendAndFreeTakeLengthPlusTwo) {
    // The count covers all saved texts in the program, so the test measures differences from where
    // it starts.
    std::size_t base = saved_text_heap_used();
    SavedText holder;
    savestr(holder, "");
    // A block holds a length byte, the characters and a closing guard byte, so even an empty text
    // takes 2.
    EXPECT_EQ(saved_text_heap_used() - base, 2u);
    EXPECT_EQ(holder.view(), "");
    savestr(holder, "C:\\PCB\\MAIN\\USERS");
    EXPECT_EQ(saved_text_heap_used() - base, 19u);  // the old block went first
    EXPECT_EQ(holder.block[0], 17);
    // The guard repeats the length: for 17 characters, byte 0 and byte 18 both hold 17.
    EXPECT_EQ(holder.block[18], 17);
    appendstr(holder, ".BAK");
    EXPECT_EQ(holder.view(), "C:\\PCB\\MAIN\\USERS.BAK");
    appendstr(holder, std::string(200, 'x'));  // cut to 128, then the whole to 255
    // 21 characters and 128 of the 200 make 149.
    EXPECT_EQ(holder.view(), "C:\\PCB\\MAIN\\USERS.BAK" + std::string(128, 'x'));
    appendstr(holder, std::string(128, 'y'));
    // 149 + 128 would be 277, more than the one length byte can express.
    EXPECT_EQ(holder.view().size(), 255u);
    SavedText empty;
    appendstr(empty, "first");
    EXPECT_EQ(empty.view(), "first");
    // The source lies in the block that savestr gives back first, so the characters have to be
    // copied out before that happens.
    savestr(holder, holder.view().substr(3, 3));  // saving a text out of its own block
    EXPECT_EQ(holder.view(), "PCB");
    freestr(holder);
    freestr(empty);
    // Freeing an empty holder again does nothing; the count below would show a second release.
    freestr(empty);
    EXPECT_TRUE(holder.empty());
    EXPECT_EQ(saved_text_heap_used(), base);
}

TEST(SavedTexts, BrokenGuardIsRuntimeError200) {
    SavedText holder;
    savestr(holder, "abc");
    // For "abc" the characters are in bytes 1 to 3 and the guard is byte 4.
    holder.block[4] = 'X';  // one character too many written into the block
    try {
        freestr(holder);
        FAIL() << "no run-time error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code, 200);
    }
    // The failed freestr left the damaged block in the holder, so the same check fails again here.
    EXPECT_THROW(savestr(holder, "new"), RuntimeError);  // savestr frees first
}

TEST(SavedTexts, NearlyFullHeapWarnsAndAnExhaustedOneIsRuntimeError203) {
    console.clear();
    set_console_sink(capture);
    std::size_t base = saved_text_heap_used();
    set_saved_text_heap_limit(base + 150);
    SavedText a;
    savestr(a, std::string(40, 'a'));  // 150 free: enough
    EXPECT_EQ(console, "");
    // The old 42 bytes are given back before the check, so 150 are free, exactly 50 + 100, and no
    // warning comes. Checked before the release, 108 would be too few.
    savestr(a, std::string(50, 'a'));
    EXPECT_EQ(console, "");
    SavedText b;
    // The warning does not stop the save: the text is stored and takes 6 bytes, leaving 92.
    savestr(b, "near");  // 98 free, fewer than 4 + 100
    EXPECT_EQ(console, "out of heap, savestr: [near]\r\n");
    SavedText c;
    try {
        // Needs 122 bytes with 92 free.
        savestr(c, std::string(120, 'c'));
        FAIL() << "no run-time error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code, 203);
    }
    set_saved_text_heap_limit(0);
    set_console_sink(nullptr);
}

// DOS memory blocks.

TEST(DosMemory, WholeParagraphsAndDisposeFailure) {
    std::uint8_t* block = nullptr;
    dos_getmem(block, 8704);
    ASSERT_NE(block, nullptr);
    // A paragraph is 16 bytes: 8704 / 16 = 544. A single byte still takes a whole one, and 65520
    // bytes take 4095.
    EXPECT_EQ(platform::dos_block_paragraphs(block), 544u);
    block[8703] = 1;
    dos_freemem(block);
    // Freeing also clears the caller's pointer.
    EXPECT_EQ(block, nullptr);
    dos_getmem(block, 1);
    EXPECT_EQ(platform::dos_block_paragraphs(block), 1u);
    dos_freemem(block);
    dos_getmem(block, 65520);
    EXPECT_EQ(platform::dos_block_paragraphs(block), 4095u);
    dos_freemem(block);

    console.clear();
    set_console_sink(capture);
    std::uint8_t foreign[16];
    // This memory did not come from dos_getmem. dos_freemem has to notice that, print its message
    // and end the program, which the test sees as an exception with exit code 99.
    std::uint8_t* holder = foreign;
    try {
        dos_freemem(holder);
        FAIL() << "no end";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exit_code, 99);
    }
    EXPECT_EQ(console, "dos_freemem: dispose failure\r\n");
    set_console_sink(nullptr);
}

// The line reader.

TEST_F(FileServices, ReadTextLine) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;  // then the Ctrl-Z mark, twice
    };
    // A line holds at most 255 characters. In the row of 300, the X that comes next appears in
    // neither line, and the 44 after it form a line of their own.
    const Case cases[] = {
        {"lone CR dropped", "A\rB\nC\r\n", {"AB", "C"}},
        {"Ctrl-Z ends a line",
         "AB\x1A"
         "CD\n",
         {"AB", "CD"}},
        {"last line without end", "one\r\nlast", {"one", "last"}},
        {"empty file", "", {}},
        {"empty lines", "\n\r\n\n", {"", "", ""}},
        {"300 characters",
         std::string(255, 'a') + "X" + std::string(44, 'b') + "\r\n",
         {std::string(255, 'a'), std::string(44, 'b')}},
        {"255 exactly", std::string(255, 'a') + "\n" + "z", {std::string(255, 'a'), "z"}},
        {"control and high bytes", "\t\x01\xFF\x80\n", {"\t\x01\xFF\x80"}},
    };
    // With 3 bytes the buffer has to be refilled in the middle of lines and between CR and LF;
    // 8704 takes each of these files in one go. The lines must not depend on it.
    for (std::uint16_t size : {std::uint16_t{3}, std::uint16_t{8704}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " / buffer " + std::to_string(size));
            write("lines.txt", c.bytes);
            std::vector<std::uint8_t> buffer(size);
            BufferedInput in{file_open(name("lines.txt"), FILE_READ), size, 0, 0, buffer.data()};
            ASSERT_GE(in.handle, 0);
            Text<255> line;
            for (const std::string& expected : c.lines) {
                read_text_line(in, line);
                EXPECT_EQ(line, expected);
            }
            read_text_line(in, line);
            // The end of the file is a line holding just Ctrl-Z, which tells it apart from an
            // empty line, and asking again gives the same answer.
            EXPECT_EQ(line, "\x1A");
            read_text_line(in, line);
            EXPECT_EQ(line, "\x1A");
            file_close(in.handle);
        }
    }
}

TEST_F(FileServices, ReadTextLineStopsAtAFileThatShrinks) {
    write("shrink.txt", "first\n" + std::string(5000, 's') + "\n");
    std::vector<std::uint8_t> buffer(64);
    BufferedInput in{file_open(name("shrink.txt"), FILE_READ), 64, 0, 0, buffer.data()};
    ASSERT_GE(in.handle, 0);
    Text<255> line;
    read_text_line(in, line);
    EXPECT_EQ(line, "first");
    fs::resize_file(dir / "shrink.txt", 100);
    read_text_line(in, line);
    // Of the 100 bytes left, "first" and its line end took 6, so 94 remain. The line ends there
    // although the file was longer when it was opened.
    EXPECT_EQ(line, std::string(94, 's'));
    read_text_line(in, line);
    EXPECT_EQ(line, "\x1A");
    file_close(in.handle);
    // A handle that fails to read is the end of the file.
    BufferedInput closed{in.handle, 64, 0, 0, buffer.data()};
    // The handle was closed above, so the read fails. The reader answers with the end mark, so a
    // caller looping until that mark still stops.
    read_text_line(closed, line);
    EXPECT_EQ(line, "\x1A");
}

}  // namespace
