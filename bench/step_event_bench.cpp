// The cost of one host footstep event on dry ground, beside the floor of the same work: the
// two locks it must take and the draws it must make. Also heap allocations per event, and
// the cost per event with eight host threads stepping at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "audio/playback.hpp"
#include "audio/sound_bank.hpp"
#include "bench_support.hpp"
#include "catalog/settings.hpp"
#include "events/footsteps.hpp"
#include "events/handler_state.hpp"
#include "events/sound_scope.hpp"
#include "host/host_game.hpp"
#include "module/runtime.hpp"
#include "step_scene.hpp"
#include "support/counting_new.hpp"

namespace tessaline {
namespace {

using bench::CheapTickPlatform;
using bench::Scene;

Scene& SharedScene() {
  static Scene scene;
  return scene;
}
Scene& CheapTickScene() {
  static CheapTickPlatform platform;
  static Scene scene(&platform);
  return scene;
}

// The same scene with a run-time key set.
struct KeyedScene {
  explicit KeyedScene(uint32_t options, uint32_t ringCapacity = kRingCapacity) : scene(&platform) {
    AttachRuntime(scene.engine, new RuntimeState(platform, options, ".", ringCapacity));
    scene.engine.options.store(options);
  }
  CheapTickPlatform platform;
  Scene scene;
};

// Empties the log's ring while a benchmark runs, as the runtime thread does (without the
// formatting and writing, which are that thread's own cost). Periodic: every millisecond,
// as the module's thread does every 100 ms at a game's far lower step rate, so the writers
// meet cells no reader touched lately. Busy: always reading, the worst case, where every
// step's cell was just read by another core. Drops are counted and printed.
class RingReader {
 public:
  RingReader(Scene& scene, bool busy)
      : thread_([this, &scene, busy] {
          SoundDecision out;
          while (!stop_.load(std::memory_order_relaxed)) {
            while (RuntimeOf(scene.engine)->ring.Pop(out)) benchmark::DoNotOptimize(out);
            if (busy) {
              std::this_thread::yield();
            } else {
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
          }
        }) {}
  ~RingReader() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A ring large enough for a millisecond of this benchmark's steps (in the module 4096 cells
// hold far more than 100 ms of any game's).
Scene& LogSoundsScene() {
  static KeyedScene keyed(kOptionLogFailures | kOptionLogSounds, 1u << 16);
  return keyed.scene;
}
Scene& LogSoundsBusyScene() {
  static KeyedScene keyed(kOptionLogFailures | kOptionLogSounds);
  return keyed.scene;
}
Scene& LiveReloadScene() {
  static KeyedScene keyed(kOptionLiveReload);
  return keyed.scene;
}

}  // namespace
}  // namespace tessaline

// The module's step as it was before the run-time keys (step_baseline.cpp, built from that
// commit's sources when they can be had): as a benchmark, and as a block of events on entity 0.
void BeforeKeysStepEvents(benchmark::State& state);
void BeforeKeysStepBlock(int events);

namespace tessaline {
namespace {

void StepEvents(benchmark::State& state, Scene& s) {
  uint32_t entity = Scene::Entity(static_cast<uint32_t>(state.thread_index()));
  // The first event of a character makes its memory entry; the rest must allocate nothing.
  HandleStepEvent(s.engine, s.host, entity, 0, 1);
  HandleStepEvent(s.engine, s.host, entity, 1, 1);
  uint64_t before = test::ThreadAllocations();
  int32_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HandleStepEvent(s.engine, s.host, entity, id, 1));
    id ^= 1;
  }
  uint64_t allocations = test::ThreadAllocations() - before;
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
void LogSoundsSteps(benchmark::State& state, Scene& scene, bool busy) {
  RuntimeOf(scene.engine)->ring.TakeDropped();
  {
    RingReader reader(scene, busy);
    StepEvents(state, scene);
  }
  state.counters["dropped_share"] =
      static_cast<double>(RuntimeOf(scene.engine)->ring.TakeDropped()) /
      static_cast<double>(state.iterations());
}
void BM_StepEventLog2(benchmark::State& state) {
  LogSoundsSteps(state, LogSoundsScene(), false);
}
void BM_StepEventLog2BusyReader(benchmark::State& state) {
  LogSoundsSteps(state, LogSoundsBusyScene(), true);
}
void BM_StepEventLiveReload(benchmark::State& state) {
  StepEvents(state, LiveReloadScene());
}
// Two kinds of step timed in alternating blocks of a few milliseconds, so that both meet
// the same clock speed and the same neighbours on the machine: separate runs of a second
// each drift apart by more than the few per cent being measured. The two orders alternate;
// each pair's ratio and difference are kept, and their medians reported with the quartiles.
template <typename BlockA, typename BlockB>
void PairedBlocks(benchmark::State& state, BlockA&& a, BlockB&& b) {
  constexpr int kBlockEvents = 10000;
  constexpr int kPairs = 200;
  auto timed = [](auto& block) {
    auto start = std::chrono::steady_clock::now();
    block(kBlockEvents);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           kBlockEvents;
  };
  std::vector<double> ratios, differences, aTimes, bTimes;
  for (auto _ : state) {
    a(kBlockEvents);  // both warm before the first pair
    b(kBlockEvents);
    double total = 0.0;
    for (int pair = 0; pair < kPairs; ++pair) {
      double ta = 0.0, tb = 0.0;
      if (pair % 2 == 0) {
        ta = timed(a);
        tb = timed(b);
      } else {
        tb = timed(b);
        ta = timed(a);
      }
      aTimes.push_back(ta);
      bTimes.push_back(tb);
      ratios.push_back(ta / tb);
      differences.push_back(ta - tb);
      total += (ta + tb) * kBlockEvents;
    }
    state.SetIterationTime(total);
  }
  auto quantile = [](std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
  };
  state.counters["ratio"] = quantile(ratios, 0.5);
  state.counters["ratio_q1"] = quantile(ratios, 0.25);
  state.counters["ratio_q3"] = quantile(ratios, 0.75);
  state.counters["added_ns"] = quantile(differences, 0.5) * 1e9;
  state.counters["a_ns"] = quantile(aTimes, 0.5) * 1e9;
  state.counters["b_ns"] = quantile(bTimes, 0.5) * 1e9;
}

// A block of events on character 0 of a scene, as StepEvents makes them.
auto StepBlock(Scene& s) {
  return [&s](int events) {
    uint32_t entity = Scene::Entity(0);
    for (int i = 0; i < events; ++i) {
      benchmark::DoNotOptimize(HandleStepEvent(s.engine, s.host, entity, i & 1, 1));
    }
  };
}

// What Log=2 (its ring emptied every millisecond) and LiveReload=1 add to the keys-off step.
void BM_PairedLog2WithKeysOff(benchmark::State& state) {
  Scene& scene = LogSoundsScene();
  RingReader reader(scene, false);
  PairedBlocks(state, StepBlock(scene), StepBlock(CheapTickScene()));
}
void BM_PairedLiveReloadWithKeysOff(benchmark::State& state) {
  PairedBlocks(state, StepBlock(LiveReloadScene()), StepBlock(CheapTickScene()));
}
BENCHMARK(BM_PairedLog2WithKeysOff)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PairedLiveReloadWithKeysOff)->Iterations(1)->UseManualTime();

#if defined(TESSALINE_BASELINE_STEP)
void BM_StepEventBeforeKeys(benchmark::State& state) {
  BeforeKeysStepEvents(state);
}
BENCHMARK(BM_StepEventBeforeKeys);
// The keys-off step against the step before the keys.
void BM_PairedKeysOffWithBeforeKeys(benchmark::State& state) {
  PairedBlocks(state, StepBlock(CheapTickScene()), BeforeKeysStepBlock);
}
BENCHMARK(BM_PairedKeysOffWithBeforeKeys)->Iterations(1)->UseManualTime();
#endif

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
  HandlerState& e = s.engine;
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
BENCHMARK(BM_StepEventLog2);
BENCHMARK(BM_StepEventLog2BusyReader);
BENCHMARK(BM_StepEventLiveReload);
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
    // With repetitions, the fastest run of each: the one least disturbed by the machine.
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate) continue;
      if (run.benchmark_name().rfind("BM_Paired", 0) == 0) {
        paired[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] = run.counters;
      }
      auto found = run.counters.find("per_event");
      if (found == run.counters.end()) continue;
      auto known = perEvent.find(run.benchmark_name());
      if (known == perEvent.end() || found->second.value < known->second) {
        perEvent[run.benchmark_name()] = found->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perEvent;
  std::map<std::string, benchmark::UserCounters> paired;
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
  // The run-time keys: Log=0 (this build) against the step before the keys existed, and
  // what Log=2 and LiveReload=1 add to a step. All with the cheap clock. From separate runs,
  // which on a shared machine drift apart by up to a fifth: the paired lines below are the
  // ones to judge by.
  const char* keyed[][2] = {{"BM_StepEventCheapTick", "BM_StepEventBeforeKeys"},
                            {"BM_StepEventLog2", "BM_StepEventCheapTick"},
                            {"BM_StepEventLog2BusyReader", "BM_StepEventCheapTick"},
                            {"BM_StepEventLiveReload", "BM_StepEventCheapTick"}};
  for (auto& pair : keyed) {
    auto event = reporter.perEvent.find(pair[0]);
    auto base = reporter.perEvent.find(pair[1]);
    if (event == reporter.perEvent.end() || base == reporter.perEvent.end()) {
      std::printf("%s against %s: not measured in this build\n", pair[0], pair[1]);
      continue;
    }
    std::printf("%s: %.1f ns per event; %s %.1f ns; ratio %.3f, %+.1f ns\n", pair[0],
                event->second * 1e9, pair[1], base->second * 1e9, event->second / base->second,
                (event->second - base->second) * 1e9);
  }
  // The same figures from alternating blocks: the ones to judge by on a shared machine.
  const char* paired[][3] = {{"BM_PairedKeysOffWithBeforeKeys", "keys off", "before the keys"},
                             {"BM_PairedLog2WithKeysOff", "Log=2", "keys off"},
                             {"BM_PairedLiveReloadWithKeysOff", "LiveReload=1", "keys off"}};
  for (auto& pair : paired) {
    auto found = reporter.paired.find(pair[0]);
    if (found == reporter.paired.end()) {
      std::printf("%s: not measured in this run\n", pair[0]);
      continue;
    }
    benchmark::UserCounters& c = found->second;
    std::printf(
        "%s: %s %.1f ns per event, %s %.1f ns: ratio %.3f (quartiles %.3f-%.3f), "
        "%+.1f ns\n",
        pair[0], pair[1], c["a_ns"].value, pair[2], c["b_ns"].value, c["ratio"].value,
        c["ratio_q1"].value, c["ratio_q3"].value, c["added_ns"].value);
  }
  benchmark::Shutdown();
  return 0;
}
