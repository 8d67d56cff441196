// soundgen <sounds folder> [--takes N] [--threads N] [--stats]: writes the default sound
// pack; --stats prints each file's measured figures instead, as a table.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "catalog/pack_rules.hpp"
#include "soundgen/generate.hpp"
#include "soundgen/measure.hpp"
#include "soundgen/synth.hpp"

using namespace tessaline::soundgen;

namespace {

// Gives back 2 so that main can return it as the exit status for bad arguments, apart from the 1
// of a failed write.
int Usage() {
  std::fprintf(stderr, "usage: soundgen <sounds folder> [--takes 2..20] [--threads N] [--stats]\n");
  return 2;
}

// Synthesises and masters each take in turn on the calling thread, so --threads has no effect
// here. The raw signal is kept beside the mastered one because the last column, true peak less
// loudness, is taken before Master's limiter has lowered the peaks.
void PrintStats(int takes) {
  std::printf(
      "file\tseconds\tonset_ms\ttrue_peak\tmax_momentary\thigh_share\ttcentroid\tdur30\traw_"
      "crest\n");
  for (const PackEntry& e : PackLayout(takes)) {
    std::vector<float> raw = Synthesize(e.folder, e.slot, e.take);
    std::vector<float> x = Master(raw, e.slot);
    Shape s = MeasureShape(x);
    std::printf("%s/%s\t%.3f\t%.2f\t%.2f\t%.2f\t%.2f\t%.3f\t%.3f\t%.1f\n", e.folder.c_str(),
                e.name.c_str(), static_cast<double>(x.size()) / kRate,
                OnsetMs(x, tessaline::kSilenceDbfs), TruePeakDb(x), MaxMomentaryLufs(x),
                s.brightness, s.temporalCentroid, s.duration30,
                TruePeakDb(raw) - MaxMomentaryLufs(raw));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  int takes = kDefaultTakes;
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  bool stats = false;
  for (int i = 2; i < argc; ++i) {
    // A trailing --takes or --threads with no value after it fails the i + 1 test and falls
    // through to the usage message.
    if (std::strcmp(argv[i], "--takes") == 0 && i + 1 < argc) {
      takes = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--stats") == 0) {
      stats = true;
    } else {
      return Usage();
    }
  }
  // atoi gives 0 for text that is not a number, so "--takes abc" is refused here too.
  if (takes < 2 || takes > 20 || threads < 1) return Usage();
  if (stats) {
    // Returns before WritePack: the folder argument is still required with --stats, but nothing is
    // written to it.
    PrintStats(takes);
    return 0;
  }
  auto began = std::chrono::steady_clock::now();
  std::string error;
  if (!WritePack(argv[1], takes, threads, &error)) {
    std::fprintf(stderr, "soundgen: %s\n", error.c_str());
    return 1;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::fprintf(
      stderr, "soundgen: %d takes per bank, 13 categories and damage, in %s (%.1f s, %d threads)\n",
      takes, argv[1], seconds, threads);
  return 0;
}
