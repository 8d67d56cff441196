// The thin layer between the module's logic and the operating system. The logic calls only
// what is declared here; os_windows.cpp implements it on KERNEL32, os_posix.cpp on POSIX
// for the native build. Paths are always in the Windows form (backslash separators); the
// POSIX implementation translates them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The calling convention of the audio library's entry points and of anything exported to
// look like them. It only exists on 32-bit Windows; elsewhere it is the default one.
#if defined(_WIN32) && defined(__i386__)
#define TESSALINE_STDCALL __attribute__((stdcall))
#else
#define TESSALINE_STDCALL
#endif

namespace tessaline {

// Why a file gave no bytes; ok when it did. The order is the order of the tests.
enum class FileRead : uint8_t {
  ok,
  missing,     // cannot be opened (absent, no access)
  notRegular,  // a folder, FIFO, device or socket: never opened for reading
  tooLarge,    // longer than the caller's limit: not read
  noMemory,    // its bytes cannot be held
  readError,   // the read itself failed or came short
};
// A short text for each, for tools and the log.
constexpr const char* FileReadText(FileRead result) {
  switch (result) {
    case FileRead::ok:
      return "read";
    case FileRead::missing:
      return "cannot be opened";
    case FileRead::notRegular:
      return "not a regular file";
    case FileRead::tooLarge:
      return "too large";
    case FileRead::noMemory:
      return "too large to hold in memory";
    case FileRead::readError:
      return "could not be read";
  }
  return "could not be read";
}

// Every operating-system service the logic uses. The default implementation of each method
// is the real one of the build (KERNEL32 or POSIX); tests derive from it to drive time, to
// inject failures or to hand out memory, and override only what they need.
class Platform {
 public:
  virtual ~Platform() = default;

  // GetPrivateProfileStringA: value of key in section of the INI file at path, cut to
  // size - 1 characters and always terminated; defaultValue when file, section or key is
  // missing. Returns the number of characters copied, without the terminator.
  virtual uint32_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, uint32_t size, const char* path);

  // FindFirstFileA/FindNextFileA/FindClose over search (directory + pattern): calls onName
  // with each matching entry's bare name, in the order the file system returns them.
  virtual void FindFiles(const std::string& search,
                         const std::function<void(const char* name)>& onName);

  // Reads the whole file at path in binary mode into out (replacing its content). False when
  // the file cannot be opened or read or its bytes cannot be held; out is then empty.
  virtual bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
  // The same with the reason as a value, reading nothing that is not a regular file (a FIFO
  // or a device would block or never end) and nothing longer than maxBytes.
  virtual FileRead ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                                  std::vector<uint8_t>& out);

  // Appends size bytes to the file at path, creating it when missing. False on any failure.
  virtual bool AppendToFile(const std::string& path, const void* data, size_t size);
  // Moves the file at from to to, replacing a file already there (MoveFileExA).
  virtual bool MoveFileReplacing(const std::string& from, const std::string& to);
  // Empties the file at path, which must exist. False on any failure.
  virtual bool TruncateFile(const std::string& path);
  // Size and last-write time (in the system's own units) of the file at path; false when
  // it cannot be asked.
  virtual bool FileStampOf(const std::string& path, uint64_t* size, uint64_t* writeTime);

  // GetTickCount64: milliseconds since an arbitrary start, never wrapping.
  virtual uint64_t TickMs();
  virtual void SleepMs(uint32_t milliseconds);

  // LoadLibraryA / GetProcAddress. A bare name is looked for beside the running program
  // first, as Windows does. Null on failure.
  virtual void* LoadSharedLibrary(const char* name);
  virtual void* FindSymbol(void* library, const char* name);
  // Why FindSymbol could read outside a loaded library's image (its export directory
  // damaged: pe_exports.hpp); empty when it cannot. Only a Windows image has such a table.
  virtual std::string ExportTableDamageOf(void* library);

  // Code memory for the patch installer. AllocateExecutable gives size bytes readable,
  // writable and executable (null on failure); MakeWritable makes a range of existing code
  // writable and executable, reporting the old protection; FlushCode flushes the
  // instruction cache over a range.
  virtual void* AllocateExecutable(size_t size);
  virtual void FreeExecutable(void* memory);
  virtual bool MakeWritable(void* address, size_t size, uint32_t* oldProtection);
  virtual bool RestoreProtection(void* address, size_t size, uint32_t oldProtection);
  virtual void FlushCode(void* address, size_t size);
};

// The build's real implementation; one instance for the life of the program.
Platform& SystemPlatform();

// Full file name of a loaded module (null: the running program's executable), however long.
// Empty when the system cannot tell.
std::string ModuleFileName(void* module);

// Stops thread attach and detach notifications for a module (DisableThreadLibraryCalls).
void DisableThreadNotifications(void* module);

// Keeps the module that holds address loaded until the process ends, whatever FreeLibrary
// calls follow (GetModuleHandleExA with the pin flag).
void PinModuleContaining(const void* address);

// Starts a detached thread running routine(argument); false when it cannot be created.
bool StartDetachedThread(uint32_t (*routine)(void*), void* argument);

}  // namespace tessaline
