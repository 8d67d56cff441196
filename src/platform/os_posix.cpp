// POSIX implementation of the platform layer, for the native build.
#if !defined(_WIN32)

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/os.hpp"
#include "platform/profile_text.hpp"
#include "platform/wildcard.hpp"

namespace tessaline {

namespace {

// The logic builds Windows paths; here a backslash is a separator like '/'.
std::string NativePath(const std::string& path) {
  std::string native = path;
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

}  // namespace

bool Platform::AppendToFile(const std::string& path, const void* data, size_t size) {
  FILE* file = std::fopen(NativePath(path).c_str(), "ab");
  if (file == nullptr) return false;
  bool ok = std::fwrite(data, 1, size, file) == size;
  // Closing flushes the buffered bytes, so a full disk may show only here. fclose stands first in
  // the condition because the file must be closed after a short write too.
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

bool Platform::MoveFileReplacing(const std::string& from, const std::string& to) {
  // rename replaces an existing target in one step, but fails when the two paths lie on different
  // file systems.
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool Platform::TruncateFile(const std::string& path) {
  std::string native = NativePath(path);
  struct stat info;
  // Asking first keeps a folder, FIFO or device from being truncated.
  if (stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return truncate(native.c_str(), 0) == 0;
}

bool Platform::FileStampOf(const std::string& path, uint64_t* size, uint64_t* writeTime) {
  struct stat info;
  if (stat(NativePath(path).c_str(), &info) != 0) return false;
  if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
  // Seconds and nanoseconds join into one count: 2 s and 5 ns become 2000000005.
  if (writeTime != nullptr) {
    *writeTime = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000ull +
                 static_cast<uint64_t>(info.st_mtim.tv_nsec);
  }
  return true;
}

uint32_t Platform::ReadProfileString(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, uint32_t size, const char* path) {
  std::vector<uint8_t> text;
  bool haveText = ReadWholeFile(path, text);
  if (!haveText) {
    // Windows opens a profile that does not exist yet as an empty one, but only when its
    // folder exists; otherwise (and for anything it cannot read) there is no text at all.
    std::string native = NativePath(path);
    struct stat info;
    // ENOENT is also the answer when the folder itself is absent, so the folder is asked
    // separately below. Other failures leave haveText false.
    if (stat(native.c_str(), &info) != 0 && errno == ENOENT) {
      size_t slash = native.find_last_of('/');
      std::string folder = slash == std::string::npos ? std::string(".")
                           : slash == 0               ? std::string("/")
                                                      : native.substr(0, slash);
      haveText = stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
  }
  static const char kEmpty[1] = {'\0'};
  // Null means no text and kEmpty an empty file. data() of an empty vector may be null, which
  // would turn the second case into the first.
  const char* bytes = !haveText      ? nullptr
                      : text.empty() ? kEmpty
                                     : reinterpret_cast<const char*>(text.data());
  return ProfileStringFromText(bytes, text.size(), section, key, defaultValue, buffer, size);
}

void Platform::FindFiles(const std::string& search,
                         const std::function<void(const char* name)>& onName) {
  std::string native = NativePath(search);
  size_t slash = native.find_last_of('/');
  std::string directory = slash == std::string::npos ? std::string(".")
                          : slash == 0               ? std::string("/")
                                                     : native.substr(0, slash);
  std::string pattern = slash == std::string::npos ? native : native.substr(slash + 1);
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  // readdir also returns "." and "..", which are held against the pattern like other names.
  while (dirent* entry = readdir(dir)) {
    if (WildcardMatch(pattern.c_str(), entry->d_name)) onName(entry->d_name);
  }
  closedir(dir);
}

bool Platform::ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  return ReadFileAtMost(path, UINT64_MAX, out) == FileRead::ok;
}

FileRead Platform::ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                                  std::vector<uint8_t>& out) {
  // The swap releases the old memory, which clear() would keep, and leaves out empty for the early
  // returns.
  std::vector<uint8_t>().swap(out);
  std::string native = NativePath(path);
  // The type is asked before the open: opening a FIFO for reading blocks until a writer comes.
  struct stat info;
  if (stat(native.c_str(), &info) != 0) return FileRead::missing;
  if (!S_ISREG(info.st_mode)) return FileRead::notRegular;
  // Non-blocking too, for a file swapped for a FIFO between the two calls.
  int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FileRead::missing;
  FileRead result = FileRead::ok;
  // Asked again on the open descriptor, so type and size belong to the file that is read, whatever
  // the path names by now.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = FileRead::notRegular;
  } else if (static_cast<uint64_t>(info.st_size) > maxBytes ||
             static_cast<uint64_t>(info.st_size) > SIZE_MAX / 2) {
    // The limit is inclusive: with maxBytes 100, a file of 100 bytes is read and one of 101 is
    // refused.
    result = FileRead::tooLarge;
  } else {
    try {
      out.resize(static_cast<size_t>(info.st_size));
      size_t done = 0;
      // read may give fewer bytes than asked, so it repeats from done until the size seen above is
      // filled. Bytes appended meanwhile are not read.
      while (result == FileRead::ok && done < out.size()) {
        ssize_t got = read(fd, out.data() + done, out.size() - done);
        if (got < 0 && errno == EINTR) continue;
        // A 0 here means the file ended early, having shrunk since its size was asked.
        if (got <= 0)
          result = FileRead::readError;
        else
          done += static_cast<size_t>(got);
      }
    } catch (...) {
      // A failed resize throws; catching it keeps the reason a value and lets the descriptor be
      // closed below.
      result = FileRead::noMemory;
    }
  }
  close(fd);
  // Drops a partly filled buffer, so bytes are handed out only with ok.
  if (result != FileRead::ok) std::vector<uint8_t>().swap(out);
  return result;
}

uint64_t Platform::TickMs() {
  // The coarse clock is as cheap as GetTickCount64 and, like it, good to a few milliseconds,
  // which is all the 40, 350 and 400 ms rules need.
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
  // 12 s and 345678901 ns give 12345; the fraction of a millisecond is cut off.
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void Platform::SleepMs(uint32_t milliseconds) {
  // nanosleep wants its nanoseconds below one second, so 1500 ms is split into 1 s and 500000000
  // ns.
  timespec wait{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep writes the time left back into wait, so a signal neither shortens nor
  // restarts the whole sleep.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void* Platform::LoadSharedLibrary(const char* name) {
  std::string native = NativePath(name);
  if (native.find('/') == std::string::npos) {
    // Windows looks beside the running program first; so does this stand-in.
    std::string self = ModuleFileName(nullptr);
    size_t slash = self.find_last_of('/');
    if (slash != std::string::npos) {
      if (void* beside = dlopen((self.substr(0, slash + 1) + native).c_str(), RTLD_NOW)) {
        return beside;
      }
    }
  }
  // Reached by names with a separator and by bare names not loaded from beside the program; for
  // the latter dlopen searches the system's library paths.
  return dlopen(native.c_str(), RTLD_NOW);
}

void* Platform::FindSymbol(void* library, const char* name) {
  // The null test matters: dlsym may take a null handle as a request to search the whole program,
  // and a failed load would then seem to have the symbol.
  return library == nullptr ? nullptr : dlsym(library, name);
}

std::string Platform::ExportTableDamageOf(void*) {
  return "";  // a shared object's symbols are the dynamic linker's to check
}

void* Platform::AllocateExecutable(size_t size) {
  void* memory =
      mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, which is not null, while callers expect null.
  return memory == MAP_FAILED ? nullptr : memory;
}

void Platform::FreeExecutable(void* memory) {
  if (memory != nullptr) munmap(memory, 32);
}

namespace {
bool ProtectPages(void* address, size_t size, int protection) {
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // mprotect needs a page-aligned start. With 4096-byte pages, address 0x12345 and size 0x10 give
  // start 0x12000 and end 0x12355; the call covers whole pages, so neighbouring bytes change
  // protection too.
  uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(address) + size;
  return mprotect(reinterpret_cast<void*>(start), end - start, protection) == 0;
}
}  // namespace

// POSIX cannot tell a range's current protection; code pages are taken to be read-execute.
bool Platform::MakeWritable(void* address, size_t size, uint32_t* oldProtection) {
  // These are PROT_ bits, which RestoreProtection passes back to mprotect unchanged.
  if (oldProtection != nullptr) *oldProtection = PROT_READ | PROT_EXEC;
  return ProtectPages(address, size, PROT_READ | PROT_WRITE | PROT_EXEC);
}

bool Platform::RestoreProtection(void* address, size_t size, uint32_t oldProtection) {
  return ProtectPages(address, size, static_cast<int>(oldProtection));
}

void Platform::FlushCode(void* address, size_t size) {
  char* begin = static_cast<char*>(address);
  // Processors that do not keep their instruction cache in step with writes could otherwise run
  // the old bytes.
  __builtin___clear_cache(begin, begin + size);
}

Platform& SystemPlatform() {
  static Platform platform;
  return platform;
}

std::string ModuleFileName(void* module) {
  if (module == nullptr) {
    std::vector<char> buffer(260);
    for (;;) {
      ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (length < 0) return std::string();
      // readlink adds no terminator and cuts a long path silently. A result that fills the buffer
      // may be cut, so the buffer doubles, 260 to 520 and on, until there is room to spare.
      if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
      buffer.resize(buffer.size() * 2);
    }
  }
  Dl_info info;
  // dladdr looks up an address, so module must point into the loaded object.
  if (dladdr(module, &info) == 0 || info.dli_fname == nullptr) return std::string();
  return info.dli_fname;
}

void DisableThreadNotifications(void*) {}

// dlopen with RTLD_NODELETE on the module's own file keeps it loaded for good.
void PinModuleContaining(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) != 0 && info.dli_fname != nullptr) {
    // RTLD_NOLOAD only finds the object already loaded. The returned handle is dropped, since it
    // is never to be closed.
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

bool StartDetachedThread(uint32_t (*routine)(void*), void* argument) {
  struct Start {
    uint32_t (*routine)(void*);
    void* argument;
  };
  // Lives on the heap because this function may return before the new thread reads it.
  Start* start = new (std::nothrow) Start{routine, argument};
  if (start == nullptr) return false;
  pthread_t thread;
  auto trampoline = [](void* raw) -> void* {
    // Copied and freed before the routine runs, so a routine that never returns holds no memory of
    // it.
    Start begin = *static_cast<Start*>(raw);
    delete static_cast<Start*>(raw);
    begin.routine(begin.argument);
    return nullptr;
  };
  if (pthread_create(&thread, nullptr, trampoline, start) != 0) {
    // The trampoline will not run, so the block is still owned here.
    delete start;
    return false;
  }
  // Nobody joins the thread; detached, it gives its resources back when it ends.
  pthread_detach(thread);
  return true;
}

}  // namespace tessaline

#endif  // !_WIN32
