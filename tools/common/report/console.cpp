#include "console.hpp"

#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tessaline {

uint32_t ConsoleProcessCount() {
#if defined(_WIN32)
  // A report sent to a file or a pipe is not read in the window, whoever owns it.
  DWORD mode;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return 0;
  DWORD processes[4];
  return GetConsoleProcessList(processes, 4);
#else
  return 0;
#endif
}

void WaitForEnter(std::istream& in, std::ostream& out) {
  out << "\nPress Enter to close this window.";
  out.flush();
  std::string line;
  std::getline(in, line);
}

}  // namespace tessaline
