// soundgen <sounds folder> [takes]: writes the demo's synthetic sound pack.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "soundgen/pack.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: soundgen <sounds folder> [takes per bank, 2..9]\n");
    return 2;
  }
  int takes = argc == 3 ? std::atoi(argv[2]) : tessaline::soundgen::kDefaultTakes;
  if (takes < 2 || takes > 9) {
    std::fprintf(stderr, "soundgen: takes per bank must be 2..9\n");
    return 2;
  }
  std::string error;
  if (!tessaline::soundgen::WritePack(argv[1], takes, &error)) {
    std::fprintf(stderr, "soundgen: %s\n", error.c_str());
    return 1;
  }
  std::printf("soundgen: %d files per bank, 13 categories and damage, in %s\n", takes, argv[1]);
  return 0;
}
