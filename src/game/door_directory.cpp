// SPDX-License-Identifier: MIT
#include "game/door_directory.h"

#include <vector>

#include "platform/dos/mail_folders.h"
#include "platform/process/program_files.h"
#include "platform/process/standard_streams.h"

namespace {

// Builds a door directory in a fixed order: check the installed files, make the directories, copy
// the files, write the two launcher scripts, then add the next steps to the report. The steps hand
// back texts and a report; nothing is printed until run_door_directory_init sends both streams out
// at the end. A file that exists is kept, so a run can be repeated after a failure, when the files
// made so far are still in place. Paths in the scripts and in the commands shown pass through
// shell_word, since both are read by a shell.
std::string parent_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// The path as a shell word, so that the commands shown can be pasted as they stand.
std::string shell_word(std::string_view text) {
    // An empty path does not count as plain: left bare it would vanish from the command, so it
    // comes out as a pair of quotes.
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789/._-+:,=@%") == std::string_view::npos;
    if (plain) return std::string(text);
    std::string quoted = "'";
    // Inside single quotes the shell takes every character as it stands except the quote itself,
    // so each one closes the word, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A name another user's symbolic link holds: not the operator's file, and not written.
std::string foreign_link_line(std::string_view name, const std::string& owner) {
    return "  refused " + std::string(name) + " (a symbolic link of " + owner +
           "; not followed, remove it and run --init again)\n";
}

// The report is built afresh with empty output, so lines gathered before the failure are dropped.
// The caller gives the line without its newline.
DoorDirectoryReport failure(std::string line) {
    return {99, {}, "doorgame: --init: " + line + "\n"};
}

// Must match its entry in DOOR_DIRECTORY_FILES: the copy loop finds the configuration by comparing
// names.
constexpr std::string_view CONFIG_FILE = "zorvane.cfg";
// The share's configuration is a few short lines.
constexpr std::size_t CONFIG_MAX_BYTES = 4096;

// A name that would break the configuration's lines, or show a control to every caller.
bool has_control(std::string_view text) {
    for (char c : text) {
        // The cast matters where char is signed: bytes from 128 up would be negative there and
        // count as controls, and a name with accented letters would be turned away.
        if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
    }
    return false;
}

}  // namespace

std::string launcher_script(std::string_view door_dir, std::string_view program) {
    std::string s = "#!/bin/sh\n";
    s += "# Zorvane's launcher, made by doorgame --init: a BBS's door set-up starts it (see\n";
    s += "# doorgame(6)). It runs the door in its door directory with the arguments it is\n";
    s += "# given, each passed on as it stands, and the configuration zorvane.cfg.\n";
    // Without the exit a failed cd would start the door in the caller's directory, where
    // zorvane.cfg would not be found or would be another one.
    s += "cd " + shell_word(door_dir) +
         " || { echo \"zorvane.sh: cannot enter the door directory\" >&2; exit 99; }\n";
    // The program's path must be absolute because the cd comes first. The quoted $@ keeps an
    // argument with spaces whole, and zorvane.cfg follows the caller's arguments as the last one.
    s += "exec " + shell_word(program) + " \"$@\" zorvane.cfg\n";
    return s;
}

std::string talisman_script(std::string_view door_dir) {
    std::string s = "#!/bin/sh\n";
    s += "# Talisman's door script, made by doorgame --init. Talisman runs it as\n";
    s += "#   talisman.sh NODE SOCKET_HANDLE\n";
    s += "# in its own directory, with the node's DOOR32.SYS in temp/NODE/ there; TALISMAN_DIR,\n";
    s += "# when set, names that directory instead.\n";
    // The pattern catches an empty argument and one with any character outside 0-9: 3 passes, 3a
    // and -3 do not. The node becomes part of a path below, so a slash or dots must not get
    // through.
    s += "case \"$1\" in ''|*[!0-9]*) echo \"talisman.sh: the node '$1' is not a number\" >&2; "
         "exit 99;; esac\n";
    s += "case \"$2\" in ''|*[!0-9]*) echo \"talisman.sh: the socket handle '$2' is not a "
         "number\" >&2; exit 99;; esac\n";
    // Settled here, before the launcher changes directory. pwd gives an absolute path, so the drop
    // file is still found after that cd; a TALISMAN_DIR that is set but empty also falls back to
    // it.
    s += "bbs=${TALISMAN_DIR:-$(pwd)}\n";
    s += "exec " + shell_word(std::string(door_dir) + "/" + std::string(LAUNCHER)) +
         " -D \"$bbs/temp/$1/door32.sys\" -N \"$1\" -H \"$2\"\n";
    return s;
}

std::string installed_share_dir(std::string_view program_path) {
    // Goes up twice, from the program to its bin directory and from there to the prefix:
    // /usr/local/bin/doorgame gives /usr/local/share/zorvane.
    return parent_of(parent_of(program_path)) + "/share/zorvane";
}

std::string config_with_bbs_name(std::string_view config, std::string_view bbs_name) {
    std::vector<std::string> lines;
    // A newline ends a line rather than starting another, so "a\nb\n" and "a\nb" both give two
    // lines and no empty third one.
    for (std::size_t at = 0; at < config.size();) {
        std::size_t end = config.find('\n', at);
        if (end == std::string_view::npos) end = config.size();
        std::string line(config.substr(at, end - at));
        // Taken off here because the output loop puts CR LF after every line; a file with CR LF
        // would otherwise end its lines in two CRs.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    if (lines.size() < 2) lines.resize(2);
    lines[1] = std::string(bbs_name);
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// Only a FAILED copy, an unreadable configuration or a failed check gives 99; files kept or
// refused are named in the report and the exit code stays 0.
DoorDirectoryReport init_door_directory(std::string_view share_dir, std::string_view dir,
                                        std::string_view program,
                                        std::optional<std::string_view> bbs_name) {
    const std::string share(share_dir);
    if (bbs_name && (bbs_name->empty() || has_control(*bbs_name)))
        return failure("the BBS's name for --bbs-name must be text without control characters");
    // Every installed file must be there before anything is made.
    for (std::string_view name : DOOR_DIRECTORY_FILES) {
        if (platform::path_kind(share + "/" + std::string(name)) !=
            platform::PathKind::REGULAR_FILE) {
            return failure("the installed file " + share + "/" + std::string(name) +
                           " is missing; is the door installed?");
        }
    }
    const std::string target(dir);
    // The bbs directory is needed because two of the files are copied below it. An empty answer
    // means success; otherwise it is the reason.
    for (const std::string& made : {target, target + "/bbs"}) {
        if (const std::string why = platform::make_directories(made); !why.empty())
            return failure("cannot make the directory " + made + ": " + why);
    }
    // The launchers and the commands shown are used from other directories, so a relative DIR such
    // as "door" would not do in them.
    const std::string door_dir = platform::absolute_path(target);

    DoorDirectoryReport report;
    // The files go where the link leads: the operator is told that it is not where he said.
    const std::string was_link = platform::is_symbolic_link(target)
                                     ? " (" + target + " is a symbolic link to it)"
                                     : std::string();
    report.output = "Door directory " + door_dir + was_link + ", from " + share + ":\n";
    bool named = false;  // line 2 of a zorvane.cfg made here holds the name given
    bool config_made = false;
    for (std::string_view name : DOOR_DIRECTORY_FILES) {
        const std::string to = door_dir + "/" + std::string(name);
        const std::string from = share + "/" + std::string(name);
        platform::CopyResult copy;
        std::string config;
        bool oversized = false;
        // Only a given name needs the text read and rebuilt, which also gives every line a CR LF
        // ending; otherwise the installed file is copied like the rest.
        if (name == CONFIG_FILE && bbs_name) {
            if (const int error =
                    platform::read_capped_file(from, CONFIG_MAX_BYTES, config, oversized);
                error != 0 || oversized)
                return failure("cannot read " + from);
            copy = platform::write_new_file(to, config_with_bbs_name(config, *bbs_name), false);
            named = copy.outcome == platform::CopyOutcome::COPIED;
        } else {
            copy = platform::copy_to_new_file(from, to);
        }
        if (name == CONFIG_FILE) config_made = copy.outcome == platform::CopyOutcome::COPIED;
        switch (copy.outcome) {
            case platform::CopyOutcome::COPIED:
                // named stays true for the files after the configuration, so the name is compared
                // as well to keep the note off their lines.
                report.output +=
                    "  copied " + std::string(name) +
                    (named && name == CONFIG_FILE ? " (line 2: " + std::string(*bbs_name) + ")"
                                                  : "") +
                    "\n";
                break;
            case platform::CopyOutcome::KEPT:
                report.output += "  kept   " + std::string(name) + " (it was there already)\n";
                break;
            // For this outcome copy.error holds the link's owner, not a reason as under FAILED.
            // The run goes on with the next file.
            case platform::CopyOutcome::FOREIGN_LINK:
                report.output += foreign_link_line(name, copy.error);
                break;
            case platform::CopyOutcome::FAILED:
                return failure("cannot write " + to + ": " + copy.error);
        }
    }
    const struct {
        std::string_view name;
        std::string text;
    } launchers[] = {
        {LAUNCHER, launcher_script(door_dir, program)},
        {TALISMAN_LAUNCHER, talisman_script(door_dir)},
    };
    // Written after the files, under the same rule: a launcher the operator has changed is kept,
    // so one with an outdated path must be removed before --init makes it anew.
    for (const auto& launcher : launchers) {
        const std::string to = door_dir + "/" + std::string(launcher.name);
        const platform::CopyResult made = platform::write_new_file(to, launcher.text, true);
        switch (made.outcome) {
            case platform::CopyOutcome::COPIED:
                report.output += "  made   " + std::string(launcher.name) + "\n";
                break;
            case platform::CopyOutcome::KEPT:
                report.output +=
                    "  kept   " + std::string(launcher.name) + " (it was there already)\n";
                break;
            case platform::CopyOutcome::FOREIGN_LINK:
                report.output += foreign_link_line(launcher.name, made.error);
                break;
            case platform::CopyOutcome::FAILED:
                return failure("cannot write " + to + ": " + made.error);
        }
    }
    const std::string cd = "cd " + shell_word(door_dir) + " && ";
    const std::string door = shell_word(program);
    const std::string local_visit = cd + door + " zorvane.cfg ./bbs LOCAL";
    const std::string drop_file_door =
        shell_word(door_dir + "/" + std::string(LAUNCHER)) + " -D DROP_FILE -N NODE";
    const std::string pcboard_door = cd + "exec " + door + " zorvane.cfg SYSTEM_DIR";
    // A configuration made with the given name needs no note, nor does one kept when no name was
    // given; the two branches cover the cases between.
    if (config_made && !named) {
        report.output +=
            "\nzorvane.cfg names the BBS \"The Sample BBS\" on its line 2, which every\n";
        report.output +=
            "caller reads on the closing screen: put your BBS's name there, or make the\n";
        report.output += "directory with --init DIR --bbs-name NAME.\n";
    } else if (bbs_name && !named) {
        report.output +=
            "\nzorvane.cfg was there already: its line 2 (the BBS's name) is left as it is.\n";
    }
    report.output += "\nNext, play a LOCAL visit at this console on the sample BBS in bbs/:\n";
    report.output += "  " + local_visit + "\n";
    report.output += "Then set the door up in your BBS (doorgame(6) and README give each BBS's\n";
    report.output += "recipe); with a DOOR32.SYS or DOOR.SYS, the launcher made here:\n";
    report.output += "  " + drop_file_door + "\n";
    report.output += "or with PCBOARD.SYS and PCBOARD.DAT in the BBS's directory SYSTEM_DIR:\n";
    report.output += "  " + pcboard_door + "\n";
    // The door writes zorvane.usr, its bulletins and $door.err here as the user it runs as.
    const std::string owner = platform::path_owner_name(door_dir);
    report.output += "\nThe door writes its files here as the user the BBS runs doors as; " +
                     shell_word(door_dir) + "\nis owned by " + owner +
                     ". If the BBS runs its doors as another user, give it the directory:\n";
    report.output += "  chown -R BBS_USER " + shell_word(door_dir) + "\n";
    return report;
}

int run_door_directory_init(std::string_view dir, std::optional<std::string_view> bbs_name) {
    // Used twice: the share directory is worked out from it, and it is written into the launcher
    // as the program to run.
    const std::string program = platform::own_program_path();
    DoorDirectoryReport report;
    if (program.empty())
        report = failure("cannot tell where this program is installed");
    else
        report = init_door_directory(installed_share_dir(program), dir, program, bbs_name);
    // Both texts are written whatever the result; after a failure the output is empty, after a
    // success the error is.
    platform::write_standard_output(report.output);
    platform::write_standard_error(report.error);
    return report.exit_code;
}
