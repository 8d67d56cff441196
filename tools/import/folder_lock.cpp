#include "folder_lock.hpp"

#include <cerrno>
#include <chrono>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessaline::tools {

namespace {
constexpr int kRetryMs = 100;
}

#if defined(_WIN32)

bool FolderLock::Acquire(const fs::path& folder, int waitMs, bool& busy, std::string& why) {
  busy = false;
  file_ = folder / kLockFileName;
  for (int waited = 0;; waited += kRetryMs) {
    // Opened by one process only, and gone when its handle closes, however the process ends.
    HANDLE h = CreateFileW(file_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = h;
      return true;
    }
    DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
      why = LastErrorText();
      return false;
    }
    if (waited >= waitMs) {
      busy = true;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
  }
}

void FolderLock::Release() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

#else

bool FolderLock::Acquire(const fs::path& folder, int waitMs, bool& busy, std::string& why) {
  busy = false;
  file_ = folder / kLockFileName;
  for (int waited = 0;;) {
    int fd = open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      why = ErrnoText(errno);
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before may have removed the file after this open: then the lock is on a
      // file nobody else will see, and the name must be locked afresh.
      struct stat held {
      }, named{};
      if (fstat(fd, &held) == 0 && stat(file_.c_str(), &named) == 0 &&
          held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
        fd_ = fd;
        return true;
      }
      close(fd);
      continue;
    }
    int error = errno;
    close(fd);
    if (error != EWOULDBLOCK) {
      why = ErrnoText(error);
      return false;
    }
    if (waited >= waitMs) {
      busy = true;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    waited += kRetryMs;
  }
}

void FolderLock::Release() {
  if (fd_ < 0) return;
  // Removed while still held, so that no one locks the name between the two.
  unlink(file_.c_str());
  close(fd_);
  fd_ = -1;
}

#endif

}  // namespace tessaline::tools
