#include "platform/dos/dos_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
    const Case cases[] = {{ENOENT, 2},
                          {ENOTDIR, 3},
                          {EMFILE, 4},
                          {ENFILE, 4},
                          {EACCES, 5},
                          {EPERM, 5},
                          {EISDIR, 5},
                          {EROFS, 5},
                          {EBADF, 6},
                          {ETXTBSY, 32},
                          {ENOSPC, 1000 + ENOSPC}};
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
        platform::dos_write(static_cast<int>(r.value), line, 5);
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
