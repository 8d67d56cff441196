/*
 * Matches a name against a wildcard pattern in one loop, remembering only the latest star so that
 * a mismatch can lengthen its run and retry.
 */
#include "platform/wildcard.hpp"

namespace tessaline {

namespace {
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool WildcardMatch(const char* pattern, const char* name) {
  // Greedy match with one backtrack point: linear in practice, no recursion.
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || (*pattern != '\0' && Lower(*pattern) == Lower(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern != nullptr) {
      // For "*ab" and "aab", the star first takes nothing, fails at the second a, then takes one a
      // and matches.
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace tessaline
