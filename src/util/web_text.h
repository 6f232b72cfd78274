// SPDX-License-Identifier: MIT
// The door's texts (code page 437 bytes, from the statistics file, a packet or a drop file) as
// a web page or JSON shows them: each byte as its Unicode glyph in UTF-8, then escaped, so
// that a name such as `<script>` or `" onmouseover=` stays a name on the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The bytes as UTF-8, each as the glyph the PC shows for it.
std::string cp437_to_utf8(std::string_view cp437);
// UTF-8 text with & < > " ' written as character references: safe as element text and as a
// quoted attribute value alike.
std::string html_escaped_utf8(std::string_view utf8);
// cp437_to_utf8, then html_escaped_utf8.
std::string html_text(std::string_view cp437);
// A JSON string in its quotes: the bytes as UTF-8, " and \ escaped, controls and < > & as
// \u00XX (so that the JSON may also stand inside a page).
std::string json_string(std::string_view cp437);
