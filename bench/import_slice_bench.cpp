// import --dry-run on one recording, whatever it holds: the time and the heap's peak grow with
// the recording's length alone. The recordings the slicer once took minutes over (8-bit
// WAV at 1000 Hz of noise, or of a click every 0.25 s) beside real-length sessions of steps
// at 44.1 kHz, each at several lengths: the time per MiB and the peak per MiB stay flat.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/doubles/audio_fixtures.hpp"
#include "import.hpp"
#include "support/counting_new.hpp"

namespace tessaline {
namespace {

namespace fs = std::filesystem;

enum Content { kNoise, kClicks, kSteps };

// A recording of the content, about mib MiB as a file.
std::vector<uint8_t> Recording(Content content, int mib) {
  std::mt19937 random(9);
  std::normal_distribution<double> noise(0.0, 1.0);
  if (content == kSteps) {
    // 16-bit mono at 44.1 kHz: a step every 0.5 s, each a decaying burst over a faint floor.
    const size_t n = (static_cast<size_t>(mib) << 20) / 2;
    std::vector<float> mono(n);
    for (size_t i = 0; i < n; ++i) {
      double t = std::fmod(static_cast<double>(i) / 44100.0, 0.5) * 1000.0;
      mono[i] = static_cast<float>(1e-4 * noise(random) +
                                   0.3 * std::min(1.0, t) * std::exp(-t / 40.0) * noise(random));
    }
    return BuildWavFile({1, 16, 1, 44100, false}, mono);
  }
  const size_t n = static_cast<size_t>(mib) << 20;
  std::vector<float> mono(n, 0.0f);
  std::uniform_real_distribution<float> uniform(-0.9f, 0.9f);
  for (size_t i = 0; i < n; ++i) {
    if (content == kNoise)
      mono[i] = uniform(random);
    else if (i % 250 == 0)
      mono[i] = 0.9f;
  }
  return BuildWavFile({1, 8, 1, 1000, false}, mono);
}

void ImportOne(benchmark::State& state) {
  const Content content = static_cast<Content>(state.range(0));
  const int mib = static_cast<int>(state.range(1));
  const fs::path root = fs::temp_directory_path() / "tessaline-import-bench";
  fs::remove_all(root);
  fs::create_directories(root / "sounds" / "grass");
  const fs::path file = root / "recording.wav";
  {
    std::vector<uint8_t> bytes = Recording(content, mib);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  const std::vector<std::string> args = {"--sounds",  (root / "sounds").string(),
                                         "--ground",  "grass",
                                         "--pattern", "walk_l",
                                         "--dry-run", file.string()};
  long long peak = 0;
  int status = 0;
  tools::ImportStart start;
  start.stamp = "now";
  for (auto _ : state) {
    std::ostringstream out, err;
    const long long before = test::LiveHeapBytes();
    test::ResetPeakHeapBytes();
    status = tools::ImportMain(args, out, err, SystemPlatform(), start);
    peak = std::max(peak, test::PeakHeapBytes() - before);
    benchmark::DoNotOptimize(status);
  }
  state.counters["MiB"] = mib;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_per_MiB"] = static_cast<double>(peak) / 1e6 / mib;
  state.counters["s_per_MiB"] =
      benchmark::Counter(static_cast<double>(mib), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
  state.counters["status"] = status;
  state.SetLabel(content == kNoise    ? "noise, 1000 Hz 8-bit"
                 : content == kClicks ? "clicks every 0.25 s, 1000 Hz 8-bit"
                                      : "steps every 0.5 s, 44.1 kHz 16-bit");
  fs::remove_all(root);
}
BENCHMARK(ImportOne)
    ->ArgsProduct({{kNoise, kClicks}, {1, 4, 16}})
    ->ArgsProduct({{kSteps}, {5, 20}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace tessaline
BENCHMARK_MAIN();
