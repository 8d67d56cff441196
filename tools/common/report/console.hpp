// A tool started by a double-click gets a console window of its own, which closes the
// moment the program ends: then it waits for Enter so that what it said can be read.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

namespace tessaline {

// How many processes share the console this program writes its report to
// (GetConsoleProcessList); 0 when the output goes to a file or a pipe, when there is no
// console, or on other systems.
uint32_t ConsoleProcessCount();

// Only this process on the console: nobody started it from a prompt that stays open.
inline bool OwnsItsConsole(uint32_t consoleProcesses) {
  return consoleProcesses == 1;
}

// Asks for Enter and waits for one line, or the end of the input.
void WaitForEnter(std::istream& in, std::ostream& out);

}  // namespace tessaline
