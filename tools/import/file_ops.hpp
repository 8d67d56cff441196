// The file system as import uses it: any name in UTF-8, wide-character calls on Windows, and
// every failure with the system's own words for it. No call here ever replaces a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/os.hpp"

namespace tessaline::tools {

namespace fs = std::filesystem;

// UTF-8 text to a path and back, whatever the system's code page.
fs::path PathOf(const std::string& utf8);
std::string TextOf(const fs::path& path);

// The system's message for an errno value, and for the calling thread's last Windows error.
std::string ErrnoText(int error);
std::string LastErrorText();

// Writes size bytes as a new file at path: fails when anything is there already. Whatever
// fails, no part of the file is left behind and why holds the system's message.
bool WriteNewFile(const fs::path& path, const uint8_t* data, size_t size, std::string& why);

// Renames from to to on the same volume, failing when to exists: a file is never replaced.
bool MoveNoReplace(const fs::path& from, const fs::path& to, std::string& why);

// The system's platform with the calls import makes by name (reading the inputs, listing a
// bank) in wide characters on Windows, so that a name outside the code page works; names go
// in and come out as UTF-8.
Platform& Utf8Platform();

// This process's id, which names its part files.
int ProcessId();

// The running program's full file name, in UTF-8.
std::string ProgramFile();

}  // namespace tessaline::tools
