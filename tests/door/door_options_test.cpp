// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_options.h"

namespace {

// Checks how a command line becomes a DoorOptions record: the outcome, the error line, the option
// values and the positional arguments. The tests hand their arguments to one helper, which puts
// the program name in front and calls parse_door_options. The usage and version texts are checked
// against the option table at the end. The helper keeps no state, so the tests may run in any
// order.
DoorOptions parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"doorgame"};
    // These pointers borrow from the caller's strings, which are often temporaries gone by the
    // time the record is checked, so the record must hold its own text.
    for (const std::string& a : args) argv.push_back(a.c_str());
    // The array has no null pointer at its end, unlike the argv of main, so the parser has to go
    // by the count.
    return parse_door_options(static_cast<int>(argv.size()), argv.data());
}

using Args = std::vector<std::string>;

TEST(DoorOptions, PositionalArgumentsKeepTheirOrderAndText) {
    const DoorOptions o = parse({"zorvane.cfg", "C:\\PCB", "NG", "LOCAL"});
    EXPECT_EQ(o.outcome, OptionsOutcome::RUN);
    // The parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(o.positional, (Args{"zorvane.cfg", "C:\\PCB", "NG", "LOCAL"}));
    EXPECT_FALSE(o.drop_file || o.node || o.handle || o.charset);
    // The word LOCAL is an ordinary positional argument here; only -L or --local sets this flag.
    EXPECT_FALSE(o.local);
}

TEST(DoorOptions, EveryFormOfAValueGivesTheSameRecord) {
    // Short with a separate value, short with the value attached, long with a separate value, long
    // with '=', and a mixture.
    const std::vector<Args> forms = {
        {"-D", "/bbs/door32.sys", "-N", "3", "-H", "7", "zorvane.cfg"},
        {"-D/bbs/door32.sys", "-N3", "-H7", "zorvane.cfg"},
        {"--dropfile", "/bbs/door32.sys", "--node", "3", "--handle", "7", "zorvane.cfg"},
        {"--dropfile=/bbs/door32.sys", "--node=3", "--handle=7", "zorvane.cfg"},
        // options after and between the positional arguments
        {"zorvane.cfg", "--node=3", "-D", "/bbs/door32.sys", "-H7"},
    };
    for (const Args& form : forms) {
        const DoorOptions o = parse(form);
        SCOPED_TRACE(form[0] + " " + form[1]);
        EXPECT_EQ(o.outcome, OptionsOutcome::RUN) << o.error;
        EXPECT_EQ(o.drop_file, "/bbs/door32.sys");
        EXPECT_EQ(o.node, 3);
        EXPECT_EQ(o.handle, 7);
        // The values were taken out together with their options, so the configuration file alone
        // is left.
        EXPECT_EQ(o.positional, Args{"zorvane.cfg"});
    }
}

TEST(DoorOptions, FlagsCharsetAndTheEndOfOptions) {
    DoorOptions o = parse({"-L", "--charset", "utf8", "cfg", "dir"});
    EXPECT_TRUE(o.local);
    // The charset name is read without regard to case: utf8 here and AUTO below.
    EXPECT_EQ(o.charset, Charset::UTF8);
    EXPECT_EQ(o.positional, (Args{"cfg", "dir"}));

    o = parse({"--local", "--charset=AUTO", "cfg"});
    EXPECT_TRUE(o.local);
    EXPECT_EQ(o.charset, Charset::AUTO);

    // After "--" everything is positional; a lone "-" always is.
    o = parse({"cfg", "--", "-L", "--node=3", "-"});
    EXPECT_EQ(o.outcome, OptionsOutcome::RUN);
    EXPECT_FALSE(o.local);
    EXPECT_FALSE(o.node);
    // The "--" itself is dropped, and what follows it is kept as text even where it looks like an
    // option.
    EXPECT_EQ(o.positional, (Args{"cfg", "-L", "--node=3", "-"}));

    // Options without a value may be written together; a later value replaces an earlier one.
    o = parse({"-LN4", "-N", "5"});
    // In -LN4, L takes no value, so reading goes on with N, which takes the rest, 4, as its value.
    // The later -N 5 then replaces the 4.
    EXPECT_TRUE(o.local);
    EXPECT_EQ(o.node, 5);

    // A value that begins with '-' is still the option's value.
    o = parse({"-D", "-odd-name", "cfg"});
    EXPECT_EQ(o.drop_file, "-odd-name");
    // Only one argument was used up as the value, so cfg is still positional.
    EXPECT_EQ(o.positional, Args{"cfg"});
}

TEST(DoorOptions, InitTakesADirectoryInEitherForm) {
    for (const Args& form : {Args{"--init", "/srv/zorvane"}, Args{"--init=/srv/zorvane"}}) {
        const DoorOptions o = parse(form);
        EXPECT_EQ(o.outcome, OptionsOutcome::RUN) << o.error;
        EXPECT_EQ(o.init_dir, "/srv/zorvane");
        // The directory belongs to --init and is not left among the positional arguments. The
        // outcome is RUN although no configuration file is named.
        EXPECT_TRUE(o.positional.empty());
    }
    // Without --init the field holds no value, which tells a run of the game from a request to set
    // up a directory.
    EXPECT_FALSE(parse({"cfg", "dir"}).init_dir);
}

TEST(DoorOptions, HelpAndVersionDecideInOrder) {
    EXPECT_EQ(parse({"-h"}).outcome, OptionsOutcome::HELP);
    EXPECT_EQ(parse({"cfg", "dir", "--help"}).outcome, OptionsOutcome::HELP);
    EXPECT_EQ(parse({"-V"}).outcome, OptionsOutcome::VERSION);
    // The first of the two decides, so --version wins over the -h after it.
    EXPECT_EQ(parse({"--version", "-h"}).outcome, OptionsOutcome::VERSION);
    // Reading stops at help: a bad option after it does not turn it into an error...
    EXPECT_EQ(parse({"--help", "--bogus"}).outcome, OptionsOutcome::HELP);
    // ...and a bad option before it is the outcome.
    EXPECT_EQ(parse({"--bogus", "--help"}).outcome, OptionsOutcome::BAD_OPTION);
}

TEST(DoorOptions, BadOptionsGiveOneExactLine) {
    struct Case {
        Args args;
        std::string_view error;
    };
    // In a group such as -Lx only the letter at fault is named. Long names must be complete:
    // --drop does not stand for --dropfile. A value that is absent gives "needs a value", while
    // one that is present but empty gives the message for its kind, such as "needs a file".
    // Numbers must be digits throughout, so ' 3' and '3x' are refused, and 23 digits are reported
    // as out of range rather than wrapped.
    const Case cases[] = {
        {{"-x"}, "doorgame: unknown option -x"},
        {{"-Lx"}, "doorgame: unknown option -x"},
        {{"--drop"}, "doorgame: unknown option --drop"},
        {{"--bogus=1"}, "doorgame: unknown option --bogus"},
        {{"cfg", "-D"}, "doorgame: option -D needs a value"},
        {{"--node"}, "doorgame: option --node needs a value"},
        {{"--local=yes"}, "doorgame: option --local takes no value"},
        {{"-D", ""}, "doorgame: option -D needs a file"},
        {{"--dropfile="}, "doorgame: option --dropfile needs a file"},
        {{"-N", "abc"}, "doorgame: option -N needs a whole number from 0 to 32767, not 'abc'"},
        {{"-N", "32768"}, "doorgame: option -N needs a whole number from 0 to 32767, not '32768'"},
        {{"-N-1"}, "doorgame: option -N needs a whole number from 0 to 32767, not '-1'"},
        {{"--node= 3"}, "doorgame: option --node needs a whole number from 0 to 32767, not ' 3'"},
        {{"--node=3x"}, "doorgame: option --node needs a whole number from 0 to 32767, not '3x'"},
        {{"--node="}, "doorgame: option --node needs a whole number from 0 to 32767, not ''"},
        {{"-H", "99999999999999999999999"},
         "doorgame: option -H needs a whole number from 0 to 2147483647, not "
         "'99999999999999999999999'"},
        {{"--charset", "latin1"},
         "doorgame: option --charset needs cp437, utf8 or auto, not 'latin1'"},
        {{"--connect", "0"},
         "doorgame: option --connect needs a TCP port from 1 to 65535, not '0'"},
        {{"--connect=65536"},
         "doorgame: option --connect needs a TCP port from 1 to 65535, not '65536'"},
        {{"--connect"}, "doorgame: option --connect needs a value"},
        {{"--no-telnet=1"}, "doorgame: option --no-telnet takes no value"},
        // Both name the caller's line, in either order.
        {{"--connect", "2323", "-H", "3"},
         "doorgame: options -H and --connect both name the caller's line: give one of them"},
        {{"-H3", "cfg", "--connect=2323"},
         "doorgame: options -H and --connect both name the caller's line: give one of them"},
        {{"--init"}, "doorgame: option --init needs a value"},
        {{"--init="}, "doorgame: option --init needs a directory"},
    };
    for (const Case& c : cases) {
        const DoorOptions o = parse(c.args);
        EXPECT_EQ(o.outcome, OptionsOutcome::BAD_OPTION) << c.error;
        // The whole text is compared, so the wording, the quotes and the lack of a line end are
        // all fixed by the table.
        EXPECT_EQ(o.error, c.error);
    }
}

TEST(DoorOptions, NumbersAtTheEdgesOfTheirRange) {
    // Zero is a valid node and a valid handle, distinct from an option that was not given.
    EXPECT_EQ(parse({"-N0"}).node, 0);
    EXPECT_EQ(parse({"-N32767"}).node, 32767);
    // Leading zeros are accepted and do not change the number.
    EXPECT_EQ(parse({"-N", "007"}).node, 7);
    EXPECT_EQ(parse({"-H0"}).handle, 0);
    EXPECT_EQ(parse({"-H2147483647"}).handle, 2147483647);
    // One more than 2147483647, the largest 32-bit signed value, is an error and does not turn
    // negative.
    EXPECT_EQ(parse({"-H2147483648"}).outcome, OptionsOutcome::BAD_OPTION);
    // Ports begin at 1, unlike nodes and handles; 0 and 65536 are among the bad options above.
    EXPECT_EQ(parse({"--connect", "1"}).connect_port, 1);
    EXPECT_EQ(parse({"--connect=65535"}).connect_port, 65535);
}

TEST(DoorOptions, TheCallersLineFromABbsThatRelaysHisBytes) {
    // A drop file and --connect go together; it is -H that --connect excludes.
    DoorOptions o = parse({"-D", "door32.sys", "--connect", "40123", "cfg"});
    EXPECT_EQ(o.outcome, OptionsOutcome::RUN) << o.error;
    EXPECT_EQ(o.connect_port, 40123);
    EXPECT_FALSE(o.no_telnet);
    o = parse({"--no-telnet", "-D", "DOOR32.SYS", "cfg"});
    EXPECT_EQ(o.outcome, OptionsOutcome::RUN) << o.error;
    EXPECT_TRUE(o.no_telnet);
    // --no-telnet is accepted without --connect and does not set a port.
    EXPECT_FALSE(o.connect_port);
}

TEST(DoorOptions, UsageNamesEveryOptionInBothForms) {
    const std::string usage = door_usage();
    EXPECT_TRUE(usage.starts_with(
        "Usage: doorgame [options] CONFIG_FILE SYSTEM_DIR [mode letter] [LOCAL]\n"));
    // Walks the option table itself, so an option added there without a line in the usage text
    // fails here.
    for (const OptionEntry& entry : DOOR_OPTIONS) {
        EXPECT_NE(usage.find("--" + std::string(entry.long_name)), std::string::npos);
        // A short name of '\0' marks an option that has only a long form.
        if (entry.short_name != '\0') {
            EXPECT_NE(usage.find(std::string("-") + entry.short_name + ", "), std::string::npos);
        }
    }
    // One full entry fixes the layout: two spaces, both forms, the name of the value, then at
    // least two spaces before the description.
    EXPECT_NE(usage.find("  -D, --dropfile FILE  "), std::string::npos);
    EXPECT_TRUE(usage.ends_with("\n"));
    // The version line comes without a line end, so whoever prints it must add one; the usage text
    // brings its own.
    EXPECT_EQ(door_version_line().find('\n'), std::string::npos);
    EXPECT_NE(door_version_line().find("3.0"), std::string::npos);
}

}  // namespace
