// SPDX-License-Identifier: MIT
#include "support/full_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

// The test process's own mount namespace, made once: mounts in it go nowhere else.
bool private_mounts() {
    // The static runs the steps once and remembers a failure too. Marking the mounts private is
    // needed because a new namespace may still share mount events with the old one.
    static const bool made = [] {
        if (::geteuid() != 0) return false;
        if (::unshare(CLONE_NEWNS) != 0) return false;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return made;
}

// Writes to `path` until the disk under it has no byte left.
void fill_with(const std::string& path) {
    int filler = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char> block(4096, 'x');
    for (int i = 0; i < 100000 && filler >= 0; ++i) {
        if (::write(filler, block.data(), block.size()) <= 0) break;
    }
    for (int i = 0; i < 4096 && filler >= 0; ++i) {
        if (::write(filler, block.data(), 1) <= 0) break;
    }
    if (filler >= 0) ::close(filler);
}

}  // namespace

FullDiskFile::FullDiskFile(const std::string& path) : path_(path) {
    if (!private_mounts()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "zv-full-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    disk_ = pattern;
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=64k") != 0) return;
    const std::string file = disk_ + "/file";
    ::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0666));
    // Every block taken by a filler, so that the file itself cannot grow by one byte.
    fill_with(disk_ + "/filler");
    ::close(::open(path_.c_str(), O_WRONLY | O_CREAT, 0666));
    made_ = ::mount(file.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

FullDiskFile::~FullDiskFile() {
    // The bind mount goes first, then the disk beneath it.
    if (made_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!disk_.empty()) {
        ::umount2(disk_.c_str(), MNT_DETACH);
        ::rmdir(disk_.c_str());
    }
}

SmallDiskDirectory::SmallDiskDirectory(const std::string& directory) : directory_(directory) {
    if (!private_mounts()) return;
    made_ = ::mount("tmpfs", directory_.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
}

SmallDiskDirectory::~SmallDiskDirectory() {
    if (made_) ::umount2(directory_.c_str(), MNT_DETACH);
}

void SmallDiskDirectory::fill() const {
    fill_with(directory_ + "/.filler");
}
