// Names and paths as a terminal or a page may show them: a file name can hold any byte.
#pragma once

#include <string>
#include <string_view>

namespace tessaline::tools {

// By the module's own rule (platform/printable_text): control characters and bytes that are
// not UTF-8 as \xNN, the C1 controls, the bidirectional overrides and isolates and the line
// and paragraph separators as \u{NNNN}, every other character as it is; so that a name cannot
// clear a terminal, move its cursor, start a new line of the report or turn the text after it
// around.
std::string Printable(std::string_view text);

}  // namespace tessaline::tools
