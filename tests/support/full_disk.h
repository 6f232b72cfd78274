// SPDX-License-Identifier: MIT
// A file on a disk with no room left: a tiny file system (tmpfs) filled to the last byte and
// bound over the file's name, in a mount namespace of the test process's own, so that nothing
// outside the tests sees it. Only root may mount one; for anyone else it is not made.
#pragma once

#include <string>

class FullDiskFile {
  public:
    // Makes `path` (a new or an existing file) a file on a full disk.
    explicit FullDiskFile(const std::string& path);
    ~FullDiskFile();
    FullDiskFile(const FullDiskFile&) = delete;
    FullDiskFile& operator=(const FullDiskFile&) = delete;

    // False where the test may not mount (not root): the test skips what needs it.
    bool made() const { return made_; }

  private:
    std::string path_;
    std::string disk_;
    bool made_ = false;
};

// A directory that is a file system of its own, small (tmpfs), in the same private mount
// namespace: a door directory whose disk the test fills once the files are laid out. Only root
// may mount one; for anyone else it is not made.
class SmallDiskDirectory {
  public:
    explicit SmallDiskDirectory(const std::string& directory);
    ~SmallDiskDirectory();
    SmallDiskDirectory(const SmallDiskDirectory&) = delete;
    SmallDiskDirectory& operator=(const SmallDiskDirectory&) = delete;

    bool made() const { return made_; }
    // Takes every block that is left with a filler file, so that no file there can grow.
    void fill() const;

  private:
    std::string directory_;
    bool made_ = false;
};
