// import: turns raw recordings into a finished bank of a sounds folder.
#include <iostream>
#include <string>
#include <vector>

#include "import.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tessaline::tools::ImportMain(args, std::cout, std::cerr, tessaline::SystemPlatform(),
                                      tessaline::tools::SystemImportStart());
}
