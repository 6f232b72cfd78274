// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "door_test_support.h"
#include "session/door_session.h"
#include "session/text_macros.h"

namespace {

void start() {
    door_test::reset_all();
    door_test::set_clock(2024, 3, 2, 1, 30);
    door_test::run_session({"cfg", "C:\\PCB"}, [] {});
    DoorSession& s = door_session();
    s.caller_name = "JOHN Q CALLER";
    s.caller_first_name = "JOHN";
    s.bbs.sysop_name = "THE SYSOP";
    s.bbs.node_id = "3";
    s.com_port = -1;
    s.scratch_name = "0.ZIP";
    s.mail_name = "0.ZIP";
    s.door_res_path = "\\$DOOR.RES";
    // With the clock at 01:30, which is minute 90, 30 of the 60 minutes are used. This is where
    // the 30 expected for $TIME$ comes from.
    s.pcbsys.set_logon_minute(60);
    s.pcbsys.set_time_allowed(60);
    // The image starts as spaces: the other time fields would add 8224 minutes each.
    s.pcbsys.set_prior_used(0);
    s.pcbsys.set_conference_add_time(0);
    s.pcbsys.set_credit_minutes(0);
    // $CONF$ is taken from this byte of the user record, so the test sets it directly.
    s.user.bytes[BbsUserRecord::MACRO_CONFERENCE] = 7;
}

std::string expand(std::string_view line) {
    // expand_macros() changes the text in place, within its 255 characters.
    Text<255> t(line);
    expand_macros(t);
    return t.str();
}

TEST(TextMacros, Values) {
    start();
    struct Case {
        std::string line;
        std::string expanded;
    };
    const Case cases[] = {
        {"$C$|$B$|$N$", "Local|19200|0"},
        {"$R$ $@$", "\\$DOOR.RES @C:\\PCB\\$DOOR.NAM"},
        {"Hi $FIRST$ ($NAME$), $SYSOP$ says $TIME$ left",
         "Hi JOHN (JOHN Q CALLER), THE SYSOP says 30 left"},
        {"$SCRATCH$ $MAIL$ $CONF$ $NODE$", "0.ZIP 0.ZIP 7 3"},
        {"$NAME$ and $NAME$", "JOHN Q CALLER and JOHN Q CALLER"},
        {"$name$ stays", "$name$ stays"},
        {"a lone $ sign", "a lone $ sign"},
        {"no macro at all", "no macro at all"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(c.line), c.expanded) << c.line;
}

TEST(TextMacros, TenOccurrencesAtMost) {
    start();
    std::string line;
    // The limit holds for each macro: ten become "0" and the eleventh stays in the line as
    // written.
    for (int i = 0; i < 11; ++i) line += "$N$";
    EXPECT_EQ(expand(line), "0000000000$N$");
}

// A value is put in as it stands: a name or a node holding macros shows them as text, and
// the columns after it stay where the value's own length puts them.
TEST(TextMacros, ValuesAreNeverReadForMacros) {
    start();
    door_session().caller_name = "$TIME$ $NODE$";
    door_session().caller_first_name = "$SYSOP$";
    door_session().bbs.node_id = "$NAME$";
    EXPECT_EQ(expand("$NAME$|$FIRST$|$NODE$|$TIME$"), "$TIME$ $NODE$|$SYSOP$|$NAME$|30");
    door_session().caller_name = "$NAME$$NAME$";
    EXPECT_EQ(expand("[$NAME$] $NAME$"), "[$NAME$$NAME$] $NAME$$NAME$");
}

}  // namespace
