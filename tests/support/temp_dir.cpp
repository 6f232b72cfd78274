// SPDX-License-Identifier: MIT
#include "support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// Gives a test a directory of its own, file access by names relative to it, and a scoped change of
// the current directory. mkdtemp makes the directory and writes its final name into pattern, which
// becomes path_, the base that file() puts before each name. Setting up throws when it fails,
// while both destructors pass error codes so that they do not throw.
TempDir::TempDir(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("fixture: no temporary directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // The walk goes down into a directory only at the increment, after the body has given its
    // permissions back.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Changing permissions follows a link, which could reach a file outside this directory.
        if (!it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed as well, so this one check covers both.
    if (!out) throw std::runtime_error("fixture: cannot write " + file(name));
}

void TempDir::write_bytes(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    write(name, std::string(bytes.begin(), bytes.end()));
}

// A missing file reads as an empty string, just as an empty one does.
std::string TempDir::read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::uint8_t> TempDir::read_bytes(std::string_view name) const {
    std::string s = read(name);
    return {s.begin(), s.end()};
}

bool TempDir::exists(std::string_view name) const {
    return fs::exists(file(name));
}

// before_ is taken before the change. The current directory belongs to the whole process, so
// nested objects must go away in reverse order.
InDirectory::InDirectory(const std::string& dir) : before_(fs::current_path()) {
    fs::current_path(dir);
}

InDirectory::~InDirectory() {
    std::error_code ignored;
    fs::current_path(before_, ignored);
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    if (!fs::exists(folder, ignored)) return names;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}
