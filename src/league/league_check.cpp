// SPDX-License-Identifier: MIT
#include "league/league_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "league/league_sign.h"
#include "platform/process/program_files.h"

namespace league {
namespace {

// Gathers what would keep this user from running the league's mail, as one-line faults. The key
// file is judged first, by how it could be read, its owner, its mode and then its contents, and
// only its first fault is given. The folders follow whatever the key showed, adding to the same
// list, so one run reports on both. The owner of the outbound is taken to be the mailer's user.
constexpr std::size_t MAX_KEY_FILE_BYTES = 4096;

// The mask drops the file type but keeps the set-ID and sticky bits: 040755 gives "0755", 042775
// gives "2775".
std::string mode_text(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

std::string shown(const std::string& path) {
    return clean_text(path, 400);
}

// "owned by ftn:ftn, mode 0755"
std::string described(const platform::PathFacts& facts) {
    return "owned by " + facts.owner + ":" + facts.group + ", mode " + mode_text(facts.mode);
}

// A folder this user must make and remove files in.
void check_writable_folder(const std::string& what, const std::string& path,
                           std::vector<std::string>& faults) {
    const platform::PathFacts facts = platform::path_facts(path);
    const std::string user = platform::own_user_name();
    if (!facts.exists) {
        faults.push_back(what + " " + shown(path) + ": missing");
    } else if (!facts.directory) {
        faults.push_back(what + " " + shown(path) + ": not a folder");
    } else if (!platform::folder_writable(path)) {
        // The advice goes through the group: 2775 lets its members write and makes new files take
        // the folder's group.
        faults.push_back(what + " " + shown(path) + ": " + user + " cannot write in it (" +
                         described(facts) + "): add " + user + " to the group " + facts.group +
                         " and run chmod 2775 " + shown(path));
    }
}

}  // namespace

// The order matters: owner and mode are looked at only when error is 0, and the first fault found
// is the one returned.
std::string trusted_file_fault(const std::string& name, int error,
                               const platform::PrivateFileFacts& facts, bool holds_secret) {
    if (error == ENOENT) return name + ": not found";
    if (error == EACCES) {
        return name + ": refused: a symbolic link of another user on the way, or access denied";
    }
    if (error != 0) return name + ": " + std::strerror(error);
    const std::string user = platform::own_user_name();
    if (!facts.owner_trusted) {
        return name + ": refused: owned by " + facts.owner_name + ", not by " + user +
               " (who runs doorleague) nor root, so " + facts.owner_name +
               " could change it: chown " + user + " " + name;
    }
    // Read and write bits count, execute bits do not: 0711 passes, 0644 leaves 0044 and is
    // reported as "read", 0664 leaves 0064 and is reported as "write". holds_secret changes only
    // the advice, not the test.
    if ((facts.mode & 0066) != 0) {
        return name + ": refused: group or others may " +
               std::string((facts.mode & 0022) != 0 ? "write" : "read") + " it (mode " +
               mode_text(facts.mode) + "): chmod 600 " + name +
               (holds_secret ? " (and make a new key if someone else may have read it)" : "");
    }
    return {};
}

std::vector<std::string> check_setup(const LeagueSettings& settings) {
    std::vector<std::string> faults;
    std::string text;
    bool oversized = false;
    platform::PrivateFileFacts facts;
    const int error =
        platform::read_private_file(settings.key_file, MAX_KEY_FILE_BYTES, text, oversized, facts);
    std::string fault = trusted_file_fault(settings.key_file, error, facts, true);
    if (error == ENOENT) fault += ": run `doorleague keygen`";
    // The contents are parsed only when nothing was wrong so far, so an unreadable file is not
    // also called a bad key.
    if (fault.empty()) {
        SecretKey key;
        if (oversized || !parse_secret_key(text, key)) {
            fault = settings.key_file + ": not a secret key written by `doorleague keygen`";
        }
    }
    std::fill(text.begin(), text.end(), '\0');
    if (!fault.empty()) faults.push_back(fault);

    check_writable_folder("outbound", settings.outbound, faults);
    check_writable_folder("inbound", settings.inbound, faults);
    // This inbound is optional: an empty setting is no fault.
    if (!settings.inbound_nonsecure.empty()) {
        check_writable_folder("non-secure inbound", settings.inbound_nonsecure, faults);
    }
    const platform::PathFacts outbound = platform::path_facts(settings.outbound);
    const platform::PathFacts spool = platform::path_facts(settings.spool);
    // A spool that does not exist yet is passed over. For one that does, another owner than the
    // outbound's needs both the outbound's group and group write: 2755 is a fault even with the
    // right group, 2775 passes.
    if (spool.exists) {
        check_writable_folder("spool", settings.spool, faults);
        // The mailer deletes what it sent: it must write in the spool, through its group.
        if (outbound.exists && spool.owner != outbound.owner &&
            ((spool.mode & 020) == 0 || spool.group != outbound.group)) {
            faults.push_back("spool " + shown(settings.spool) + ": " + described(spool) +
                             ", so the mailer (" + outbound.owner +
                             ", who owns the outbound) cannot delete the packets it sent: chgrp " +
                             outbound.group + " and chmod 2775 " + shown(settings.spool));
        }
    }
    // Only a user other than the outbound's owner needs the set-group-ID bit, 02000: mode 0775 is
    // a fault, 2775 is not.
    if (outbound.exists && outbound.owner != platform::own_user_name() &&
        (outbound.mode & 02000) == 0) {
        faults.push_back("outbound " + shown(settings.outbound) + ": " + described(outbound) +
                         ": set its group bit (chmod 2775), so that the flow files made there "
                         "keep the group " +
                         outbound.group + " and the mailer can read them");
    }
    return faults;
}

}  // namespace league
