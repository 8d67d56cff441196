#include "module/log_file.hpp"

#include <utility>

namespace tessaline {

LogFile::LogFile(Platform& platform, std::string path, uint64_t cap)
    : platform_(platform), path_(std::move(path)), cap_(cap) {}

void LogFile::Begin() {
  uint64_t size = 0;
  if (platform_.FileStampOf(path_, &size, nullptr))
    platform_.MoveFileReplacing(path_, path_ + ".1");
  size_ = 0;
}

void LogFile::Write(const std::string& text) {
  if (text.empty()) return;
  if (size_ > 0 && size_ + text.size() > cap_) {
    platform_.MoveFileReplacing(path_, path_ + ".1");
    size_ = 0;
  }
  if (platform_.AppendToFile(path_, text.data(), text.size())) size_ += text.size();
}

}  // namespace tessaline
