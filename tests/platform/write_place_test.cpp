// SPDX-License-Identifier: MIT
// The rule of every file the door and the tools write: a symbolic link is followed only when it
// belongs to the writer's own user or to root; what lies at the name must be a regular file.
// Links of other users are planted by a child that takes that user's number, so the other
// user's half runs where the tests run as root; the writer's half runs as root and again as
// an ordinary user (a child that drops to uid 65534).
#include "platform/dos/write_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/file_replace.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using other_user::as_user;

constexpr uid_t NOBODY = 65534;
constexpr uid_t STRANGER = 65533;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void plant_link(uid_t owner, const std::string& target, const std::string& link) {
    ASSERT_TRUE(as_user(owner, [&] {
        if (::symlink(target.c_str(), link.c_str()) == 0) return true;
        std::perror(link.c_str());
        return false;
    })) << link;
}

// The writers, each putting "new" into the file at a host path: 0 or the errno / DOS error.
struct Writer {
    const char* name;
    std::function<int(const std::string&)> write;
};

int through_dos(platform::DosResult r) {
    if (!r.ok()) return r.error;
    const platform::DosResult written = platform::dos_write(static_cast<int>(r.value), "new", 3);
    platform::dos_close(static_cast<int>(r.value));
    return written.error;
}

const Writer WRITERS[] = {
    {"create", [](const std::string& p) { return through_dos(platform::dos_create(p)); }},
    {"open for writing",
     [](const std::string& p) { return through_dos(platform::dos_open(p, 1)); }},
    {"open for reading and writing",
     [](const std::string& p) { return through_dos(platform::dos_open(p, 2)); }},
    {"replace whole", [](const std::string& p) { return platform::replace_file_whole(p, "new"); }},
    {"locked replacement",
     [](const std::string& p) {
         platform::FileReplacement r;
         if (!platform::begin_locked_file_replacement(p, ".tmp", -1, r)) return errno;
         if (::write(r.fd, "new", 3) != 3) return EIO;
         return platform::commit_file_replacement(r) ? 0 : errno;
     }},
};

// One writer against the links of three owners, run as `writer`: its own and root's links are
// followed (the file behind them gets the bytes), another user's is refused and its file
// stays as it was; so is a directory on the way that is another user's link.
bool links_hold_for(uid_t writer, uid_t other) {
    bool all = true;
    for (const Writer& w : WRITERS) {
        TempDir area("zv-links");
        ::chmod(area.path().c_str(), 0777);
        fs::create_directory(area.file("real"));
        ::chmod(area.file("real").c_str(), 0777);
        struct Link {
            uid_t owner;
            bool followed;
        };
        int n = 0;
        for (const Link& l : {Link{writer, true}, Link{0, true}, Link{other, false}}) {
            const std::string id = std::to_string(++n);
            const std::string target = area.file("real/t" + id);
            std::ofstream(target) << "old";
            ::chmod(target.c_str(), 0666);
            const std::string link = area.file("blt" + id);
            plant_link(l.owner, target, link);
            // Through a directory link of that owner too.
            const std::string dir_link = area.file("d" + id);
            plant_link(l.owner, area.file("real"), dir_link);
            const std::string inner = area.file("real/i" + id);
            std::ofstream(inner) << "old";
            ::chmod(inner.c_str(), 0666);
            bool ok = as_user(writer, [&] {
                int direct = w.write(link);
                int via_dir = w.write(dir_link + "/i" + id);
                if (l.followed) return direct == 0 && via_dir == 0;
                return direct != 0 && via_dir != 0;
            });
            const std::string want = l.followed ? "new" : "old";
            if (!ok || contents(target) != want || contents(inner) != want ||
                !fs::is_symlink(link)) {
                ADD_FAILURE() << w.name << " as uid " << writer << ", link of uid " << l.owner;
                all = false;
            }
        }
    }
    return all;
}

TEST(WritePlace, LinksAreFollowedOnlyWhenTheyAreTheWritersOwnOrRoots) {
    if (::geteuid() != 0) {
        // Without root no other user's link can be planted: the own links still work.
        TempDir area("zv-links");
        std::ofstream(area.file("real")) << "old";
        fs::create_symlink(area.file("real"), area.file("blt99"));
        for (const Writer& w : WRITERS) EXPECT_EQ(w.write(area.file("blt99")), 0) << w.name;
        EXPECT_EQ(contents(area.file("real")), "new");
        GTEST_SKIP() << "other users' links need root to plant";
    }
    EXPECT_TRUE(links_hold_for(0, NOBODY));
    EXPECT_TRUE(links_hold_for(NOBODY, STRANGER));
}

// A FIFO, socket or device where a written file should be is refused at once (never waited
// on), naming nothing but what is there; a directory is no file either.
TEST(WritePlace, OnlyRegularFilesAreWritten) {
    TempDir area("zv-kinds");
    ASSERT_EQ(::mkfifo(area.file("fifo").c_str(), 0666), 0);
    fs::create_symlink("/dev/null", area.file("device"));
    fs::create_directory(area.file("dir"));
    const std::pair<const char*, const char*> kinds[] = {
        {"fifo", "a FIFO"}, {"device", "a device"}, {"dir", "a directory"}};
    for (const Writer& w : WRITERS) {
        for (const auto& [name, what] : kinds) {
            int result = w.write(area.file(name));
            EXPECT_NE(result, 0) << w.name << " " << name;
            EXPECT_EQ(platform::write_refusal(), what) << w.name << " " << name;
        }
    }
    EXPECT_TRUE(fs::is_fifo(area.file("fifo")));
    EXPECT_TRUE(fs::is_directory(area.file("dir")));
    // The DOS device NUL is still a device to write to.
    EXPECT_EQ(through_dos(platform::dos_create("NUL")), 0);
}

// A second name of another user's file is not written through (nor emptied by a create
// first), by root or by an ordinary user; the whole-file writers put a new file in its place
// and leave his file as it was.
TEST(WritePlace, AHardLinkToAnotherUsersFileIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
    for (uid_t writer : {uid_t{0}, STRANGER}) {
        for (const Writer& w : WRITERS) {
            TempDir area("zv-hard");
            ::chmod(area.path().c_str(), 0777);
            const std::string theirs = area.file("theirs");
            std::ofstream(theirs) << "old";
            ASSERT_EQ(::chown(theirs.c_str(), NOBODY, NOBODY), 0);
            ::chmod(theirs.c_str(), 0666);
            ASSERT_EQ(::link(theirs.c_str(), area.file("blt99").c_str()), 0);
            const bool in_place = std::string(w.name).find("replace") == std::string::npos;
            EXPECT_TRUE(as_user(writer,
                                [&] {
                                    const int result = w.write(area.file("blt99"));
                                    if (!in_place) return result == 0;
                                    return result != 0 &&
                                           platform::write_refusal() ==
                                               "a hard link to a file of user nobody";
                                }))
                << w.name << " as uid " << writer;
            EXPECT_EQ(contents(theirs), "old") << w.name << " as uid " << writer;
        }
    }
}

}  // namespace
