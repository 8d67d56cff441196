/*
 * Wraps the system calls behind import's file work, with a Windows and a POSIX version of most.
 * Text is UTF-8 at the borders and becomes a path only through PathOf, and TextOf turns it back.
 * WriteNewFile and MoveNoReplace leave the check for an existing name to the system call itself,
 * so no other process can slip in between a check and the act. Both report failure as false with
 * the reason in why, which has to be fetched before a later call overwrites the system's error.
 */
#include "file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tessaline::tools {

// Going through char8_t tells the path that the bytes are UTF-8; a plain string would be read in
// the code page on Windows.
fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string TextOf(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::string ErrnoText(int error) {
  return std::strerror(error);
}

// Call it straight after the failed call, since any system call in between may change the error it
// reads.
std::string LastErrorText() {
#if defined(_WIN32)
  DWORD code = GetLastError();
  wchar_t buffer[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buffer, 512, nullptr);
  while (n > 0 && (buffer[n - 1] == L'\n' || buffer[n - 1] == L'\r' || buffer[n - 1] == L'.')) --n;
  // A code without a message still gives something to search for, such as "system error 5". The
  // loop above drops the final full stop and line break, so the text fits inside a longer message.
  if (n == 0) return "system error " + std::to_string(code);
  return TextOf(fs::path(std::wstring(buffer, n)));
#else
  return ErrnoText(errno);
#endif
}

bool WriteNewFile(const fs::path& path, const uint8_t* data, size_t size, std::string& why) {
#if defined(_WIN32)
  // CREATE_NEW makes the system refuse a name already in use, and the share mode 0 keeps others
  // from opening the file until it is closed. This early failure deletes nothing, since whatever
  // has the name is not ours.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = LastErrorText();
    return false;
  }
  bool ok = true;
  for (size_t done = 0; ok && done < size;) {
    DWORD wrote = 0;
    // WriteFile counts in 32 bits, so a large file goes out in pieces of at most 1 MiB.
    DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1 << 20));
    ok = WriteFile(file, data + done, want, &wrote, nullptr) && wrote > 0;
    if (!ok && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
    done += wrote;
  }
  // The data must be on the disk before the name says it is complete.
  ok = ok && FlushFileBuffers(file);
  // The reason is taken before CloseHandle, which could replace it; a failing close is reported
  // only if nothing failed earlier.
  if (!ok) why = LastErrorText();
  if (!CloseHandle(file) && ok) {
    ok = false;
    why = LastErrorText();
  }
  if (ok) return true;
  // Deleting has to wait for the close, because the handle does not share the file for deletion.
  DeleteFileW(path.c_str());
  return false;
#else
  // O_EXCL together with O_CREAT fails on any existing name, even a dangling link, so the unlink
  // further down can only meet a file made here.
  int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = ErrnoText(errno);
    return false;
  }
  size_t done = 0;
  int error = 0;
  while (done < size && error == 0) {
    ssize_t wrote = write(fd, data + done, std::min<size_t>(size - done, 1 << 20));
    // A signal that arrives before anything was written is no failure: the same piece is tried
    // again.
    if (wrote < 0 && errno == EINTR) continue;
    // A write that takes nothing without an error is a full disk all the same.
    if (wrote <= 0) error = wrote < 0 ? errno : ENOSPC;
    if (wrote > 0) done += static_cast<size_t>(wrote);
  }
  // The data must be on the disk before the name says it is complete.
  if (error == 0 && fsync(fd) != 0) error = errno;
  // Closing can report a late write error, so it counts, but it never hides an earlier one.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  why = ErrnoText(error);
  unlink(path.c_str());
  return false;
#endif
}

// On Windows the flags also leave out copying, so a move to another volume fails instead of
// turning into a slow copy. On POSIX the link fallback covers files only, as folders cannot be
// hard linked.
bool MoveNoReplace(const fs::path& from, const fs::path& to, std::string& why) {
#if defined(_WIN32)
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
  why = LastErrorText();
  return false;
#else
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the flag: a hard link fails on an existing name just the same.
    if (link(from.c_str(), to.c_str()) == 0) {
      if (unlink(from.c_str()) == 0) return true;
      // The old name could not be removed, so the new one is taken away again and the file keeps a
      // single name. The error is saved first because that second unlink may change errno.
      int error = errno;
      unlink(to.c_str());
      why = ErrnoText(error);
      return false;
    }
  }
  why = ErrnoText(errno);
  return false;
#endif
}

int ProcessId() {
#if defined(_WIN32)
  return static_cast<int>(GetCurrentProcessId());
#else
  return getpid();
#endif
}

std::string ProgramFile() {
#if defined(_WIN32)
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return "";
    // A full buffer means that the name was cut off, so the size doubles, from 260 to 520 and on,
    // until the name fits.
    if (n < name.size()) return TextOf(fs::path(name.substr(0, n)));
    name.resize(name.size() * 2);
  }
#else
  return ModuleFileName(nullptr);
#endif
}

#if defined(_WIN32)
namespace {

std::wstring Wide(const std::string& utf8) {
  return PathOf(utf8).wstring();
}

class WidePlatform : public Platform {
 public:
  void FindFiles(const std::string& search,
                 const std::function<void(const char* name)>& onName) override {
    WIN32_FIND_DATAW data;
    HANDLE handle = FindFirstFileW(Wide(search).c_str(), &data);
    // No match and a failed search look the same to the caller: onName is not called.
    if (handle == INVALID_HANDLE_VALUE) return;
    do {
      // The name comes without its folder, and its pointer is valid only during the call, so
      // onName must copy what it keeps.
      onName(TextOf(fs::path(data.cFileName)).c_str());
    } while (FindNextFileW(handle, &data));
    FindClose(handle);
  }

  FileRead ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                          std::vector<uint8_t>& out) override {
    // Swapping with an empty vector also releases the old memory, which clear would keep. On every
    // failure out ends up empty.
    std::vector<uint8_t>().swap(out);
    const fs::path name = PathOf(path);
    std::error_code ec;
    fs::file_status status = fs::status(name, ec);
    if (ec || !fs::exists(status)) return FileRead::missing;
    // A pipe, a device or a folder is never opened for reading: it may wait or never end.
    if (!fs::is_regular_file(status)) return FileRead::notRegular;
    uintmax_t size = fs::file_size(name, ec);
    if (ec) return FileRead::readError;
    // The limit is checked before memory is reserved; a file of exactly maxBytes is still read.
    if (size > maxBytes) return FileRead::tooLarge;
    std::ifstream in(name, std::ios::binary);
    if (!in) return FileRead::missing;
    try {
      out.resize(static_cast<size_t>(size));
    } catch (...) {
      return FileRead::noMemory;
    }
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // A file that shrank after it was measured gives fewer bytes and counts as a read error, not
    // as a short success.
    if (static_cast<uintmax_t>(in.gcount()) != size) {
      std::vector<uint8_t>().swap(out);
      return FileRead::readError;
    }
    return FileRead::ok;
  }
};

}  // namespace

Platform& Utf8Platform() {
  // Built on the first call and kept until the program ends, so the reference stays valid for
  // callers and is not theirs to delete.
  static WidePlatform platform;
  return platform;
}
#else
Platform& Utf8Platform() {
  return SystemPlatform();
}
#endif

}  // namespace tessaline::tools
