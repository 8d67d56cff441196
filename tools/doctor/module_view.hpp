// The file system as the module on Windows sees it, on any system the doctor runs on: names
// match whatever their letter case, a path longer than the module's ANSI file calls take is
// never opened, and what is there but cannot be read is told apart from what is not there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os.hpp"

namespace tessaline {

// MAX_PATH (260) less the terminator: the longest path FindFirstFileA, CreateFileA and
// GetPrivateProfileStringA open.
constexpr size_t kModulePathLimit = 259;

class ModuleView : public Platform {
 public:
  explicit ModuleView(Platform& inner) : inner_(inner) {}

  uint32_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                             char* buffer, uint32_t size, const char* path) override;
  void FindFiles(const std::string& search,
                 const std::function<void(const char* name)>& onName) override;
  bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) override;
  FileRead ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                          std::vector<uint8_t>& out) override;
  bool FileStampOf(const std::string& path, uint64_t* size, uint64_t* writeTime) override;

  // A folder there, whatever the letter case of its path.
  bool IsFolderHere(const std::string& path);
  // The file at path is there but cannot be opened (its permissions deny it).
  bool FileDenied(const std::string& path);
  // The folder is there but cannot be listed.
  bool FolderDenied(const std::string& path);

  // The paths asked for that were too long, and the longest of them.
  size_t tooLongCount() const { return tooLongCount_; }
  const std::string& longestTooLong() const { return longest_; }
  // Whether a path too long began with prefix.
  bool TooLongUnder(const std::string& prefix) const;

  // The path with each part that is not there under its own letter case replaced by the
  // entry of its folder that matches it ignoring case, as Windows finds it. On Windows the
  // path itself.
  static std::string Resolved(const std::string& path);

 private:
  bool TooLong(const std::string& path);

  Platform& inner_;
  size_t tooLongCount_ = 0;
  std::string longest_;
  std::vector<std::string> tooLongPrefixes_;  // the folders of the first few
};

}  // namespace tessaline
