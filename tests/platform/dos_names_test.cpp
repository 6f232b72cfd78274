// SPDX-License-Identifier: MIT
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/host_environment.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Checks how DOS names with drives, backslashes and any letter case become host paths, and how
// device names such as NUL and LPT1 are recognised and opened. The fixture builds a small tree
// with mixed-case names and clears the drive and printer variables before and after a test,
// because their values would otherwise carry over into the next one. A test then sets the
// variables it needs and compares the answer of host_path, or of the file services, with the real
// spelling on disk.
class DosNames : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared, so temp_ must stay above root, which
    // reads its path.
    TempDir temp_{"zvn"};
    fs::path root{temp_.path()};

    void SetUp() override {
        fs::create_directories(root / "Pcb" / "Main");
        // The unnamed stream is closed at the end of the statement, so the file is on disk before
        // a test looks for it.
        std::ofstream(root / "Pcb" / "Main" / "pcboard.dat") << "x";
        std::ofstream(root / "Pcb" / "USERS") << "u";
        for (const char* v : {"JAMDRIVE_C", "JAMDRIVE_D", "JAMLPT1", "JAMLPT2", "JAMLPT3"}) {
            platform::set_environment(v, std::nullopt);
        }
    }
    void TearDown() override {
        for (const char* v : {"JAMDRIVE_C", "JAMDRIVE_D", "JAMLPT1", "JAMLPT2", "JAMLPT3"}) {
            platform::set_environment(v, std::nullopt);
        }
    }
};

TEST_F(DosNames, DrivesBackslashesAndCase) {
    std::string r = root.string();
    platform::set_environment("JAMDRIVE_C", r);
    platform::set_environment("JAMDRIVE_D", r + "/");
    struct Case {
        std::string dos, host;
    };
    // C:PCB\USERS has no backslash after the colon and still starts at the drive's directory.
    const Case cases[] = {
        {"C:\\PCB\\MAIN\\PCBOARD.DAT", r + "/Pcb/Main/pcboard.dat"},
        {"c:\\pcb\\users", r + "/Pcb/USERS"},
        {"D:\\Pcb\\Main\\", r + "/Pcb/Main/"},
        {"C:PCB\\USERS", r + "/Pcb/USERS"},
        // What is not there keeps its spelling, below the last directory found.
        {"C:\\PCB\\NEW\\FILE.TXT", r + "/Pcb/NEW/FILE.TXT"},
        {"C:\\PCB\\MAIN\\NEW.TXT", r + "/Pcb/Main/NEW.TXT"},
        // A drive without its variable is dropped; the host part is taken as it stands.
        {"E:" + r + "\\PCB\\USERS", r + "/Pcb/USERS"},
        {r + "\\pcb\\main\\PCBOARD.DAT", r + "/Pcb/Main/pcboard.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos);
        EXPECT_EQ(platform::host_path(c.dos), c.host);
    }
}

TEST_F(DosNames, RelativeNamesResolveInTheCurrentDirectory) {
    // The working directory belongs to the whole process. The checks between the change and the
    // return are EXPECTs, which do not leave the test early, so the old directory is put back even
    // when one fails.
    std::string saved = platform::current_directory();
    ASSERT_TRUE(platform::change_directory((root / "Pcb").string()));
    EXPECT_EQ(platform::host_path("users"), "USERS");
    EXPECT_EQ(platform::host_path("MAIN\\PCBOARD.DAT"), "Main/pcboard.dat");
    EXPECT_EQ(platform::host_path("zorvane.usr"), "zorvane.usr");
    EXPECT_TRUE(platform::change_directory(saved));
}

TEST_F(DosNames, Devices) {
    std::string printer = (root / "printer.out").string();
    platform::set_environment("JAMLPT1", printer);
    platform::set_environment("JAMLPT3", "/dev/null");
    struct Case {
        std::string dos, host;
    };
    // LPT2 has no variable here and gives an empty path, while LPT4 is no device and stays an
    // ordinary name. The name with a NUL inside needs its explicit length 3, or the string would
    // end after the A.
    const Case cases[] = {
        {"NUL", "/dev/null"},  {"Nul", "/dev/null"}, {"C:\\PCB\\NUL.TXT", "/dev/null"},
        {"LPT1", printer},     {"prn", printer},     {"LPT2", ""},
        {"lpt3", "/dev/null"}, {"LPT4", "LPT4"},     {std::string("A\0B", 3), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos);
        EXPECT_EQ(platform::host_path(c.dos), c.host);
    }
    // An unset printer does not exist for the file services.
    EXPECT_EQ(platform::dos_open("LPT2", platform::DOS_OPEN_WRITE).error,
              platform::DOS_FILE_NOT_FOUND);
    // A printer's plain file is made by the first line printed.
    auto made = platform::dos_open("LPT1", platform::DOS_OPEN_WRITE);
    ASSERT_TRUE(made.ok());
    ASSERT_TRUE(platform::dos_write(static_cast<int>(made.value), "page\r\n", 6).ok());
    platform::dos_close(static_cast<int>(made.value));
    std::ifstream in(printer);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "page\r\n");
}

TEST(DosDeviceNames, AnywhereAndWithAnyExtension) {
    struct Case {
        const char* dos;
        bool device, printer;
    };
    // The extension and the directory do not count, so C:lpt2.dat is the printer LPT2. NUL as a
    // directory in the middle of a path is no device, and neither is the longer name NULL.
    const Case cases[] = {
        {"NUL", true, false},          {"nul.txt", true, false},
        {"C:\\PCB\\NUL", true, false}, {"./bbs/Nul", true, false},
        {"PRN", true, true},           {"C:lpt2.dat", true, true},
        {"LPT3", true, true},          {"LPT4", false, false},
        {"NULL", false, false},        {"C:\\NUL\\USERS", false, false},
        {"PCBOARD.SYS", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos);
        EXPECT_EQ(platform::is_device_name(c.dos), c.device);
        EXPECT_EQ(platform::is_printer_device(c.dos), c.printer);
    }
}

TEST_F(DosNames, HostPathsAreNeverCut) {
    std::string deep = root.string();
    // Twenty levels of 27 characters add 540 to the root's length.
    for (int i = 0; i < 20; ++i) deep += "/directory_with_a_long_name";
    fs::create_directories(deep);
    std::string dos = deep + "\\FILE.TXT";
    EXPECT_EQ(platform::host_path(dos), deep + "/FILE.TXT");
}

}  // namespace
