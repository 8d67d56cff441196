// The cost of one host footstep event on dry ground, beside the floor of the same work: the
// two locks it must take and the draws it must make. Also heap allocations per event, and
// the cost per event with eight host threads stepping at once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "audio/playback.hpp"
#include "audio/sound_bank.hpp"
#include "bench_support.hpp"
#include "events/footsteps.hpp"
#include "host/host_game.hpp"
#include "host/step_engine.hpp"

namespace {
thread_local uint64_t tAllocations = 0;  // per thread, so threads do not count each other's
}  // namespace

void* operator new(std::size_t size) {
  ++tAllocations;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace tessaline {
namespace {

using bench::FlatHost;

constexpr uint32_t kCharacters = 0x00100000;  // 0x1000 apart, each with its entity
constexpr uint32_t kEntityOffset = 0x800;

// The module's clock on Windows, GetTickCount64, is a read of a page the system keeps
// current; the POSIX clock_gettime of the native build costs far more. This platform reads a
// counter instead, to show the event's cost as the module pays it.
class CheapTickPlatform : public Platform {
 public:
  uint64_t TickMs() override { return tick.load(std::memory_order_relaxed); }
  std::atomic<uint64_t> tick{1000};
};

struct Scene {
  explicit Scene(Platform* platform = &SystemPlatform()) : engine(42, platform) { Fill(); }
  StepEngine engine;
  FlatHost host;
  void Fill() {
    for (int c = 0; c < kCategoryCount; ++c) {
      for (int slot = 0; slot < 8; ++slot) {
        BankAt(engine.categoryBanks[c], slot).samples = {
            static_cast<uint32_t>(c * 100 + slot * 10 + 1),
            static_cast<uint32_t>(c * 100 + slot * 10 + 2),
            static_cast<uint32_t>(c * 100 + slot * 10 + 3),
            static_cast<uint32_t>(c * 100 + slot * 10 + 4)};
      }
    }
    engine.audio = bench::NoOpLibrary();
    engine.audioReady = true;
    host.WriteU8(kEffectsVolumeAddress, 64);
    host.WriteF32(kCameraFrontYAddress, 1.0f);
    host.WriteU32(kPlayerCharacterAddress, kCharacters + 0x1000 * 99);
    for (uint32_t i = 0; i < 16; ++i) {
      uint32_t c = Character(i);
      host.WriteF32(c + kCharacterPosition, 2.0f + static_cast<float>(i));  // in range
      host.WriteF32(c + kCharacterVelocity, 0.05f);                         // walking
      host.WriteU32(c + kCharacterClump, 0x00F00000);
      host.WriteU8(c + kCharacterContactSurface, 1);
      host.WriteU32(c + kCharacterStateFlags, kStateOnGround);
      host.WriteU32(c + kEntityOffset + kAudioEntityOwner, c);
    }
  }
  static uint32_t Character(uint32_t i) { return kCharacters + 0x1000 * i; }
  static uint32_t Entity(uint32_t i) { return Character(i) + kEntityOffset; }
};

Scene& SharedScene() {
  static Scene scene;
  return scene;
}
Scene& CheapTickScene() {
  static CheapTickPlatform platform;
  static Scene scene(&platform);
  return scene;
}

void StepEvents(benchmark::State& state, Scene& s) {
  uint32_t entity = Scene::Entity(static_cast<uint32_t>(state.thread_index()));
  // The first event of a character makes its memory entry; the rest must allocate nothing.
  HandleStepEvent(s.engine, s.host, entity, 0, 1);
  HandleStepEvent(s.engine, s.host, entity, 1, 1);
  uint64_t before = tAllocations;
  int32_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HandleStepEvent(s.engine, s.host, entity, id, 1));
    id ^= 1;
  }
  uint64_t allocations = tAllocations - before;
  state.counters["allocs_per_event"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["per_event"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StepEvent(benchmark::State& state) {
  StepEvents(state, SharedScene());
}
void BM_StepEventCheapTick(benchmark::State& state) {
  StepEvents(state, CheapTickScene());
}

// The shared playback alone, for the same character and bank: its share of the event.
void BM_PlayBankSoundAlone(benchmark::State& state) {
  Scene& s = SharedScene();
  SoundBank& bank = BankAt(s.engine.categoryBanks[0], kWalkLeft);
  for (auto _ : state) PlayBankSound(s.engine, s.host, bank, 0.2f, Scene::Character(0));
  state.counters["per_event"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What every played step must do whatever its logic: take and release the memory's lock,
// take the playback lock, draw the sample and the two variations, make the five library
// calls, release.
void BM_StepFloor(benchmark::State& state) {
  Scene& s = SharedScene();
  StepEngine& e = s.engine;
  const AudioLibrary& audio = e.audio;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> memory(e.surfaceMemoryLock);
      benchmark::ClobberMemory();
    }
    std::lock_guard<std::mutex> playback(e.playbackLock);
    uint32_t k = DrawIndex(e.random, 3);
    uint32_t channel = audio.BASS_SampleGetChannel(101 + k, 0);
    audio.BASS_ChannelSetAttribute(channel, kBassAttribVol, DrawReal(e.random, 0.88f, 1.0f));
    audio.BASS_ChannelSetAttribute(channel, kBassAttribPan, 0.0f);
    audio.BASS_ChannelSetAttribute(channel, kBassAttribFreq,
                                   DrawReal(e.random, 0.94f, 1.06f) * 44100.0f);
    audio.BASS_ChannelPlay(channel, 0);
  }
  state.counters["per_event"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_StepEvent);
BENCHMARK(BM_StepEventCheapTick);
BENCHMARK(BM_PlayBankSoundAlone);
BENCHMARK(BM_StepFloor);
// Eight threads stepping at once, each its own character: per_event is the wall time over
// the events of all eight, so it is the cost per event of the whole host.
BENCHMARK(BM_StepEvent)->Threads(8)->UseRealTime();
BENCHMARK(BM_StepFloor)->Threads(8)->UseRealTime();

// Keeps each run's cost per event, to print the ratio to the floor at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto found = run.counters.find("per_event");
      if (found != run.counters.end()) perEvent[run.benchmark_name()] = found->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perEvent;
};

}  // namespace
}  // namespace tessaline

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tessaline::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* pairs[][2] = {
      {"BM_StepEvent", "BM_StepFloor"},
      {"BM_StepEventCheapTick", "BM_StepFloor"},
      {"BM_PlayBankSoundAlone", "BM_StepFloor"},
      {"BM_StepEvent/real_time/threads:8", "BM_StepFloor/real_time/threads:8"}};
  for (auto& pair : pairs) {
    auto event = reporter.perEvent.find(pair[0]);
    auto floor = reporter.perEvent.find(pair[1]);
    if (event == reporter.perEvent.end() || floor == reporter.perEvent.end()) continue;
    std::printf("%s: %.1f ns per event; %s %.1f ns; ratio %.2f\n", pair[0], event->second * 1e9,
                pair[1], floor->second * 1e9, event->second / floor->second);
  }
  benchmark::Shutdown();
  return 0;
}
