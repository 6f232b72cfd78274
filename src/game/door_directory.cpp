#include "game/door_directory.h"

#include "platform/process/program_files.h"
#include "platform/process/standard_streams.h"

namespace {

std::string parent_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// The path as a shell word, so that the commands shown can be pasted as they stand.
std::string shell_word(std::string_view text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789/._-+:,=@%") == std::string_view::npos;
    if (plain) return std::string(text);
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

DoorDirectoryReport failure(std::string line) {
    return {99, {}, "doorgame: --init: " + line + "\n"};
}

}  // namespace

std::string installed_share_dir(std::string_view program_path) {
    return parent_of(parent_of(program_path)) + "/share/zorvane";
}

DoorDirectoryReport init_door_directory(std::string_view share_dir, std::string_view dir,
                                        std::string_view program) {
    const std::string share(share_dir);
    // Every installed file must be there before anything is made.
    for (std::string_view name : DOOR_DIRECTORY_FILES) {
        if (platform::path_kind(share + "/" + std::string(name)) !=
            platform::PathKind::REGULAR_FILE) {
            return failure("the installed file " + share + "/" + std::string(name) +
                           " is missing; is the door installed?");
        }
    }
    const std::string target(dir);
    for (const std::string& made : {target, target + "/bbs"}) {
        if (const std::string why = platform::make_directories(made); !why.empty())
            return failure("cannot make the directory " + made + ": " + why);
    }
    const std::string door_dir = platform::absolute_path(target);

    DoorDirectoryReport report;
    report.output = "Door directory " + door_dir + ", from " + share + ":\n";
    for (std::string_view name : DOOR_DIRECTORY_FILES) {
        const std::string to = door_dir + "/" + std::string(name);
        const platform::CopyResult copy =
            platform::copy_to_new_file(share + "/" + std::string(name), to);
        switch (copy.outcome) {
            case platform::CopyOutcome::COPIED:
                report.output += "  copied " + std::string(name) + "\n";
                break;
            case platform::CopyOutcome::KEPT:
                report.output += "  kept   " + std::string(name) + " (it was there already)\n";
                break;
            case platform::CopyOutcome::FAILED:
                return failure("cannot write " + to + ": " + copy.error);
        }
    }
    const std::string cd = "cd " + shell_word(door_dir) + " && ";
    const std::string door = shell_word(program);
    const std::string local_visit = cd + door + " zorvane.cfg ./bbs LOCAL";
    const std::string drop_file_door = cd + "exec " + door + " -D DROP_FILE zorvane.cfg";
    const std::string pcboard_door = cd + "exec " + door + " zorvane.cfg SYSTEM_DIR";
    report.output += "\nNext, play a LOCAL visit at this console on the sample BBS in bbs/:\n";
    report.output += "  " + local_visit + "\n";
    report.output += "Then set the door up in your BBS to run in this directory (doorgame(6)\n";
    report.output += "and README show each BBS's placeholders); with a DOOR32.SYS or DOOR.SYS:\n";
    report.output += "  " + drop_file_door + "\n";
    report.output += "or with PCBOARD.SYS and PCBOARD.DAT in the BBS's directory SYSTEM_DIR:\n";
    report.output += "  " + pcboard_door + "\n";
    return report;
}

int run_door_directory_init(std::string_view dir) {
    const std::string program = platform::own_program_path();
    DoorDirectoryReport report;
    if (program.empty())
        report = failure("cannot tell where this program is installed");
    else
        report = init_door_directory(installed_share_dir(program), dir, program);
    platform::write_standard_output(report.output);
    platform::write_standard_error(report.error);
    return report.exit_code;
}
