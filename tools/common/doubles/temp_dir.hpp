// A scratch folder for one test, beside the test program (so that under Wine it has a full
// Windows path too). Removed with everything in it when the object goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaline::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder in the module's path form: no trailing separator, backslashes on Windows.
  const std::string& path() const { return path_; }
  // path() + "\" + relative, with '/' in relative turned into the separator.
  std::string Path(const std::string& relative) const;
  // Writes a file (creating its folders); relative uses '/' between folders.
  void Write(const std::string& relative, const std::string& content) const;
  void Write(const std::string& relative, const std::vector<uint8_t>& content) const;
  void MakeFolder(const std::string& relative) const;
  // A file of size bytes that takes no room on disk (all zeros).
  void WriteSparse(const std::string& relative, uint64_t size) const;

 private:
  std::string path_;
};

}  // namespace tessaline::test
