// SPDX-License-Identifier: MIT
// What `doorleague check` finds wrong before anything is sent: the files that decide whom the
// league trusts (league.ini, this board's secret key) and the mailer's folders as this user
// meets them, each fault one line that says what to do.
#pragma once

#include <string>
#include <vector>

#include "league/league_settings.h"
#include "platform/dos/mail_folders.h"

namespace league {

// Why a file that decides whom the league trusts may not be used, as read_private_file found
// it (error its errno): another user's link on the way, another owner than this user or root,
// group or others allowed to write it or (holds_secret or not) read it. Empty when it may.
std::string trusted_file_fault(const std::string& name, int error,
                               const platform::PrivateFileFacts& facts, bool holds_secret);

// Every fault of the key and the folders these settings name, for this user.
std::vector<std::string> check_setup(const LeagueSettings& settings);

}  // namespace league
