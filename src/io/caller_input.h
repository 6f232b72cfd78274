// SPDX-License-Identifier: MIT
// Key and line input: get_key with its supervision while it waits, the line editor, the
// prompt helpers and the paging prompt "More:".
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "util/text.h"

// "!" to "`" without the digits and ";", with a space after the comma and after the slash.
inline constexpr std::string_view DEFAULT_ALLOWED_SET =
    "!\"#$%&'()*+, -./ :<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`";
// The caller's quick-answer flag in the USERS record's door flags.
static_assert(DEFAULT_ALLOWED_SET.size() == 55);
inline constexpr std::uint8_t QUICK_ANSWER_FLAG = 4;

// One key from the caller or the local keyboard; CARRIER_LOST_KEY when the session must
// end, NO_KEY when an operator's key was handled.
std::uint8_t get_key();
// get_key once a key is ready, or NO_KEY when ms milliseconds pass first.
std::uint8_t get_key_timed(std::int32_t ms);
bool key_ready();
// Reads an edited line of at most max_length characters into variable (which starts empty).
void input_line(Text<255>& variable, int max_length);
// Reads an answer into command_line, upper-cased; " NS" at its end turns on non-stop output.
void read_answer(int erase_width);
void prompt_and_read(std::string_view prompt, std::string_view options);
void ask_repeat(std::string_view prompt, std::string_view options);
void ask_optional(std::string_view prompt, std::string_view options);
void reset_allowed_set();
void wait_for_enter();
// The paging check: true means the caller of more_check stops its output.
bool more_check();
// The operator's chat, node display or shell took the caller's screen: running output stops,
// and the prompt that waits is shown again (PromptAgain) rather than answered.
void screen_taken_by_operator();
// While it lives, `show` is how the prompt about to be read is shown again once the
// operator took the caller's screen; the one before comes back after it. Entering the scope
// forgets a screen taken before this prompt was drawn.
class PromptAgain {
  public:
    explicit PromptAgain(std::function<void()> show);
    ~PromptAgain();
    PromptAgain(const PromptAgain&) = delete;
    PromptAgain& operator=(const PromptAgain&) = delete;

  private:
    friend bool ask_again_if_screen_taken();
    std::function<void()> show_;
    PromptAgain* before_;
};
// When the operator took the caller's screen: the waiting prompt is shown again. True when
// that happened (input_line then starts its entry afresh).
bool ask_again_if_screen_taken();
// The 15-second wait on the local screen after a fatal error.
void delay_prompt();
