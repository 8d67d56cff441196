// import: turns raw recordings into a finished bank of a sounds folder.
#include <iostream>
#include <string>
#include <vector>

#include "common/report/console.hpp"
#include "file_ops.hpp"
#include "import.hpp"

#if defined(_WIN32)
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  // Names are UTF-8 inside; the console shows them so.
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tessaline::tools::TextOf(argv[i]));
#else
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
  int status =
      tessaline::tools::ImportMain(args, std::cout, std::cerr, tessaline::tools::Utf8Platform(),
                                   tessaline::tools::SystemImportStart());
  std::cout.flush();
  // Started by a double-click (or with files dropped on it) it has a window of its own.
  if (tessaline::OwnsItsConsole(tessaline::ConsoleProcessCount())) {
    tessaline::WaitForEnter(std::cin, std::cout);
  }
  return status;
}
