// SPDX-License-Identifier: MIT
#include "game/player_stats_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "door/door_log.h"
#include "door/door_open_close.h"
#include "game/game_records.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/carrier_watch.h"
#include "io/serial_port.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/record_lock.h"
#include "platform/process/host_process.h"
#include "session/door_session.h"
#include "util/date_time.h"
#include "util/dos_file_services.h"
#include "util/program_end.h"

namespace {

using platform::DosResult;
using platform::LockKind;

constexpr std::size_t RECORDS_PER_READ = 1024;
// Opens of a file that the maintenance tools keep replacing under us before we use the last.
constexpr int REOPEN_ATTEMPTS = 100;
// Another node holds the lock for a few milliseconds; one that holds it this long is stopped
// or hung, and the visit gives up rather than freeze with it.
constexpr std::int64_t LOCK_WAIT_LIMIT_MS = 15000;
// The pauses between tries for a held lock: short at first, at most this long.
constexpr std::int32_t LOCK_RETRY_MAX_MS = 50;

[[noreturn]] void fail(const DosResult& r) {
    throw RuntimeError{r.error, 0, 0, std::string(STATS_FILE)};
}

// The statistics file open for this operation: closed (and so unlocked) when it goes away.
class StatsHandle {
  public:
    StatsHandle() = default;
    StatsHandle(const StatsHandle&) = delete;
    StatsHandle& operator=(const StatsHandle&) = delete;
    ~StatsHandle() { close(); }

    void close() {
        if (fd_ >= 0) platform::dos_close(fd_);
        fd_ = -1;
    }
    void adopt(int fd) {
        close();
        fd_ = fd;
    }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// Makes the file with the one SYSOP record. It is written under a name of its own and then
// given the file's name, which fails when another node made the file first, so that a file
// another node has begun to fill is never emptied.
// The DOS error of the failure, or 0 (also when another node made the file first).
int create_stats_file() {
    // Named for this process, so that one a killed door left is known and removed.
    std::string temp = "zvnew" + std::to_string(platform::process_id()) + ".tmp";
    DosResult created = platform::dos_create(temp);
    if (!created.ok()) return created.error;
    PlayerStats first;
    first.set_name("SYSOP");
    DosResult written = platform::dos_write(static_cast<int>(created.value), first.bytes.data(),
                                            first.bytes.size());
    platform::dos_close(static_cast<int>(created.value));
    if (!written.ok()) {
        platform::dos_delete(temp);
        return written.error;
    }
    DosResult renamed = platform::dos_rename(temp, STATS_FILE);
    if (!renamed.ok()) platform::dos_delete(temp);
    return renamed.error;
}

// The lock held too long by another node: the operator finds it in $door.err; in a visit the
// caller is told and the visit ends with nothing written, and a program without a caller
// (doorleague) fails on the file as on any other it cannot use.
[[noreturn]] void give_up_waiting_for_lock() {
    note_in_error_file(std::string(STATS_FILE) + " stayed locked by another node for " +
                       std::to_string(LOCK_WAIT_LIMIT_MS / 1000) +
                       " seconds (a node stopped or hung?): given up, nothing written");
    if (!door_session().exit_hook_installed) {
        throw RuntimeError{platform::DOS_SHARING_VIOLATION, 0, 0, std::string(STATS_FILE)};
    }
    new_line();
    display_line(red() +
                 "The game's player file is in use on another node: please try again later");
    wait_for_enter();
    door_close(false);
}

// Waits for the lock while watching the caller's line: a caller who hangs up meanwhile ends
// the visit at once with nothing counted or stored. False when the file system offers no such
// lock (the file is then used unlocked, as one node alone would use it).
bool wait_for_lock(int fd, LockKind kind) {
    const std::int64_t deadline = platform::steady_ms() + LOCK_WAIT_LIMIT_MS;
    for (std::int32_t pause = 1;; pause = std::min(pause * 2, LOCK_RETRY_MAX_MS)) {
        const platform::LockTry tried = platform::try_lock_whole_file_once(fd, kind);
        if (tried != platform::LockTry::held) return tried == platform::LockTry::locked;
        check_carrier();
        if (!com_carrier()) door_close(false);
        if (platform::steady_ms() >= deadline) give_up_waiting_for_lock();
        delay_ms(pause);
    }
}

// Opens the file and locks it: read/write for an exclusive lock, read-only for a shared one
// (the standings only read). A file renamed over the name while the lock was awaited is let
// go and the new one opened. False when the file does not exist.
bool open_locked(StatsHandle& handle, LockKind kind) {
    const int access =
        kind == LockKind::exclusive ? platform::DOS_OPEN_READ_WRITE : platform::DOS_OPEN_READ;
    for (int attempt = 0;; ++attempt) {
        DosResult opened = platform::dos_open(STATS_FILE, access);
        if (!opened.ok()) {
            if (opened.error == platform::DOS_FILE_NOT_FOUND) return false;
            // Named, as every file the door cannot open: a link of another user, a FIFO, a
            // directory in its place.
            error_exit("Can't open: " + std::string(STATS_FILE) + " (" +
                       dos_failure_text(opened.error) + ")");
        }
        handle.adopt(static_cast<int>(opened.value));
        if (!wait_for_lock(handle.fd(), kind)) return true;
        if (platform::is_same_file(handle.fd(), platform::host_path(STATS_FILE))) return true;
        // A name replaced again and again (or one that is no file we can compare) is used as
        // opened rather than chased for ever.
        if (attempt + 1 == REOPEN_ATTEMPTS) return true;
        handle.close();
    }
}

// A name that can neither be opened nor made (a dangling symbolic link, a directory we may
// not write in) ends the door with the reason instead of being tried for ever.
void open_or_create_locked(StatsHandle& handle) {
    if (open_locked(handle, LockKind::exclusive)) return;
    int error = create_stats_file();
    if (open_locked(handle, LockKind::exclusive)) return;
    if (error == 0) error = platform::DOS_FILE_NOT_FOUND;
    error_exit("Can't open: " + std::string(STATS_FILE) + " (" + dos_failure_text(error) + ")");
}

std::int64_t file_size(int fd) {
    DosResult end = platform::dos_seek(fd, 0, platform::DOS_SEEK_END);
    if (!end.ok()) fail(end);
    return end.value;
}

void seek_to(int fd, std::int64_t offset) {
    DosResult r = platform::dos_seek(fd, offset, platform::DOS_SEEK_START);
    if (!r.ok()) fail(r);
}

// Reads up to max_bytes; the count read.
std::size_t read_some(int fd, std::uint8_t* buffer, std::size_t max_bytes) {
    std::size_t total = 0;
    while (total < max_bytes) {
        DosResult r = platform::dos_read(fd, buffer + total, max_bytes - total);
        if (!r.ok()) fail(r);
        if (r.value == 0) break;
        total += static_cast<std::size_t>(r.value);
    }
    return total;
}

// Writes the record whole or not at all: a write that extends the file and does not go down
// whole (a full disk) is cut back to the record's place, so that the file still ends in whole
// records, and then fails. Called under the exclusive lock.
void write_record_at(int fd, std::uint32_t record_number, const PlayerStats& record) {
    const std::int64_t at =
        std::int64_t{record_number} * static_cast<std::int64_t>(PLAYER_STATS_SIZE);
    const std::int64_t size_before = file_size(fd);
    seek_to(fd, at);
    DosResult r = platform::dos_write(fd, record.bytes.data(), record.bytes.size());
    if (r.ok() && r.value == static_cast<std::int64_t>(record.bytes.size())) return;
    if (r.ok()) r.error = platform::DOS_DISK_FULL;
    if (at + static_cast<std::int64_t>(PLAYER_STATS_SIZE) > size_before) {
        platform::dos_set_size(fd, std::min(at, size_before));
    }
    fail(r);
}

// A file that ends in part of a record (a record torn by an older door on a full disk) is read
// as its whole records; the operator is told once a visit, and the next new player's record
// goes in the tail's place.
void note_partial_tail(std::uint32_t whole_records, std::size_t tail_bytes) {
    bool& named = caller_stats().partial_tail_named;
    if (named) return;
    named = true;
    note_in_error_file(std::string(STATS_FILE) + " ends in " + std::to_string(tail_bytes) +
                       " bytes of a partial record after " + std::to_string(whole_records) +
                       " whole records: the whole records are read, the tail passed over");
}

// Reads the records from the start, handing each record's bytes in the read buffer with its
// position to visit until it returns false; nothing is copied or built per record. A short
// last record is passed over. The count of whole records read.
template <typename Visit>
std::uint32_t scan_records(int fd, Visit&& visit) {
    seek_to(fd, 0);
    static std::vector<std::uint8_t> buffer(RECORDS_PER_READ * PLAYER_STATS_SIZE);
    std::uint32_t position = 0;
    for (;;) {
        std::size_t got = read_some(fd, buffer.data(), buffer.size());
        std::size_t whole = got / PLAYER_STATS_SIZE;
        for (std::size_t i = 0; i < whole; ++i) {
            if (!visit(buffer.data() + i * PLAYER_STATS_SIZE, position)) return position;
            ++position;
        }
        if (got % PLAYER_STATS_SIZE != 0) note_partial_tail(position, got % PLAYER_STATS_SIZE);
        if (got < buffer.size()) return position;
    }
}

PlayerStats record_from(const std::uint8_t* bytes) {
    PlayerStats record;
    std::copy_n(bytes, PLAYER_STATS_SIZE, record.bytes.begin());
    return record;
}

// The record's name is the name: its length byte (as a reader clamps it) and its bytes,
// compared where they lie.
bool name_matches(const std::uint8_t* bytes, std::string_view name) {
    using namespace stats_layout;
    std::size_t length = std::min<std::size_t>(bytes[NAME_OFFSET], NAME_CAPACITY);
    return length == name.size() &&
           std::equal(name.begin(), name.end(), bytes + NAME_OFFSET + 1,
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Finds the caller's record; false (with the file's record count) when it is not there.
bool find_by_name(int fd, const Text<24>& name, PlayerStats& found, std::uint32_t& where) {
    bool matched = false;
    const std::string_view wanted = name.view();
    std::uint32_t count = scan_records(fd, [&](const std::uint8_t* bytes, std::uint32_t at) {
        if (!name_matches(bytes, wanted)) return true;
        found = record_from(bytes);
        where = at;
        matched = true;
        return false;
    });
    if (!matched) where = count;
    return matched;
}

PlayerStats new_player_record(const Text<24>& name) {
    PlayerStats record;
    record.bytes.fill(' ');
    record.set_name(name);
    record.set_games_played(0);
    record.set_games_won(0);
    record.set_last_date(date_text());
    record.set_plays_today(0);
    record.set_points(0);
    return record;
}

std::int32_t add_wrapping(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

Text<24> stats_name() {
    const auto& name = door_session().caller_name;
    return name.empty() ? Text<24>("SYSOP") : Text<24>(name);
}

void find_player_record() {
    CallerStats& caller = caller_stats();
    Text<24> name = stats_name();
    StatsHandle handle;
    open_or_create_locked(handle);
    PlayerStats record;
    std::uint32_t where = 0;
    if (!find_by_name(handle.fd(), name, record, where)) {
        // The new record goes at the true end, found under the lock.
        record = new_player_record(name);
        where = static_cast<std::uint32_t>(file_size(handle.fd()) /
                                           static_cast<std::int64_t>(PLAYER_STATS_SIZE));
        write_record_at(handle.fd(), where, record);
    }
    caller.record = record;
    caller.record_number = where;
}

namespace {

// The caller's record as it lies now, under the lock: at its place, or found again when the
// file was rewritten meanwhile (a purge renames a new file over it). False when it is gone;
// `where` is then the end of the file.
bool locate_caller_record(int fd, const Text<24>& name, PlayerStats& current,
                          std::uint32_t& where) {
    where = caller_stats().record_number;
    seek_to(fd, std::int64_t{where} * static_cast<std::int64_t>(PLAYER_STATS_SIZE));
    if (read_some(fd, current.bytes.data(), PLAYER_STATS_SIZE) == PLAYER_STATS_SIZE &&
        current.name() == name) {
        return true;
    }
    if (find_by_name(fd, name, current, where)) return true;
    where =
        static_cast<std::uint32_t>(file_size(fd) / static_cast<std::int64_t>(PLAYER_STATS_SIZE));
    return false;
}

// The caller's record with the file opened (made if need be) and locked for writing; the lock
// holds while this lives.
struct LockedCallerRecord {
    StatsHandle handle;
    PlayerStats current;
    std::uint32_t where = 0;
    bool present = false;  // as locate_caller_record tells
};

void lock_caller_record(LockedCallerRecord& locked, const Text<24>& name) {
    open_or_create_locked(locked.handle);
    locked.present = locate_caller_record(locked.handle.fd(), name, locked.current, locked.where);
}

// Writes the caller's record back at `where` and keeps it as the caller's.
void store_caller_record(const LockedCallerRecord& locked, const PlayerStats& record) {
    write_record_at(locked.handle.fd(), locked.where, record);
    CallerStats& caller = caller_stats();
    caller.record = record;
    caller.record_number = locked.where;
}

}  // namespace

namespace {

// The day's count as the record holds it: none once its date is another day.
std::int16_t plays_on(const PlayerStats& record, const Text<8>& day) {
    return record.last_date() == day ? record.plays_today() : std::int16_t{0};
}

}  // namespace

bool admit_daily_play(std::int16_t plays_per_day) {
    CallerStats& caller = caller_stats();
    // Judged on the record as it lies now, so that another node's play of the same player
    // counted meanwhile counts too. Nothing is written: only a game begun counts.
    LockedCallerRecord locked;
    lock_caller_record(locked, stats_name());
    const PlayerStats& record = locked.present ? locked.current : caller.record;
    return plays_on(record, date_text()) + 1 <= plays_per_day;
}

bool count_daily_play(std::int16_t plays_per_day) {
    const CallerStats& caller = caller_stats();
    Text<24> name = stats_name();
    LockedCallerRecord locked;
    lock_caller_record(locked, name);
    PlayerStats record = locked.present ? locked.current : caller.record;
    // The play belongs to the day it is counted on, and that date goes with the count. The
    // limit is judged again under the lock: another node of the same caller may have counted
    // his last play since this one was admitted.
    const Text<8> today = date_text();
    const std::int16_t plays = plays_on(record, today);
    if (plays + 1 > plays_per_day) return false;
    record.set_plays_today(static_cast<std::int16_t>(plays + 1));
    record.set_last_date(today);
    record.set_name(name);
    store_caller_record(locked, record);
    return true;
}

void update_player_record(std::uint16_t games_this_session, std::uint16_t wins_this_session,
                          std::int16_t session_points) {
    CallerStats& caller = caller_stats();
    Text<24> name = stats_name();
    LockedCallerRecord locked;
    lock_caller_record(locked, name);

    // The session's results go onto the record as it lies now, so that another node's
    // session of the same player in the meantime is kept; alone, that is the record as this
    // visit last wrote it. Its date and day's count are those the play was counted with (or
    // a later count of another node): a visit that ends after midnight charges nothing to
    // the new day.
    PlayerStats record = locked.present ? locked.current : caller.record;
    record.set_name(name);
    record.set_games_played(add_wrapping(record.games_played(), games_this_session));
    record.set_games_won(add_wrapping(record.games_won(), wins_this_session));
    record.set_points(add_wrapping(record.points(), session_points));
    store_caller_record(locked, record);
}

void read_stats_winners(const std::function<bool(const PlayerStats&)>& visit) {
    StatsHandle handle;
    if (!open_locked(handle, LockKind::shared)) {
        throw RuntimeError{platform::DOS_FILE_NOT_FOUND};
    }
    scan_records(handle.fd(), [&](const std::uint8_t* bytes, std::uint32_t) {
        if (stats_layout::get_i32(bytes, stats_layout::GAMES_WON_OFFSET) <= 0) return true;
        return visit(record_from(bytes));
    });
}
