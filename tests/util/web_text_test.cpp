// SPDX-License-Identifier: MIT
#include "util/web_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A name from the statistics file, a packet or a drop file shows as those characters on a page
// and in JSON: markup and quotes escaped, code page 437 letters as their Unicode glyphs.
TEST(WebText, NamesAreEscapedForHtmlAndJsonAsUnicode) {
    struct Case {
        std::string cp437;
        std::string html;
        std::string json;
    } const cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
         "\"\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\""},
        {"\" onmouseover=x '", "&quot; onmouseover=x &#39;", "\"\\\" onmouseover=x '\""},
        {"Tom & Jerry", "Tom &amp; Jerry", "\"Tom \\u0026 Jerry\""},
        {"back\\slash", "back\\slash", "\"back\\\\slash\""},
        // J\x81rgen is Jürgen; \xB0\xDB are a shade and a full block; 0x7F is the house glyph
        {"J\x81rgen \xB0\xDB\x7F", "J\xC3\xBCrgen \xE2\x96\x91\xE2\x96\x88\xE2\x8C\x82",
         "\"J\xC3\xBCrgen \xE2\x96\x91\xE2\x96\x88\xE2\x8C\x82\""},
        // a control byte an older door stored is no glyph of the name
        {"a\x1b[2Jb\x07", "a [2Jb ", "\"a [2Jb \""},
        {"", "", "\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(html_text(c.cp437), c.html) << c.cp437;
        EXPECT_EQ(json_string(c.cp437), c.json) << c.cp437;
    }
}

}  // namespace
