// KERNEL32 implementation of the platform layer, for the Windows build.
#if defined(_WIN32)

#include <windows.h>

#include <new>

#include "platform/os.hpp"
#include "platform/pe_exports.hpp"

namespace tessaline {

namespace {

// Whether path is a file on disk (ok), else missing or notRegular. The type is asked through
// an open for attributes only: opening a pipe or a device to read or write may wait for the
// other end or never end.
FileRead DiskFile(const std::string& path) {
  // Any failure of this query counts as missing, so a path that exists but cannot be queried is
  // reported the same way as one that is absent.
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileRead::missing;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return FileRead::notRegular;
  // Sharing read, write and delete keeps this brief probe from blocking another program that
  // opens, renames or deletes the file meanwhile.
  HANDLE probe = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return FileRead::missing;
  DWORD type = GetFileType(probe);
  CloseHandle(probe);
  return type == FILE_TYPE_DISK ? FileRead::ok : FileRead::notRegular;
}

}  // namespace

// The result is the number of characters copied, without the terminator; a value that does not fit
// is cut to the buffer.
uint32_t Platform::ReadProfileString(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, uint32_t size, const char* path) {
  return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, path);
}

// Passes bare names without their folder, and directories too when they match. The pointer given
// to onName is good only during that call, because the next entry overwrites data.
void Platform::FindFiles(const std::string& search,
                         const std::function<void(const char* name)>& onName) {
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstFileA(search.c_str(), &data);
  if (handle == INVALID_HANDLE_VALUE) return;
  // FindFirstFileA has already filled in the first entry, so the body runs before the first
  // FindNextFileA.
  do {
    onName(data.cFileName);
  } while (FindNextFileA(handle, &data));
  FindClose(handle);
}

// UINT64_MAX lifts the caller's limit only; the 0x7FFFFFFF byte ceiling in ReadFileAtMost still
// applies.
bool Platform::ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  return ReadFileAtMost(path, UINT64_MAX, out) == FileRead::ok;
}

FileRead Platform::ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                                  std::vector<uint8_t>& out) {
  // Swapping with an empty vector also gives back the old capacity, which clear() would keep.
  std::vector<uint8_t>().swap(out);
  FileRead kind = DiskFile(path);
  if (kind != FileRead::ok) return kind;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileRead::missing;
  FileRead result = FileRead::ok;
  LARGE_INTEGER size;
  // Asked again on the open handle, because the path can come to name something else between
  // DiskFile and this open.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    result = FileRead::notRegular;  // a pipe or a device: its size means nothing
  } else if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
    result = FileRead::readError;
  } else if (static_cast<unsigned long long>(size.QuadPart) > maxBytes ||
             static_cast<unsigned long long>(size.QuadPart) > 0x7FFFFFFFull) {
    // A size equal to the limit still passes: with maxBytes 100, a file of 100 bytes is read and
    // one of 101 is refused.
    result = FileRead::tooLarge;
  } else {
    try {
      out.resize(static_cast<size_t>(size.QuadPart));
      size_t done = 0;
      // ReadFile may deliver less than asked, so the loop goes on until the measured size is
      // filled. An empty file skips it and stays ok.
      while (result == FileRead::ok && done < out.size()) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(out.size() - done);
        // Zero bytes before the measured size means that the file shrank; without this test the
        // loop would never end.
        if (!ReadFile(file, out.data() + done, want, &got, nullptr) || got == 0)
          result = FileRead::readError;
        done += got;
      }
    } catch (...) {
      // A failed resize lands here instead of leaving the function, so the handle below is still
      // closed.
      result = FileRead::noMemory;
    }
  }
  CloseHandle(file);
  if (result != FileRead::ok) std::vector<uint8_t>().swap(out);
  return result;
}

// Creates the file when it is absent, even for size 0. After a failure, the chunks already written
// stay in the file.
bool Platform::AppendToFile(const std::string& path, const void* data, size_t size) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes the system put each write at the current end of
  // the file, so no seek is needed.
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const char* bytes = static_cast<const char*>(data);
  bool ok = true;
  while (ok && size > 0) {
    DWORD wrote = 0;
    // WriteFile counts in 32 bits, so large data goes in pieces: 0x50000000 bytes become
    // 0x40000000 and then up to 0x10000000.
    DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    ok = WriteFile(file, bytes, want, &wrote, nullptr) && wrote > 0;
    bytes += wrote;
    size -= wrote;
  }
  CloseHandle(file);
  return ok;
}

bool Platform::MoveFileReplacing(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a copy
  // and a delete.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool Platform::TruncateFile(const std::string& path) {
  if (DiskFile(path) != FileRead::ok) return false;
  // TRUNCATE_EXISTING needs GENERIC_WRITE and fails on an absent file, so this never creates one.
  // The open itself does the emptying.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// Either output may be null, and neither is touched on failure. The time is a FILETIME value in
// 100-nanosecond units.
bool Platform::FileStampOf(const std::string& path, uint64_t* size, uint64_t* writeTime) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (size != nullptr) {
    *size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  }
  if (writeTime != nullptr) {
    *writeTime = static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                 data.ftLastWriteTime.dwLowDateTime;
  }
  return true;
}

uint64_t Platform::TickMs() {
  // The 64-bit counter does not wrap after about 49.7 days as the 32-bit one does.
  return GetTickCount64();
}

void Platform::SleepMs(uint32_t milliseconds) {
  Sleep(milliseconds);
}

void* Platform::LoadSharedLibrary(const char* name) {
  return reinterpret_cast<void*>(LoadLibraryA(name));
}

void* Platform::FindSymbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string Platform::ExportTableDamageOf(void* library) {
  ImageLayout layout;
  std::string error;
  // A module handle from LoadLibraryA is the address where the image is mapped, so its headers can
  // be read straight from it.
  if (!LoadedImageLayout(static_cast<const uint8_t*>(library), layout, error)) {
    return "its headers in memory: " + error;
  }
  return ExportTableDamage(layout);
}

void* Platform::AllocateExecutable(size_t size) {
  return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
}

void Platform::FreeExecutable(void* memory) {
  // MEM_RELEASE demands size 0 and the exact address that VirtualAlloc returned.
  if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}

// Protection changes by whole pages, so neighbours on the same pages are affected; execute access
// stays on for code there. The old value reported is that of the first page.
bool Platform::MakeWritable(void* address, size_t size, uint32_t* oldProtection) {
  DWORD old = 0;
  BOOL ok = VirtualProtect(address, size, PAGE_EXECUTE_READWRITE, &old);
  if (oldProtection != nullptr) *oldProtection = old;
  return ok != FALSE;
}

bool Platform::RestoreProtection(void* address, size_t size, uint32_t oldProtection) {
  // VirtualProtect fails without a place for the previous protection, even when nobody wants it.
  DWORD ignored = 0;
  return VirtualProtect(address, size, oldProtection, &ignored) != FALSE;
}

void Platform::FlushCode(void* address, size_t size) {
  FlushInstructionCache(GetCurrentProcess(), address, size);
}

Platform& SystemPlatform() {
  static Platform platform;
  return platform;
}

std::string ModuleFileName(void* module) {
  // Grow the buffer until the name fits: a path may be longer than MAX_PATH.
  std::string name(260, '\0');
  for (;;) {
    DWORD length = GetModuleFileNameA(static_cast<HMODULE>(module), name.data(),
                                      static_cast<DWORD>(name.size()));
    if (length == 0) return std::string();
    // A cut name returns the full buffer size, so only a smaller length proves a fit: 259 fits in
    // 260, while 260 means trying again with 520.
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    // Sizes double from 260 to 133120, the first at or above 131072, so the loop gives up after
    // ten tries.
    if (name.size() >= 32768 * 4) return std::string();
    name.resize(name.size() * 2);
  }
}

void PinModuleContaining(const void* address) {
  HMODULE pinned = nullptr;
  // The pin keeps the module loaded until the process ends, whatever number of FreeLibrary calls
  // follow.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     static_cast<LPCSTR>(address), &pinned);
}

void DisableThreadNotifications(void* module) {
  DisableThreadLibraryCalls(static_cast<HMODULE>(module));
}

namespace {
struct ThreadStart {
  uint32_t (*routine)(void*);
  void* argument;
};
DWORD WINAPI ThreadEntry(LPVOID raw) {
  // Copied and freed before the routine runs, so the heap block does not stay behind if the
  // routine never returns.
  ThreadStart begin = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  return begin.routine(begin.argument);
}
}  // namespace

bool StartDetachedThread(uint32_t (*routine)(void*), void* argument) {
  ThreadStart* start = new (std::nothrow) ThreadStart{routine, argument};
  if (start == nullptr) return false;
  HANDLE thread = CreateThread(nullptr, 0, ThreadEntry, start, 0, nullptr);
  if (thread == nullptr) {
    // ThreadEntry frees the block only if the thread exists; here ownership is still with the
    // caller.
    delete start;
    return false;
  }
  // Closing the handle does not stop the thread; it only gives up the means to wait for it.
  CloseHandle(thread);
  return true;
}

}  // namespace tessaline

#endif  // _WIN32
