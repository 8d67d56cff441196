// The run-time log's file beside the module.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os.hpp"

namespace tessaline {

// The log file, capped: text that would take it past the cap first moves it to path + ".1"
// (replacing the one before), and writing goes on in a fresh file. When that move fails (the
// ".1" a folder, read-only or locked) the file is emptied in place instead, and its first
// line says why; when it cannot be emptied either, text that would pass the cap is dropped.
// So the file never holds more than the cap. Every failure is silent.
class LogFile {
 public:
  LogFile(Platform& platform, std::string path, uint64_t cap);
  // A new run: the last run's log becomes path + ".1".
  void Begin();
  void Write(const std::string& text);
  const std::string& path() const { return path_; }

 private:
  // Moves the file aside, or else empties it; size_ is what is left in it.
  void StartAfresh();

  Platform& platform_;
  std::string path_;
  uint64_t cap_;
  uint64_t size_ = 0;
  std::string note_;  // the first line of a file emptied in place, until it is written
};

constexpr uint64_t kLogFileCap = 4u << 20;

}  // namespace tessaline
