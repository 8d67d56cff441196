// terminate_when PATTERN COUNT PROGRAM.exe: once COUNT files match PATTERN (a wildcard in its
// last part), ends every process of PROGRAM.exe with TerminateProcess, as the task manager
// does: none of its code runs after. For import's checks under Wine; it waits for at most 60 s.
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

int Matches(const wchar_t* pattern) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    ++count;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return count;
}

int TerminateAll(const wchar_t* program) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  int ended = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, program) != 0) continue;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    if (process != nullptr && TerminateProcess(process, 137)) ++ended;
    if (process != nullptr) CloseHandle(process);
  }
  CloseHandle(snapshot);
  return ended;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: terminate_when PATTERN COUNT PROGRAM.exe\n");
    return 2;
  }
  const int count = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
  for (int waited = 0; waited < 60000; ++waited) {
    if (Matches(argv[1]) >= count) {
      int ended = TerminateAll(argv[3]);
      std::printf("terminated %d\n", ended);
      return ended > 0 ? 0 : 1;
    }
    Sleep(1);
  }
  std::printf("terminated 0: nothing matched\n");
  return 1;
}
