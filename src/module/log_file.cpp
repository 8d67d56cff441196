/*
 * Keeps a running count of the bytes in the log, so that Write can hold to the cap without asking
 * the platform for the size each time. Begin must come before the first Write, since it deals with
 * a file left from an earlier run.
 */
#include "module/log_file.hpp"

#include <utility>

namespace tessaline {

LogFile::LogFile(Platform& platform, std::string path, uint64_t cap)
    : platform_(platform), path_(std::move(path)), cap_(cap) {}

void LogFile::StartAfresh() {
  if (platform_.MoveFileReplacing(path_, path_ + ".1")) {
    size_ = 0;
    return;
  }
  uint64_t size = 0;
  if (!platform_.FileStampOf(path_, &size, nullptr)) {
    size_ = 0;  // nothing there to move
    return;
  }
  if (platform_.TruncateFile(path_)) {
    size_ = 0;
    size_t slash = path_.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    std::string cap = cap_ % (1u << 20) == 0 ? std::to_string(cap_ >> 20) + " MB"
                                             : std::to_string(cap_) + " bytes";
    note_ = name + ".1 cannot be replaced (a folder, read-only or locked): the older log was " +
            "emptied instead of moved there, to keep " + name + " within " + cap + "\r\n";
    return;
  }
  size_ = size;  // neither: only what still fits under the cap is written
}

void LogFile::Begin() {
  uint64_t size = 0;
  size_ = 0;
  if (platform_.FileStampOf(path_, &size, nullptr)) StartAfresh();
}

void LogFile::Write(const std::string& text) {
  if (text.empty()) return;
  // An empty file is not moved aside, as that would gain no room; a text longer than the whole cap
  // is cut below instead.
  if (size_ > 0 && size_ + note_.size() + text.size() > cap_) StartAfresh();
  if (size_ >= cap_) return;
  std::string joined;
  const std::string* chunk = &text;
  if (!note_.empty()) {
    joined = note_ + text;
    chunk = &joined;
  }
  size_t count = chunk->size();
  if (count > cap_ - size_) count = static_cast<size_t>(cap_ - size_);
  // After a failed append the count and the note stay as they were, so the note goes out with the
  // next text.
  if (platform_.AppendToFile(path_, chunk->data(), count)) {
    size_ += count;
    note_.clear();
  }
}

}  // namespace tessaline
