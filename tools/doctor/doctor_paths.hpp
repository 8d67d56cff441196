// The few file-system questions the module's platform layer does not answer, in the module's
// path form: no trailing separator.
#pragma once

#include <string>

namespace tessaline {

// Either system's: a path the player gives may hold both.
bool IsPathSeparator(char c);

std::string CurrentFolder();
bool IsFolder(const std::string& path);
std::string AbsoluteFolder(const std::string& path);
// A module path as the player's system writes it.
std::string ShownPath(const std::string& path);

}  // namespace tessaline
