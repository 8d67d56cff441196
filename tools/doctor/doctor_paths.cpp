#include "doctor_paths.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessaline {

namespace {

// The module joins "\name" to a folder, so the folder keeps no separator at its end. A
// drive root "C:\" becomes "C:", and joining gives "C:\name" again.
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.pop_back();
  if (path.size() == 1 && IsPathSeparator(path[0])) path.clear();
  return path;
}

}  // namespace

bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

#if defined(_WIN32)

std::string CurrentFolder() {
  DWORD length = GetCurrentDirectoryA(0, nullptr);
  if (length == 0) return ".";
  std::string folder(length, '\0');
  length = GetCurrentDirectoryA(length, folder.data());
  folder.resize(length);
  return WithoutTrailingSeparator(folder);
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.empty() ? "\\" : path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Full paths only: the profile reader looks for a path without a folder in the Windows folder.
std::string AbsoluteFolder(const std::string& path) {
  DWORD length = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return WithoutTrailingSeparator(path);
  std::string full(length, '\0');
  length = GetFullPathNameA(path.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return WithoutTrailingSeparator(full);
}

std::string ShownPath(const std::string& path) {
  return path;
}

#else

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return WithoutTrailingSeparator(buffer);
}

bool IsFolder(const std::string& path) {
  struct stat info;
  std::string native = ShownPath(path);
  return stat(native.empty() ? "/" : native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string AbsoluteFolder(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return WithoutTrailingSeparator(path);
  return WithoutTrailingSeparator(buffer);
}

// The module builds its paths with backslashes; here they are separators.
std::string ShownPath(const std::string& path) {
  std::string shown = path;
  for (char& c : shown) {
    if (c == '\\') c = '/';
  }
  return shown;
}

#endif

}  // namespace tessaline
