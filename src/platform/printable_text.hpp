// Text from files and folders (names can hold any byte) made safe to show in a log, a
// terminal or a page.
#pragma once

#include <string>
#include <string_view>

namespace tessaline {

// Control characters (below 0x20, and 0x7F) and bytes that are not UTF-8 as \xNN; the C1
// controls (U+0080..U+009F), the bidirectional overrides and isolates (U+202A..U+202E,
// U+2066..U+2069) and the line and paragraph separators (U+2028, U+2029) as \u{NNNN}; every
// other character as it is. So a name cannot clear a terminal, move its cursor, start a new
// line or turn the text after it around.
std::string PrintableText(std::string_view text);

}  // namespace tessaline
