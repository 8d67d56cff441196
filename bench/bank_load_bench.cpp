// Reading the sound folders: LoadAllBanks over a generated tree beside a plain read of the
// same files, and the memory the banks hold against the files' own size.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "audio/sound_bank.hpp"
#include "catalog/sound_categories.hpp"
#include "events/handler_state.hpp"
#include "support/counting_new.hpp"

// Every allocation is counted (support/counting_new), so the memory held is measured
// rather than estimated.

namespace tessaline {
namespace {

namespace fs = std::filesystem;

constexpr int kFilesPerBank = 10;
constexpr size_t kFileSize = 50 * 1024;

// 13 categories x 8 slots x 10 files of 50 KB, plus 10 hard landings.
struct SoundTree {
  SoundTree() {
    root = fs::temp_directory_path() /
           ("tessaline_bank_bench_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::vector<char> content(kFileSize);
    auto put = [&](const fs::path& folder, const std::string& name) {
      fs::create_directories(folder);
      for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 + files.size());
      fs::path file = folder / name;
      std::ofstream(file, std::ios::binary).write(content.data(), content.size());
      files.push_back(file.string());
      totalBytes += content.size();
    };
    for (int c = 0; c < kCategoryCount; ++c) {
      fs::path folder = root / "sounds" / SoundCategoryTable[c].name;
      for (int slot = 0; slot < 8; ++slot) {
        std::string prefix = kBankPatterns[slot];
        prefix = prefix.substr(0, prefix.find('*'));
        for (int i = 0; i < kFilesPerBank; ++i) put(folder, prefix + std::to_string(i) + ".wav");
      }
    }
    for (int i = 0; i < kFilesPerBank; ++i)
      put(root / "sounds" / "damage", "land_" + std::to_string(i) + ".wav");
  }
  ~SoundTree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  std::vector<std::string> files;
  size_t totalBytes = 0;
};

SoundTree& Tree() {
  static SoundTree tree;
  return tree;
}

// The plain way to the same bytes: one exact-size buffer per file, filled by fread.
size_t PlainRead(const std::vector<std::string>& files, std::vector<std::vector<uint8_t>>& out) {
  size_t bytes = 0;
  out.clear();
  out.reserve(files.size());
  for (const std::string& name : files) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) continue;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    bytes += std::fread(buffer.data(), 1, buffer.size(), file);
    std::fclose(file);
    out.push_back(std::move(buffer));
  }
  return bytes;
}

size_t HeldBytes(const HandlerState& engine) {
  size_t bytes = 0;
  auto add = [&](const SoundBank& bank) {
    for (const Take& take : bank.takes) bytes += take.bytes.size();
  };
  for (const CategoryBanks& banks : engine.categoryBanks) {
    for (int slot = 0; slot < 8; ++slot) add(BankAt(banks, slot));
  }
  add(engine.damageBank);
  return bytes;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_LoadAllBanks(benchmark::State& state) {
  SoundTree& tree = Tree();
  size_t held = 0;
  double loadSeconds = 0, plainSeconds = 0;
  long long peakOverBaseline = 0;
  for (auto _ : state) {
    // Alternate with the plain read so both meet the same cache and machine state.
    state.PauseTiming();
    {
      std::vector<std::vector<uint8_t>> plain;
      auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(PlainRead(tree.files, plain));
      plainSeconds += Seconds(std::chrono::steady_clock::now() - start);
    }
    auto engine = std::make_unique<HandlerState>(1);
    engine->modDir = tree.root.string();
    long long baseline = test::LiveHeapBytes();
    test::ResetPeakHeapBytes();
    state.ResumeTiming();

    auto start = std::chrono::steady_clock::now();
    LoadAllBanks(*engine);
    loadSeconds += Seconds(std::chrono::steady_clock::now() - start);

    state.PauseTiming();
    peakOverBaseline = test::PeakHeapBytes() - baseline;
    held = HeldBytes(*engine);
    engine.reset();
    state.ResumeTiming();
  }
  double megabytes = static_cast<double>(tree.totalBytes) / (1024.0 * 1024.0);
  double runs = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(tree.totalBytes) * state.iterations());
  state.counters["files"] = static_cast<double>(tree.files.size());
  state.counters["load_MBps"] = megabytes * runs / loadSeconds;
  state.counters["plain_MBps"] = megabytes * runs / plainSeconds;
  state.counters["speed_vs_plain"] = plainSeconds / loadSeconds;
  state.counters["held_ok"] = held == tree.totalBytes ? 1 : 0;
  // Peak heap while loading over the files' bytes: 1.0 would be no overhead at all.
  state.counters["peak_vs_files"] =
      static_cast<double>(peakOverBaseline) / static_cast<double>(tree.totalBytes);
}
BENCHMARK(BM_LoadAllBanks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace tessaline

BENCHMARK_MAIN();
