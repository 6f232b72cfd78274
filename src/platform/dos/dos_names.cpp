// SPDX-License-Identifier: MIT
#include "platform/dos/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace platform {
namespace {

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool same_without_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

std::string environment_value(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The device a DOS name stands for, whatever its directory and extension: NUL.TXT is NUL too.
// Returns false when the name is no device; sets path ("" for a device that is not there).
bool device_path(std::string_view name, std::string& path, bool* printer = nullptr) {
    std::size_t slash = name.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (last.size() >= 2 && last[1] == ':') last.remove_prefix(2);
    std::string_view base = last.substr(0, last.find('.'));
    struct Device {
        std::string_view name;
        const char* variable;
    };
    static constexpr Device DEVICES[] = {
        {"NUL", nullptr},    {"PRN", "JAMLPT1"},  {"LPT1", "JAMLPT1"},
        {"LPT2", "JAMLPT2"}, {"LPT3", "JAMLPT3"},
    };
    for (const Device& device : DEVICES) {
        if (!same_without_case(base, device.name)) continue;
        path = device.variable ? environment_value(device.variable) : std::string("/dev/null");
        if (printer) *printer = device.variable != nullptr;
        return true;
    }
    return false;
}

// The entry of directory dir whose name equals component without regard to case; the first
// in byte order when several do. Empty when there is none.
std::string find_without_case(const std::string& dir, std::string_view component) {
    DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!stream) return {};
    std::string best;
    while (dirent* entry = ::readdir(stream)) {
        std::string_view name(entry->d_name);
        if (!same_without_case(name, component)) continue;
        if (best.empty() || name < best) best = std::string(name);
    }
    ::closedir(stream);
    return best;
}

std::string with_slashes(std::string_view dos_name) {
    std::string name(dos_name);
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

}  // namespace

bool is_printer_device(std::string_view dos_name) {
    std::string path;
    bool printer = false;
    return device_path(with_slashes(dos_name), path, &printer) && printer;
}

bool is_device_name(std::string_view dos_name) {
    std::string path;
    return device_path(with_slashes(dos_name), path);
}

std::string host_path(std::string_view dos_name) {
    if (dos_name.find('\0') != std::string_view::npos) return {};
    std::string name(dos_name);
    for (char& c : name) {
        if (c == '\\') c = '/';
    }

    std::string device;
    if (device_path(name, device)) return device;

    // The host part is taken as it stands; only the DOS part below it is looked up.
    std::string path;
    std::string_view rest = name;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        std::string drive = environment_value(std::string("JAMDRIVE_") + ascii_upper(rest[0]));
        rest.remove_prefix(2);
        if (!drive.empty()) {
            path = drive;
            if (path.back() != '/') path += '/';
            while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        }
    }
    if (!rest.empty() && rest.front() == '/') {
        path += '/';
        rest.remove_prefix(1);
    }
    bool trailing_slash = !rest.empty() && rest.back() == '/';

    // Each component that does not exist as spelled is looked up without regard to case; once
    // a directory is missing, the rest is kept as spelled.
    bool resolving = true;
    bool first = true;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (component.empty()) continue;
        std::string dir = path;
        if (!first && !path.empty() && path.back() != '/') path += '/';
        std::string candidate = path + std::string(component);
        if (resolving && component != "." && component != ".." && !exists(candidate)) {
            std::string found = find_without_case(dir, component);
            if (found.empty()) {
                resolving = false;
            } else {
                candidate = path + found;
            }
        }
        path = candidate;
        first = false;
    }
    if (trailing_slash && !path.empty() && path.back() != '/') path += '/';
    return path;
}

}  // namespace platform
