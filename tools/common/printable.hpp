// Names and paths as a terminal or a page may show them: a file name can hold any byte.
#pragma once

#include <string>
#include <string_view>

namespace tessaline::tools {

// Control characters (below 0x20, and 0x7F) as \xNN, every other byte as it is, so that a
// name cannot clear a terminal, move its cursor or start a new line of the report.
std::string Printable(std::string_view text);

}  // namespace tessaline::tools
