#include "io/sysop_keys.h"

#include "io_test_env.h"

namespace {

class SysopKeysTest : public io_test::IoTest {};

TEST_F(SysopKeysTest, AKeyWithoutAnActionRedrawsTheNormalStatusLine) {
    door_session().caller_name = "ANNA LEE";
    local_gotoxy(10, 5);
    sysop_key(60);  // F2
    EXPECT_TRUE(caller_io().status_shown);
    EXPECT_NE(screen_row(24).find("ANNA LEE"), std::string::npos);
    EXPECT_EQ(local_wherex(), 10) << "the cursor goes back";
    EXPECT_EQ(local_wherey(), 5);
    EXPECT_EQ(sent(), "");
}

TEST_F(SysopKeysTest, TheScanCodeIsReadFromTheKeyboard) {
    type_local("\x1bOQ");  // F2: 0, then scan code 60
    EXPECT_EQ(local_read_key(), 0);
    sysop_key_pressed();
    EXPECT_FALSE(local_key_pressed()) << "both halves taken";
    EXPECT_TRUE(caller_io().status_shown);
}

}  // namespace
