// SPDX-License-Identifier: MIT
#include "io/sysop_chat.h"

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "sysop_test_env.h"

namespace {

const std::string ESC_KEY = "\x1b";

class SysopChatTest : public sysop_test::SysopTest {
  protected:
    // What the chat showed between its opening and closing lines.
    static std::string chat_part(const std::string& out) {
        std::size_t begin = out.find("Sysop CHAT active at ");
        std::size_t end = out.rfind("Sysop CHAT ended at ");
        // A missing marker gives a text that matches no expected value, so the comparison fails
        // readably instead of cutting at npos.
        if (begin == std::string::npos || end == std::string::npos) return "<no chat>";
        begin = out.find("\r\n", begin) + 2;
        // Searching backwards from the closing line drops a colour code sent in front of it: "hi",
        // line end, white, closing line gives just "hi".
        end = out.rfind("\r\n", end);  // the chat's own line end, before any colour code
        return out.substr(begin, end - begin);
    }
};

TEST_F(SysopChatTest, ShowsWhatIsTypedWithItsLineEndsAndWordWrap) {
    struct Case {
        const char* what;
        std::string keys;
        std::string shown;
    };
    const std::string a68(68, 'a'), a60(60, 'a'), a78(78, 'a'), a90(90, 'a');
    // The long word fills columns 1 to 78 and leaves 90 - 78 = 12 letters for the next line. After
    // 68 letters the space is still sent, at column 69, and "b" moves down; after 60 letters it
    // stays. With 78 letters the first space turns into the line end and the second is shown in
    // column 1.
    const Case cases[] = {
        {"Enter ends the line, a space is a space", "hi\r there", "hi\r\n there"},
        {"backspace at column 1 shows nothing", "\bx\x7f", "x\b \b"},
        {"LF and Ctrl-Z show nothing", "a\n\x1a", "a"},
        {"a long word breaks before column 79", a90, a78 + "\r\n" + std::string(12, 'a')},
        {"a word after a space beyond column 68 starts a new line", a68 + " b", a68 + " \r\nb"},
        {"no wrap before column 69", a60 + " b", a60 + " b"},
        {"a space beyond column 78 is a line end", a78 + "  x", a78 + "\r\n x"},
    };
    for (const Case& c : cases) {
        // Drops the output of the case before, so that chat_part sees one chat only.
        sent();
        put(key_pipe_, c.keys + ESC_KEY);
        sysop_chat();
        EXPECT_EQ(chat_part(sent()), c.shown) << c.what;
        EXPECT_FALSE(chat_active()) << c.what;
    }
}

TEST_F(SysopChatTest, OpensAndClosesWithItsLinesAndColours) {
    DoorSession& s = door_session();
    s.ansi_graphics = true;
    // Switched off beforehand so that the check after the chat can tell that the chat itself
    // turned it on.
    s.pcbsys.set_display_flag(false);
    write_file("JAMCHAT", "Welcome to chat\r\n");
    put(key_pipe_, "ok" + ESC_KEY);
    sysop_chat();

    const std::string W = "\x1b[1;37m", G = "\x1b[1;32m";
    EXPECT_EQ(sent(), "\r\n\r\n" + W + "Sysop CHAT active at 10:07\r\n\x1b[0mWelcome to chat\r\n" +
                          G + "ok\r\n" + W + "Sysop CHAT ended at 10:07\r\n\x1b[0m");
    EXPECT_EQ(caller_log(),
              log_entry("Sysop CHAT active at 10:07") + log_entry("Sysop CHAT ended at 10:07"));
    EXPECT_TRUE(s.pcbsys.display_flag()) << "the chat turns the display on and leaves it on";
    bool banner_seen = false;
    for (int row = 1; row <= 23; ++row) {
        if (screen_row(row).starts_with("Press (ESC) to exit chat mode.  ")) banner_seen = true;
    }
    EXPECT_TRUE(banner_seen) << "the local screen shows how to leave";
}

TEST_F(SysopChatTest, OnlyTheLocalEscEndsTheChatAndTheCallerTypesInWhite) {
    door_session().ansi_graphics = true;
    connect_caller();
    // The 27 waits between the two typists fix the order of the output: the caller's "ab" is
    // handled before the operator's "c".
    arrive({{3, true, "a" + ESC_KEY + "b"}, {30, false, "c" + ESC_KEY}});
    sysop_chat();
    const std::string W = "\x1b[1;37m", G = "\x1b[1;32m";
    // White is still the colour of the opening line, so only the change to green is sent.
    EXPECT_EQ(chat_part(sent()), "ab" + G + "c")
        << "the caller's ESC shows nothing and ends nothing";
    EXPECT_FALSE(chat_active());
}

TEST_F(SysopChatTest, F10DuringAChatStartsNoSecondOne) {
    arrive({{1, false, "x\x1b[21~y" + ESC_KEY}});
    sysop_chat();
    std::string out = sent();
    EXPECT_EQ(chat_part(out), "xy") << "the F10 gives the chat nothing";
    EXPECT_EQ(caller_log(),
              log_entry("Sysop CHAT active at 10:00") + log_entry("Sysop CHAT ended at 10:00"));
}

TEST_F(SysopChatTest, TheEndOfTheSessionEndsTheChatAndItIsStillLogged) {
    arrive({{1, false, "x\x1b[19~"}});  // F8 during the chat logs the caller off
    sysop_chat();
    EXPECT_TRUE(door_session().disconnect_flag);
    EXPECT_FALSE(chat_active());
    EXPECT_EQ(caller_log(), log_entry("Sysop CHAT active at 10:00") +
                                log_entry("Automatic Disconnect Completed!") +
                                log_entry("Sysop CHAT ended at 10:00"));
    EXPECT_EQ(sent().find("\xE3"), std::string::npos) << "the session-end key is not shown";
}

TEST_F(SysopChatTest, AnIdleChatOutlastsTheKeyboardTimeOut) {
    door_session().bbs.inactivity_minutes = 1;
    // At 500 ms a wait this is 360 waits, three times the one-minute limit set above.
    const int three_minutes = 3 * 60 * 1000 / 500;
    run_clock_fast(500, [this, three_minutes](int waits) {
        if (waits == three_minutes) put(key_pipe_, ESC_KEY);
    });
    sysop_chat();
    EXPECT_FALSE(door_session().disconnect_flag);
    EXPECT_EQ(sent().find("Keyboard Time Expired!"), std::string::npos);
}

TEST_F(SysopChatTest, AFloodOfKeysNeitherHangsNorBreaksTheLines) {
    const std::string flood(2000, 'k');
    arrive({{1, false, flood}, {50, false, ESC_KEY}});
    sysop_chat();
    EXPECT_FALSE(chat_active());
    std::string shown = chat_part(sent());
    // Only a lower bound: keys beyond it may be lost in the flood, so the exact number is left
    // open.
    EXPECT_GE(std::count(shown.begin(), shown.end(), 'k'), 128);
    std::size_t start = 0;
    while (start < shown.size()) {
        std::size_t end = shown.find("\r\n", start);
        // The last line has no line end of its own; start then passes the size and the loop stops.
        if (end == std::string::npos) end = shown.size();
        EXPECT_LE(end - start, 78u) << "every chat line stays within 78 columns";
        start = end + 2;
    }
}

}  // namespace
