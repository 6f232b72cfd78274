// SPDX-License-Identifier: MIT
// The doorleague program: the InterBBS league's packets through the mailer, run in the door
// directory (from cron or the BBS's event after a mail poll).
#include <exception>
#include <string>
#include <vector>

#include "league/league_run.h"
#include "platform/process/standard_streams.h"

int main(int argc, char** argv) {
    try {
        return league::doorleague(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        platform::write_standard_error(std::string("doorleague: ") + failure.what() + "\n");
        return league::EXIT_FAILED;
    } catch (...) {
        platform::write_standard_error("doorleague: stopped by an unexpected failure\n");
        return league::EXIT_FAILED;
    }
}
