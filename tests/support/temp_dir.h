// SPDX-License-Identifier: MIT
// A fresh directory of the test's own under the system's temporary directory, removed with
// everything in it (permissions a test took away are given back first) when it goes away.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "zv");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const;

    void write(std::string_view name, std::string_view bytes) const;
    void write_bytes(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
    std::string read(std::string_view name) const;
    std::vector<std::uint8_t> read_bytes(std::string_view name) const;
    bool exists(std::string_view name) const;

  private:
    std::string path_;
};

// The names of what a folder holds, sorted; none when it is missing.
std::vector<std::string> names_in(const std::string& folder);

// The current directory is `dir` while this lives (the door writes $door.err and its debug file
// there), and what it was before afterwards.
class InDirectory {
  public:
    explicit InDirectory(const std::string& dir);
    ~InDirectory();
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

  private:
    std::filesystem::path before_;
};
