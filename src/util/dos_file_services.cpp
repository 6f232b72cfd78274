// SPDX-License-Identifier: MIT
#include "util/dos_file_services.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <new>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/write_place.h"
#include "platform/process/program_files.h"
#include "util/local_console.h"
#include "util/program_end.h"

namespace {

// Runs file work through the DOS services around one shared state, which holds the current file
// name, the last result, its error and the position. A call that takes a name trims and stores it
// first, because a failure report quotes the stored name; an operation on a handle therefore
// reports under whichever name was prepared last. The opening calls, file_read and file_write hand
// their outcome to reported, which fills the state. Saved texts keep a byte count of their own,
// and the line reader works from its caller's buffer; neither touches the file state.
constexpr int OPEN_ATTEMPTS = 5;
constexpr std::int32_t APPEND_BLOCK = 128;
// Below this size the block of the last byte is found on 24 bits, as the door always did;
// beyond it that cut would point into the middle of the file and appended text would
// overwrite what is there, so the whole size is used instead.
constexpr std::int64_t APPEND_RANGE = std::int64_t{1} << 24;

std::string decimal(std::int64_t value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // cannot run out of room. to_chars writes no NUL, hence the string is built from the two
    // pointers.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
}

// What DOS is given: the prepared name up to its first NUL byte.
std::string_view service_name(const Text<64>& name) {
    std::string_view view = name.view();
    // Without a NUL, find gives npos and substr takes the whole name. The view points into the
    // caller's Text, which must outlive it.
    return view.substr(0, view.find('\0'));
}

// Keeps a successful service's value, or reports its failure.
bool reported(const platform::DosResult& r) {
    FileServiceState& state = file_service_state();
    // Success leaves the error field alone, so it may still hold an older failure; it describes
    // the last service only when result is -1.
    if (r.ok()) {
        state.result = static_cast<int>(r.value);
        return true;
    }
    report_dos_error(r.error);
    return false;
}

struct SavedTextHeap {
    std::size_t used = 0;
    std::size_t limit = 0;
};

SavedTextHeap& saved_text_heap() {
    static SavedTextHeap heap;
    return heap;
}

void release_block(std::uint8_t* block) {
    SavedTextHeap& heap = saved_text_heap();
    std::size_t bytes = std::size_t{block[0]} + 2;
    // The size comes from the block's own length byte. Should that byte have been overwritten, the
    // count stops at 0 instead of wrapping round to a huge value.
    heap.used = heap.used >= bytes ? heap.used - bytes : 0;
    delete[] block;
}

}  // namespace

FileServiceState& file_service_state() {
    static FileServiceState state;
    return state;
}

void reset_file_services() {
    // The byte count and limit of the saved texts are kept apart and survive this reset.
    file_service_state() = FileServiceState{};
}

const Text<64>& prepare_file_name(std::string_view name) {
    // Worked on as a copy, because the name passed in may be a view of the stored name itself, as
    // when file_open calls file_exists.
    Text<64> prepared(name);
    // The cast matters where char is signed: a character of code 128 or more would compare as
    // negative and be trimmed as if it were a blank.
    while (!prepared.empty() && static_cast<std::uint8_t>(prepared.back()) <= 32) {
        prepared.pop_back();
    }
    if (prepared.empty()) prepared = "Nul";
    FileServiceState& state = file_service_state();
    state.file_name = prepared;
    return state.file_name;
}

std::string_view current_file_name() {
    // The view points into the shared state, so it does not outlast the next call that prepares a
    // name.
    return file_service_state().file_name.view();
}

std::string dos_error_text(int code) {
    struct ErrorText {
        int code;
        std::string_view text;
    };
    static constexpr ErrorText TEXTS[] = {
        {2, "file not found"},
        {3, "dir not found"},
        {4, "too many open files"},
        {5, "access denied"},
    };
    for (const ErrorText& t : TEXTS) {
        if (t.code == code) return std::string(t.text);
    }
    // A code without a text is shown as its number: 32 gives "32".
    return decimal(code);
}

bool dos_refused_place(int code) {
    // Access denied alone does not tell the two cases apart; it counts as a refused place only
    // when a refusal text is there to explain it.
    return code == platform::DOS_ACCESS_DENIED && !platform::write_refusal().empty();
}

std::string dos_failure_text(int code) {
    // Refused by the rules for files that are written: what lies there is what to mend.
    if (dos_refused_place(code)) return "refused: " + platform::write_refusal();
    std::string text = dos_error_text(code);
    if (code == platform::DOS_ACCESS_DENIED) text += " to user " + platform::own_user_name();
    return text;
}

void report_dos_error(int code) {
    FileServiceState& state = file_service_state();
    state.result = -1;
    state.error = code;
    console_write_line(" DOS error [" + dos_error_text(code) + "] on file [" + state.file_name +
                       "] ");
}

// A missing file is settled before the attempts and sets the state without a console line. A
// failing open is tried up to OPEN_ATTEMPTS times, and each failure writes its own line.
int file_open(std::string_view name, int mode) {
    const Text<64>& prepared = prepare_file_name(name);
    FileServiceState& state = file_service_state();
    if (!file_exists(prepared.view())) {
        state.result = -1;
        state.error = platform::DOS_FILE_NOT_FOUND;
        return -1;
    }
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        if (reported(platform::dos_open(service_name(state.file_name), mode))) {
            return state.result;
        }
    }
    return -1;
}

namespace {
// A host path as the services take it, whole: trailing characters of code 32 or less removed,
// "Nul" when nothing remains. The current file name (quoted by reports) is its first 64.
std::string whole_path(std::string_view path) {
    prepare_file_name(path);
    while (!path.empty() && static_cast<std::uint8_t>(path.back()) <= 32) path.remove_suffix(1);
    return path.empty() ? std::string("Nul") : std::string(path);
}
}  // namespace

// The test also replaces the current file name, through whole_path.
bool path_exists(std::string_view path) {
    return !platform::dos_find_first(whole_path(path)).empty();
}

int file_open_path(std::string_view path, int mode) {
    const std::string whole = whole_path(path);
    FileServiceState& state = file_service_state();
    if (platform::dos_find_first(whole).empty()) {
        state.result = -1;
        state.error = platform::DOS_FILE_NOT_FOUND;
        return -1;
    }
    // DOS gets the whole path here; the stored name, cut to 64 characters, serves the reports.
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        if (reported(platform::dos_open(whole, mode))) return state.result;
    }
    return -1;
}

int file_create(std::string_view name) {
    prepare_file_name(name);
    FileServiceState& state = file_service_state();
    if (reported(platform::dos_create(service_name(state.file_name)))) return state.result;
    return -1;
}

int file_read(int handle, void* buffer, std::uint16_t count) {
    if (reported(platform::dos_read(handle, buffer, count))) return file_service_state().result;
    return -1;
}

void file_write(int handle, const void* buffer, std::uint16_t count) {
    reported(platform::dos_write(handle, buffer, count));
}

void file_write(int handle, std::string_view bytes) {
    // Longer texts go in pieces of what one service moves.
    do {
        // A text of 70000 bytes goes out as 65535 and then 4465. An empty text still makes one
        // call, with a count of 0.
        std::size_t n = std::min<std::size_t>(bytes.size(), 0xFFFF);
        file_write(handle, bytes.data(), static_cast<std::uint16_t>(n));
        bytes.remove_prefix(n);
    } while (!bytes.empty());
}

// After success both result and position hold the new place; after a failure both are -1.
void file_seek(int handle, std::int32_t offset, int method) {
    platform::DosResult r = platform::dos_seek(handle, offset, method);
    FileServiceState& state = file_service_state();
    if (reported(r)) {
        state.position = static_cast<std::int32_t>(r.value);
    } else {
        state.position = -1;
    }
}

void file_seek_record(int handle, std::uint16_t record, std::uint16_t size, int method) {
    // Both factors are widened first: the largest product, 65535 * 65535 = 4294836225, fits 32
    // unsigned bits but would overflow an int.
    std::uint32_t offset = std::uint32_t{record} * std::uint32_t{size};
    platform::DosResult r = platform::dos_seek(handle, offset, method);
    FileServiceState& state = file_service_state();
    state.position = reported(r) ? static_cast<std::int32_t>(r.value) : -1;
}

std::int32_t file_position() {
    return file_service_state().position;
}

bool file_has_position(int handle) {
    // Moving by 0 from the current place changes nothing, yet tells whether the handle can seek.
    // It bypasses reported, so a failure is an answer here, not a console line.
    return platform::dos_seek(handle, 0, platform::DOS_SEEK_CURRENT).ok();
}

void file_seek_append(int handle) {
    platform::DosResult end = platform::dos_seek(handle, 0, platform::DOS_SEEK_END);
    if (!reported(end)) return;
    file_service_state().position = static_cast<std::int32_t>(end.value);
    std::int64_t size = end.value;
    if (size == 0) return;
    // Counting from the last byte keeps a full final block in view: for size 256 it gives block
    // 128, where 256 itself would give block 256 and nothing to read.
    std::int64_t last = size - 1;
    if (size <= APPEND_RANGE) last &= 0xFFFFFF;
    std::int64_t block = last - last % APPEND_BLOCK;
    platform::DosResult at = platform::dos_seek(handle, block, platform::DOS_SEEK_START);
    if (!reported(at)) return;
    std::array<std::uint8_t, APPEND_BLOCK> bytes{};
    int n = file_read(handle, bytes.data(), APPEND_BLOCK);
    if (n < 0) n = 0;
    auto ctrl_z = std::find(bytes.begin(), bytes.begin() + n, std::uint8_t{26});
    // With size 300 the block starts at 256 and 44 bytes are read. A Ctrl-Z at index 10 gives 266,
    // so appended text overwrites the old end mark; with none, find stops at index 44 and the
    // target is 300, the end of the file.
    std::int64_t target = block + (ctrl_z - bytes.begin());
    platform::DosResult placed = platform::dos_seek(handle, target, platform::DOS_SEEK_START);
    file_service_state().position = reported(placed) ? static_cast<std::int32_t>(placed.value) : -1;
}

void file_close(int handle) {
    platform::dos_close(handle);
}

void file_delete(std::string_view name) {
    const Text<64>& prepared = prepare_file_name(name);
    // The outcome is dropped: result and error stay as they were, and only the current name
    // changes.
    platform::dos_delete(service_name(prepared));
}

bool file_exists(std::string_view name) {
    const Text<64>& prepared = prepare_file_name(name);
    return !platform::dos_find_first(service_name(prepared)).empty();
}

bool file_rename(std::string_view from, std::string_view to) {
    // Copied before prepare_file_name replaces the current name, which the target may be a view
    // of. It is trimmed here, apart, so that the current name becomes the old one.
    Text<64> target(to);
    while (!target.empty() && static_cast<std::uint8_t>(target.back()) <= 32) target.pop_back();
    const Text<64>& prepared = prepare_file_name(from);
    return platform::dos_rename(service_name(prepared), service_name(target)).ok();
}

// Saved texts.

SavedText::SavedText(SavedText&& other) noexcept : block(other.block) {
    // Ownership moves with the pointer; left set, both destructors would release the same block.
    other.block = nullptr;
}

SavedText& SavedText::operator=(SavedText&& other) noexcept {
    // Moving a holder onto itself would otherwise release the very block it is to keep.
    if (this != &other) {
        if (block) release_block(block);
        block = other.block;
        other.block = nullptr;
    }
    return *this;
}

SavedText::~SavedText() {
    // The guard byte is checked in freestr, not here: an exception leaving a destructor would end
    // the program.
    if (block) release_block(block);
}

std::string_view SavedText::view() const {
    if (!block) return {};
    return {reinterpret_cast<const char*>(block + 1), block[0]};
}

void savestr(SavedText& holder, std::string_view text) {
    std::string copy(text.substr(0, 255));  // the text may live in the block released next
    // Released before the limit is checked, so that the old text's bytes count as free. If the
    // save then throws, the holder is left empty.
    freestr(holder);
    SavedTextHeap& heap = saved_text_heap();
    std::size_t bytes = copy.size() + 2;
    if (heap.limit != 0) {
        std::size_t free = heap.limit > heap.used ? heap.limit - heap.used : 0;
        // The line appears before space has really run out: with limit 1000 and 900 used, a text
        // of 50 finds 100 free, less than 150, so it is written, yet the 52 bytes needed still
        // fit.
        if (free < copy.size() + 100) console_write_line("out of heap, savestr: [" + copy + "]");
        if (free < bytes) throw RuntimeError{RUNTIME_HEAP_OVERFLOW};
    }
    // The nothrow form gives null on failure, so that real exhaustion ends in the same
    // RuntimeError as the limit.
    auto* block = new (std::nothrow) std::uint8_t[bytes];
    if (!block) throw RuntimeError{RUNTIME_HEAP_OVERFLOW};
    block[0] = static_cast<std::uint8_t>(copy.size());
    std::copy(copy.begin(), copy.end(), block + 1);
    // The length stands at both ends of the block: "abc" is stored as 3, a, b, c, 3. freestr
    // compares the two to notice a write past the text.
    block[bytes - 1] = block[0];
    heap.used += bytes;
    holder.block = block;
}

void freestr(SavedText& holder) {
    if (!holder.block) return;
    std::uint8_t length = holder.block[0];
    if (holder.block[length + 1] != length) throw RuntimeError{RUNTIME_GUARD_BROKEN};
    release_block(holder.block);
    holder.block = nullptr;
}

void appendstr(SavedText& holder, std::string_view text) {
    // Joined in a copy, since savestr releases the holder's block. With 200 characters held and
    // 300 given, 128 are added and the result is cut to 255, the most a length byte can count.
    std::string joined(holder.view());
    joined += text.substr(0, 128);
    savestr(holder, std::string_view(joined).substr(0, 255));
}

std::size_t saved_text_heap_used() {
    return saved_text_heap().used;
}

void set_saved_text_heap_limit(std::size_t bytes) {
    // Applies from the next savestr on, blocks already held being kept; 0 lifts the limit.
    saved_text_heap().limit = bytes;
}

// DOS memory blocks.

void dos_getmem(std::uint8_t*& holder, std::uint16_t bytes) {
    std::uint8_t* block = platform::dos_allocate(dos_paragraphs(bytes));
    // The holder is assigned only after success, so on failure it keeps its former value.
    if (!block) {
        console_report_line("dos_getmem: can't allocate " + decimal(bytes) + " bytes.");
        throw ProgramEnd{99};
    }
    holder = block;
}

void dos_freemem(std::uint8_t*& holder) {
    if (!platform::dos_release(holder)) {
        console_report_line("dos_freemem: dispose failure");
        throw ProgramEnd{99};
    }
    holder = nullptr;
}

// The line reader.

void read_text_line(BufferedInput& file, Text<255>& line) {
    // Gathered outside the file's buffer, because a line may run across several refills; n counts
    // what is stored so far.
    std::array<char, 255> stored;
    std::size_t n = 0;
    while (true) {
        if (file.position >= file.valid) {
            platform::DosResult r = platform::dos_read(file.handle, file.buffer, file.size);
            // A failed read counts as the end of the file, without a report.
            file.valid = r.ok() ? static_cast<std::uint16_t>(r.value) : 0;
            file.position = 0;
            if (file.valid == 0) break;  // the end of the file
        }
        // The buffer is scanned in runs: up to the line's LF or Ctrl-Z, CRs left out.
        const std::uint8_t* base = file.buffer + file.position;
        std::size_t avail = file.valid - file.position;
        auto* lf = static_cast<const std::uint8_t*>(std::memchr(base, 10, avail));
        std::size_t span = lf ? static_cast<std::size_t>(lf - base) : avail;
        // Searched only up to the LF: a Ctrl-Z behind it belongs to a later line.
        auto* ctrl_z = static_cast<const std::uint8_t*>(std::memchr(base, 26, span));
        if (ctrl_z) span = static_cast<std::size_t>(ctrl_z - base);
        std::size_t i = 0;
        // For "AB", CR, "CD", LF the span is 5: the first run copies AB and i skips to 3, the
        // second copies CD, and n ends at 4.
        while (i < span) {
            auto* cr = static_cast<const std::uint8_t*>(std::memchr(base + i, 13, span - i));
            std::size_t run_end = cr ? static_cast<std::size_t>(cr - base) : span;
            std::size_t run = run_end - i;
            std::size_t room = stored.size() - n;
            // Exactly 255 characters before an LF still fit and end normally. Of 300, the first
            // 255 are returned, the next is dropped and 44 begin the following line. As run
            // exceeds room, the dropped character lies inside the buffer and position cannot pass
            // valid.
            if (run > room) {
                // A full line ends at the next character, which is dropped.
                std::memcpy(stored.data() + n, base + i, room);
                file.position = static_cast<std::uint16_t>(file.position + i + room + 1);
                line.assign({stored.data(), stored.size()});
                return;
            }
            std::memcpy(stored.data() + n, base + i, run);
            n += run;
            i = cr ? run_end + 1 : run_end;
        }
        // Now at the LF or Ctrl-Z or, with neither, at the end of the valid bytes, where the next
        // pass refills the buffer and continues the same line.
        file.position = static_cast<std::uint16_t>(file.position + span);
        if (ctrl_z) {
            ++file.position;  // consumed: the line and the file end here
            break;
        }
        if (lf) {
            ++file.position;
            line.assign({stored.data(), n});
            return;
        }
    }
    // An empty line ended by LF has already returned as empty text, so a lone Ctrl-Z character
    // tells the caller that the input is over. A last line without LF is returned as text.
    if (n == 0) {
        line = "\x1A";
    } else {
        line.assign({stored.data(), n});
    }
}
