// The Windows file-search wildcard rule as the POSIX listing applies it.
#pragma once

namespace tessaline {

// '*' matches any run of characters (the empty run included), '?' any one character;
// letters match regardless of case.
bool WildcardMatch(const char* pattern, const char* name);

}  // namespace tessaline
