// SPDX-License-Identifier: MIT
#include "platform/dos/dos_files.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class DosFiles : public ::testing::Test {
  protected:
    TempDir temp_{"zvd"};
    fs::path dir{temp_.path()};
    void SetUp() override {
        fs::create_directories(dir / "sub.dir");
        for (const char* f : {"ZORVANE.USR", "zorvane.bak", "readme", "a.b.c"}) {
            std::ofstream(dir / f) << f;
        }
    }
    std::string at(std::string_view name) const { return (dir / name).string(); }
};

TEST(DosErrorCodes, FromErrno) {
    struct Case {
        int errno_value, code;
    };
    const Case cases[] = {{ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4},      {ENFILE, 4}, {EACCES, 5},
                          {EPERM, 5},   {EISDIR, 5},  {EROFS, 5},       {EBADF, 6},  {ETXTBSY, 32},
                          {ENOSPC, 39}, {EDQUOT, 39}, {EIO, 1000 + EIO}};
    for (const Case& c : cases) EXPECT_EQ(platform::dos_error_code(c.errno_value), c.code);
}

TEST(DosWildcards, Match) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.*", "zorvane.usr", true},
        {"*", "anything.at.all", true},
        {"ZORV*.US?", "zorvane.usr", true},
        {"ZORV*.US?", "zorvane.us", false},
        {"?", "ab", false},
        {"a*c", "abbbc", true},
        {"a*c", "abbbd", false},
        {"*.USR", "x.usr.bak", false},
        {"PCBOARD.SYS", "pcboard.sys", true},
        {"*X*", "abxcd", true},
        {"", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(platform::dos_wildcard_match(c.pattern, c.name), c.match);
    }
}

TEST_F(DosFiles, FindFirstSeesOrdinaryFilesOnly) {
    EXPECT_EQ(platform::dos_find_first(at("zorvane.usr")), at("ZORVANE.USR"));
    EXPECT_EQ(platform::dos_find_first(at("ZORVANE.*")), at("ZORVANE.USR"));  // name order
    EXPECT_EQ(platform::dos_find_first(at("*.BAK")), at("zorvane.bak"));
    EXPECT_EQ(platform::dos_find_first(at("*.DIR")), "");
    EXPECT_EQ(platform::dos_find_first(at("sub.dir")), "");
    EXPECT_EQ(platform::dos_find_first(at("nothing*")), "");
    EXPECT_EQ(platform::dos_find_first(at("missing\\*.*")), "");
    EXPECT_EQ(platform::dos_find_first("NUL"), "/dev/null");
}

TEST_F(DosFiles, OpenRefusesDirectoriesAndBadModes) {
    EXPECT_EQ(platform::dos_open(at("sub.dir"), platform::DOS_OPEN_READ).error, 5);
    EXPECT_EQ(platform::dos_create(at("sub.dir")).error, 5);
    EXPECT_EQ(platform::dos_open(at("readme"), 3).error, 12);
    EXPECT_EQ(platform::dos_open(at("missing"), 0).error, 2);
    EXPECT_EQ(platform::dos_open(at("readme\\x"), 0).error, 3);
    EXPECT_EQ(platform::dos_delete(at("sub.dir")).error, 5);
}

TEST_F(DosFiles, HandlesAreHostDescriptorsClosedOnExec) {
    auto r = platform::dos_open(at("readme"), platform::DOS_OPEN_READ_WRITE);
    ASSERT_TRUE(r.ok());
    int fd = static_cast<int>(r.value);
    EXPECT_GT(fd, 2);
    EXPECT_LT(fd, 32768);
    std::string flags = "/proc/self/fdinfo/" + std::to_string(fd);
    std::ifstream info(flags);
    std::string line;
    unsigned long value = 0;
    while (std::getline(info, line)) {
        if (line.rfind("flags:", 0) == 0) value = std::stoul(line.substr(6), nullptr, 8);
    }
    EXPECT_NE(value & 02000000, 0u);  // O_CLOEXEC
    char buffer[8];
    EXPECT_EQ(platform::dos_read(fd, buffer, sizeof buffer).value, 6);
    EXPECT_EQ(platform::dos_seek(fd, -2, platform::DOS_SEEK_END).value, 4);
    EXPECT_EQ(platform::dos_seek(fd, 0, 7).error, 1);
    EXPECT_TRUE(platform::dos_close(fd).ok());
    EXPECT_EQ(platform::dos_read(fd, buffer, 1).error, 6);
}

// A handle open the other way is access denied, as DOS says; invalid handle is for one that
// is not open at all.
TEST_F(DosFiles, TransfersAgainstTheHandlesAccessAreAccessDenied) {
    auto reading = platform::dos_open(at("readme"), platform::DOS_OPEN_READ);
    auto writing = platform::dos_open(at("readme"), platform::DOS_OPEN_WRITE);
    ASSERT_TRUE(reading.ok() && writing.ok());
    char buffer[4] = "abc";
    EXPECT_EQ(platform::dos_write(static_cast<int>(reading.value), buffer, 3).error, 5);
    EXPECT_EQ(platform::dos_read(static_cast<int>(writing.value), buffer, 3).error, 5);
    platform::dos_close(static_cast<int>(reading.value));
    platform::dos_close(static_cast<int>(writing.value));
    EXPECT_EQ(platform::dos_write(static_cast<int>(writing.value), buffer, 3).error, 6);
}

// A file the door reads as records or text is a regular file: a FIFO (with or without a
// writer) or a device such as /dev/zero is refused at once, whatever the access asked.
TEST_F(DosFiles, OnlyRegularFilesOpen) {
    ASSERT_EQ(::mkfifo(at("PCBOARD.DAT").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "USERS");
    fs::create_symlink("/dev/full", dir / "full.bak");
    for (const char* name : {"pcboard.dat", "users"}) {
        for (int access : {0, 1, 2}) {
            SCOPED_TRACE(std::string(name) + " access " + std::to_string(access));
            EXPECT_EQ(platform::dos_open(at(name), access).error, 5);
        }
    }
    // With a writer on the FIFO it is still no file.
    int writer = ::open(at("PCBOARD.DAT").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(platform::dos_open(at("PCBOARD.DAT"), 0).error, 5);
    // Creating over a FIFO would make the door its own reader: refused too.
    EXPECT_EQ(platform::dos_create(at("PCBOARD.DAT")).error, 5);
    ::close(writer);

    // A device where a file is created is no file either.
    EXPECT_EQ(platform::dos_create(at("full.bak")).error, 5);
    // NUL is a device and opens as one.
    auto null_device = platform::dos_open("NUL", platform::DOS_OPEN_READ_WRITE);
    ASSERT_TRUE(null_device.ok());
    platform::dos_close(static_cast<int>(null_device.value));
}

TEST_F(DosFiles, AReadOnlyFileIsNotDeleted) {
    fs::permissions(dir / "readme", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(platform::dos_delete(at("README")).error, 5);  // root too: the bits decide
    EXPECT_TRUE(fs::exists(dir / "readme"));
    fs::permissions(dir / "readme", fs::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_TRUE(platform::dos_delete(at("README")).ok());
    EXPECT_FALSE(fs::exists(dir / "readme"));
}

// A printer is a device, not a file: deleting or renaming it does nothing, nothing is renamed
// onto it, and creating it keeps what it collected. /dev/null stands behind NUL the same way;
// it is never put at risk here.
TEST_F(DosFiles, DevicesAreNeverDeletedRenamedOrTruncated) {
    std::string printer = at("JAMLPT2");
    std::ofstream(printer) << "collected\r\n";
    ::setenv("JAMLPT2", printer.c_str(), 1);
    for (const char* device : {"LPT2", "lpt2.txt", "C:\\PCB\\LPT2"}) {
        SCOPED_TRACE(device);
        EXPECT_TRUE(platform::dos_delete(device).ok());
        EXPECT_TRUE(platform::dos_rename(device, at("moved")).ok());
    }
    EXPECT_EQ(platform::dos_rename(at("zorvane.bak"), "LPT2").error, 5);
    EXPECT_TRUE(fs::exists(dir / "zorvane.bak"));
    EXPECT_FALSE(fs::exists(dir / "moved"));

    auto created = platform::dos_create("LPT2");
    ASSERT_TRUE(created.ok());
    ASSERT_TRUE(platform::dos_write(static_cast<int>(created.value), "more\r\n", 6).ok());
    platform::dos_close(static_cast<int>(created.value));
    ::unsetenv("JAMLPT2");
    std::ifstream in(printer);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "collected\r\nmore\r\n");

    struct stat null_device;
    ASSERT_EQ(::stat("/dev/null", &null_device), 0);
    EXPECT_TRUE(S_ISCHR(null_device.st_mode));
}

TEST_F(DosFiles, StatAndRename) {
    platform::DosFileInfo info;
    ASSERT_TRUE(platform::dos_stat(at("README"), info).ok());
    EXPECT_EQ(info.size, 6);
    EXPECT_TRUE(info.ordinary);
    EXPECT_FALSE(info.directory);
    ASSERT_TRUE(platform::dos_stat(at("SUB.DIR"), info).ok());
    EXPECT_TRUE(info.directory);
    EXPECT_EQ(platform::dos_stat(at("gone"), info).error, 2);

    EXPECT_EQ(platform::dos_rename(at("readme"), at("A.B.C")).error, 5);
    EXPECT_TRUE(platform::dos_rename(at("readme"), at("NEWNAME")).ok());
    EXPECT_TRUE(fs::exists(dir / "NEWNAME"));
    EXPECT_EQ(platform::dos_rename(at("readme"), at("other")).error, 2);
}

}  // namespace

// The printer is whatever $JAMLPT1 names: a plain file collects every line, and a FIFO that
// nobody reads is refused at once instead of hanging the door.
TEST_F(DosFiles, PrinterFileCollectsLinesAndAnUnreadFifoDoesNotHang) {
    std::string printer = at("printer.txt");
    ::setenv("JAMLPT1", printer.c_str(), 1);
    for (const char* line : {"one\r\n", "two\r\n"}) {
        if (!fs::exists(printer)) std::ofstream(printer).close();
        platform::DosResult r = platform::dos_open("LPT1", 1);
        ASSERT_TRUE(r.ok());
        ASSERT_TRUE(platform::dos_write(static_cast<int>(r.value), line, 5).ok());
        platform::dos_close(static_cast<int>(r.value));
    }
    std::ifstream in(printer);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "one\r\ntwo\r\n");

    std::string fifo = at("printer.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::setenv("JAMLPT1", fifo.c_str(), 1);
    platform::DosResult r = platform::dos_open("LPT1", 1);
    EXPECT_FALSE(r.ok());
    ::unsetenv("JAMLPT1");
}
