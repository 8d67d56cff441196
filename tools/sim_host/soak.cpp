// The soak: steps from several threads while the settings and sounds reload, for minutes.
#include <windows.h>

#include "scene.hpp"
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tessaline::sim {

// ---------------------------------------------------------------- the soak

// The process's committed memory (Wine reports no private usage, but this it does).
double PrivateMegabytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
}

// The longest monitor interval each reload report of the log names, the first report (which
// covers the time before any reload) apart.
void MonitorFigures(const std::string& log, int* beforeReloads, int* duringReloads) {
  const std::string mark = "longest interval between passes since the last reload ";
  *beforeReloads = -1;
  *duringReloads = -1;
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    int ms = std::atoi(log.c_str() + at + mark.size());
    int* slot = *beforeReloads < 0 ? beforeReloads : duringReloads;
    if (ms > *slot) *slot = ms;
  }
}

// SOAK_SECONDS (default 600) of steps from four threads while the settings and the sounds
// are changed every second, in the real process with the log at level 2. Prints the events,
// the reloads and the process's committed memory at start and end.
void Soak(Scene& scene) {
  const char* seconds = std::getenv("SOAK_SECONDS");
  int duration = seconds != nullptr && std::atoi(seconds) > 0 ? std::atoi(seconds) : 600;
  LoadReadyModule(scene);
  auto callCount = reinterpret_cast<standin::CallCountFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("bass.dll"), "StandIn_CallCount")));
  CHECK(callCount != nullptr);
  if (callCount == nullptr) return;

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> events{0}, takenOver{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t r = 0; !stop.load(); ++r) {
        const uint8_t surfaces[] = {kGrass, kConcrete, kMetal, kWater};
        HostCallResult result = CallStepEvent(scene.pedEntity, 10 + static_cast<int32_t>(r & 1),
                                              surfaces[(r + t) % 4], 4 * (r % 4));
        events.fetch_add(1);
        if (result.result == 1) takenOver.fetch_add(1);
        if (r % 8 == 0) CallLandEvent(scene.pedEntity, 0, 0);
        Sleep(1);
      }
    });
  }
  // The player jumps now and then, so the monitor plays too.
  threads.emplace_back([&] {
    for (uint32_t r = 0; !stop.load(); ++r) {
      SetVelocity(scene.player, 0, 0, r % 2 == 0 ? 0.1f : 0.0f);
      SetStateFlags(scene.player, r % 2 == 0 ? 0x200 : 0x001);
      Sleep(400);
    }
  });

  Sleep(20000);  // past the stand-in's record limit and the first log rotation
  double startMemory = PrivateMegabytes();
  uint64_t startEvents = events.load(), startTaken = takenOver.load();
  uint32_t playsAtStart = callCount(standin::kCallChannelPlay);
  uint32_t loadsAtStart = callCount(standin::kCallSampleLoad);
  int iniChanges = 0, soundChanges = 0;
  std::vector<uint8_t> take = WavBytes(5000);
  auto start = std::chrono::steady_clock::now();
  double lastPrinted = 0;
  for (int i = 0;; ++i) {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed >= duration) break;
    if (elapsed - lastPrinted >= 60) {
      lastPrinted = elapsed;
      std::printf("  %4.0f s: %llu events, %.1f MB committed\n", elapsed,
                  static_cast<unsigned long long>(events.load()), PrivateMegabytes());
      std::fflush(stdout);
    }
    if (i % 2 == 0) {
      WriteIni(std::string("Volume=") + (i % 4 == 0 ? "0.25" : "0.5") +
               "\r\nPitchVariation=0\r\nVolumeVariation=0\r\nLog=2\r\nLiveReload=1\r\n");
      ++iniChanges;
    } else {
      fs::path added = ModuleFolder() / "sounds\\grass\\walk_l_2.wav";
      std::error_code ignored;
      if (i % 4 == 1) {
        WriteFile(added, std::string(take.begin(), take.end()));
      } else {
        fs::remove(added, ignored);
      }
      ++soundChanges;
    }
    Sleep(1000);
  }
  uint64_t endEvents = events.load();
  double endMemory = PrivateMegabytes();
  stop = true;
  for (std::thread& t : threads) t.join();
  uint32_t loads = callCount(standin::kCallSampleLoad) - loadsAtStart;
  uint32_t frees = callCount(standin::kCallSampleFree);
  uint32_t plays = callCount(standin::kCallChannelPlay) - playsAtStart;
  uint64_t taken = takenOver.load() - startTaken;
  std::printf("soak: the stand-in keeps %u call records\n", scene.audio.Count());
  int before = -1, during = -1;
  MonitorFigures(ModuleLog() + ReadText(ModuleFolder() / "Tessaline.log.1"), &before, &during);
  std::printf("soak: %d s; %llu step events (%llu taken over), %u sounds played\n", duration,
              static_cast<unsigned long long>(endEvents - startEvents),
              static_cast<unsigned long long>(taken), plays);
  std::printf(
      "soak: %d ini changes, %d sound changes; %u samples loaded and %u freed by "
      "reloads\n",
      iniChanges, soundChanges, loads, frees);
  std::printf("soak: committed memory %.1f MB at start, %.1f MB at end (%+.1f MB)\n", startMemory,
              endMemory, endMemory - startMemory);
  std::printf(
      "soak: monitor's longest interval between passes: %d ms before any reload, %d ms "
      "around reloads (in the log files still there)\n",
      before, during);
  CHECK(loads >= static_cast<uint32_t>(soundChanges) * 17, "sound reloads missing: %u loads",
        loads);
  CHECK(endMemory - startMemory < 2.0, "memory grew by %.1f MB", endMemory - startMemory);
}

}  // namespace tessaline::sim
