/*
 * Wraps another Platform so that file calls behave as they do for the module on Windows. A path is
 * first held against the length limit, then its letter case is matched to what is on disk, and
 * only then does the inner platform get it. Reads, searches and profile lookups that fail the
 * limit are recorded for the long-path report, while the queries about stamps, folders and denied
 * access apply the limit without recording anything.
 */
#include "module_view.hpp"

#include <cstring>

#include "common/doubles/fault_switches.hpp"
#include "doctor_paths.hpp"

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessaline {

namespace {

#if !defined(_WIN32)
// Folds ASCII letters alone, so other bytes of a name must match exactly.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  // Both names must end together, or "run" would match "run_l".
  return a[i] == '\0' && i == b.size();
}
#endif

// The folder part of a search (directory + pattern), and the pattern.
void SplitSearch(const std::string& search, std::string& folder, std::string& pattern) {
  // The folder keeps its trailing separator, so folder + pattern gives the search back: "a\b*.wav"
  // splits into "a\" and "b*.wav".
  size_t at = search.find_last_of("\\/");
  folder = at == std::string::npos ? std::string() : search.substr(0, at + 1);
  pattern = at == std::string::npos ? search : search.substr(at + 1);
}

}  // namespace

#if defined(_WIN32)

std::string ModuleView::Resolved(const std::string& path) {
  return path;
}

#else

std::string ModuleView::Resolved(const std::string& path) {
  struct stat info;
  std::string native = ShownPath(path);
  // lstat does not follow links, so a link whose target is gone still counts as there.
  if (lstat(native.c_str(), &info) == 0) return path;
  // Part by part: each kept as it is where it is there, else the entry that matches it.
  std::string done = !path.empty() && IsPathSeparator(path[0]) ? "/" : "";
  size_t at = done.size();
  bool lost = false;  // a part found under no case: the rest stays as given
  // at may equal the path's size after a trailing separator; that last part is empty and adds
  // nothing.
  while (at <= path.size()) {
    size_t end = at;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    std::string part = path.substr(at, end - at);
    if (!part.empty()) {
      std::string candidate = done + part;
      if (!lost && lstat(candidate.c_str(), &info) != 0) {
        std::string match;
        if (DIR* dir = opendir(done.empty() ? "." : done.c_str())) {
          // If several entries differ only in case, the first one listed is taken.
          while (dirent* entry = readdir(dir)) {
            if (SameIgnoringCase(entry->d_name, part)) {
              match = entry->d_name;
              break;
            }
          }
          closedir(dir);
        }
        if (match.empty()) {
          // From here on no folder is searched, and the result names a path that is not there, so
          // opening it fails as it should.
          lost = true;
        } else {
          candidate = done + match;
        }
      }
      done = candidate;
    }
    if (end < path.size()) done += '/';
    at = end + 1;
  }
  return done;
}

#endif

// Counts requests, not distinct paths: the same path asked for twice counts twice. A path of
// exactly 259 characters passes.
bool ModuleView::TooLong(const std::string& path) {
  if (path.size() <= kModulePathLimit) return false;
  // Only the first 64 folders are kept, which bounds the memory; the count goes on.
  if (tooLongCount_++ < 64) {
    std::string folder, pattern;
    SplitSearch(path, folder, pattern);
    tooLongPrefixes_.push_back(folder);
  }
  if (path.size() > longest_.size()) longest_ = path;
  return true;
}

bool ModuleView::TooLongUnder(const std::string& prefix) const {
  for (const std::string& folder : tooLongPrefixes_) {
    // Compared both ways, since the prefix may be shorter than a kept folder or reach past it into
    // the file name, which is not kept.
    if (folder.compare(0, prefix.size(), prefix) == 0 ||
        prefix.compare(0, folder.size(), folder) == 0)
      return true;
  }
  return false;
}

uint32_t ModuleView::ReadProfileString(const char* section, const char* key,
                                       const char* defaultValue, char* buffer, uint32_t size,
                                       const char* path) {
  if (TooLong(path)) {
    // As Windows does for a file it cannot open: the default, cut to the buffer.
    if (size == 0) return 0;
    size_t length = std::strlen(defaultValue);
    // Leaves room for the terminator: "0.85" into a buffer of 4 gives "0.8" and returns 3.
    if (length > size - 1) length = size - 1;
    std::memcpy(buffer, defaultValue, length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
  }
  return inner_.ReadProfileString(section, key, defaultValue, buffer, size, Resolved(path).c_str());
}

void ModuleView::FindFiles(const std::string& search,
                           const std::function<void(const char* name)>& onName) {
  // The limit applies to the whole search, pattern included. Below, only the folder is resolved,
  // since a wildcard is not the name of an entry.
  if (TooLong(search)) return;
  std::string folder, pattern;
  SplitSearch(search, folder, pattern);
  // A name found whose full path is past the limit cannot be opened: it is still listed, as
  // FindNextFileA lists it, and its open fails.
  inner_.FindFiles(Resolved(folder) + pattern, onName);
}

bool ModuleView::ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  return ReadFileAtMost(path, UINT64_MAX, out) == FileRead::ok;
}

FileRead ModuleView::ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                                    std::vector<uint8_t>& out) {
  if (TooLong(path)) {
    // The swap empties the caller's buffer and gives up its memory, so no earlier content passes
    // for this file's.
    std::vector<uint8_t>().swap(out);
    return FileRead::missing;
  }
#if !defined(_WIN32)
  if (tools::FaultOn(tools::Fault::kBlockingOpen)) {
    // With this fault on, a plain open comes before the real read; on a named pipe without a
    // writer it blocks.
    int fd = open(ShownPath(Resolved(path)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
  }
#endif
  if (tools::FaultOn(tools::Fault::kNoSizeLimit)) maxBytes = UINT64_MAX;
  return inner_.ReadFileAtMost(Resolved(path), maxBytes, out);
}

bool ModuleView::FileStampOf(const std::string& path, uint64_t* size, uint64_t* writeTime) {
  // Tested here rather than through TooLong, so that asking for a stamp does not add to the count.
  if (path.size() > kModulePathLimit) return false;
  return inner_.FileStampOf(Resolved(path), size, writeTime);
}

bool ModuleView::IsFolderHere(const std::string& path) {
  return path.size() <= kModulePathLimit && IsFolder(Resolved(path));
}

bool ModuleView::FileDenied(const std::string& path) {
  if (path.size() > kModulePathLimit) return false;
  std::vector<uint8_t> none;
  std::string resolved = Resolved(path);
  // A limit of 0 bytes, since the content does not matter: a file that reads as missing and yet
  // has a stamp is there but cannot be opened.
  return inner_.ReadFileAtMost(resolved, 0, none) == FileRead::missing &&
         inner_.FileStampOf(resolved, nullptr, nullptr);
}

bool ModuleView::FolderDenied(const std::string& path) {
  // A folder that is not there, or whose path is too long, is not called denied.
  if (!IsFolderHere(path)) return false;
  // Any folder but a drive's root lists "." at least.
  bool any = false;
  inner_.FindFiles(Resolved(path) + "\\*", [&](const char*) { any = true; });
  return !any;
}

}  // namespace tessaline
