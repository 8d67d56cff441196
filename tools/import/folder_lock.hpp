// One import at a time per ground folder. The lock is the system's, on a file in the folder
// whose name the module never reads: it ends with its holder, so a killed import never
// blocks the next one.
#pragma once

#include <string>

#include "common/report/import_files.hpp"
#include "file_ops.hpp"

namespace tessaline::tools {

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() { Release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock of folder (which exists), trying for waitMs while another process holds
  // it. False with the reason otherwise: busy is true when another import holds it.
  bool Acquire(const fs::path& folder, int waitMs, bool& busy, std::string& why);
  void Release();

 private:
  fs::path file_;
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace tessaline::tools
