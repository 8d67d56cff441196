// doctor: run in the game folder, it tells what the module will make of the install there.
#include <iostream>
#include <string>
#include <vector>

#include "common/report/console.hpp"
#include "doctor.hpp"
#include "platform/os.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int status = tessaline::DoctorMain(args, std::cout, std::cerr, tessaline::SystemPlatform());
  std::cout.flush();
  if (tessaline::OwnsItsConsole(tessaline::ConsoleProcessCount())) {
    tessaline::WaitForEnter(std::cin, std::cout);
  }
  return status;
}
