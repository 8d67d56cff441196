// Scenarios of damaged installs and files changed under the running module: a bass.dll whose
// export table is damaged, a log whose ".1" cannot be replaced, an ini saved as editors save
// it, a sound file and a surface file over their limits. In each the host stays alive.
#include <windows.h>

#include "scene.hpp"
// After windows.h, which they need.
#include <psapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "module/runtime.hpp"

namespace tessaline::sim {

namespace {

// The host's committed memory, in bytes.
uint64_t CommittedBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PagefileUsage;
}

// The most the host's committed memory grew by while work ran, looked at every millisecond
// (the system's own peak figure is not kept by every Windows).
uint64_t PeakGrowthDuring(const std::function<void()>& work) {
  uint64_t before = CommittedBytes(), peak = before;
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done.load()) {
      uint64_t now = CommittedBytes();
      if (now > peak) peak = now;
      Sleep(1);
    }
  });
  work();
  done = true;
  watcher.join();
  return peak - before;
}

uint64_t FileSize(const fs::path& path) {
  std::error_code error;
  uint64_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

// For a second every event stays the host's: its own routine runs, with its result.
void EveryEventStaysTheHosts(Scene& scene) {
  SetRoutineResult(Site::kStepEvent, 0x2001);
  SetRoutineResult(Site::kLandEvent, 0x2002);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < until && gFailures == 0) {
    HostCall step = StepCall(scene.pedEntity, 10, kGrass);
    CheckHostRan(CallHost(step), Site::kStepEvent, step, RoutineRuns(Site::kStepEvent).count,
                 0x2001, __LINE__);
    HostCall land = OneArgumentCall(Site::kLandEvent, scene.playerEntity, 2);
    CheckHostRan(CallHost(land), Site::kLandEvent, land, RoutineRuns(Site::kLandEvent).count,
                 0x2002, __LINE__);
    Sleep(10);
  }
}

}  // namespace

// A bass.dll whose export table reaches outside its image (ordinals at 0x7FFFFFF0, or no
// functions behind its names): the module looks no name up in it, Log=1 says why, and the
// host, alive, plays its own sounds.
void DamagedBass(Scene& scene, const char* reason) {
  scene.module = LoadModule("Tessaline.dll");
  CHECK(scene.module != nullptr);
  SetPlayer(scene.player);
  CheckLogLine(
      {"bass.dll found but its export table is damaged (", reason, "): treated as missing"},
      __LINE__);
  CheckLogLine({"no sounds: the host keeps its own"}, __LINE__);
  // (The stand-in's own call log is not asked: that would look names up in the damaged table.)
  EveryEventStaysTheHosts(scene);
  ShowLog("damaged_bass");
}

void DamagedBassOrdinals(Scene& scene) {
  DamagedBass(scene, "name ordinals (at 0x7FFFFFF0) lies outside the image");
}

void DamagedBassNoFunctions(Scene& scene) {
  DamagedBass(scene, "past its 0 functions");
}

// The game folder of log_cap: a 5.8 MB log from an earlier start, and a folder where the
// older log would go.
void PrepareLogCap(const fs::path&, const fs::path& moduleFolder) {
  WriteFile(moduleFolder / "Tessaline.log", "an earlier start's log\r\n");
  fs::resize_file(moduleFolder / "Tessaline.log", 5803984);
  fs::create_directories(moduleFolder / "Tessaline.log.1");
  WriteFile(moduleFolder / "Tessaline.log.1" / "kept.txt", "not the module's");
}

// Log=2 with Tessaline.log.1 a folder: the log starts empty and says why, and however many
// steps are logged it never passes 4 MB (each time it would, it is emptied again).
void LogCap(Scene& scene) {
  LoadReadyModule(scene);
  CheckLogLine({"Tessaline.log.1 cannot be replaced (a folder, read-only or locked): the older "
                "log was emptied instead of moved there, to keep Tessaline.log within 4 MB"},
               __LINE__);
  fs::path log = ModuleFolder() / "Tessaline.log";
  const uint64_t cap = 4u << 20;
  uint64_t largest = 0, last = 0;
  bool emptiedAgain = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  for (int i = 0; !emptiedAgain && std::chrono::steady_clock::now() < until; ++i) {
    CallStepEvent(scene.pedEntity, 10 + (i & 1), kGrass);
    if (i % 500 == 0) {
      uint64_t size = FileSize(log);
      if (size > largest) largest = size;
      if (size + (1u << 20) < last) emptiedAgain = true;
      last = size;
      Sleep(1);  // the runtime thread drains the ring
    }
  }
  std::printf("  the log reached %llu bytes, then was emptied again: %s\n",
              static_cast<unsigned long long>(largest), emptiedAgain ? "yes" : "no");
  CHECK(emptiedAgain, "the log never came to its cap");
  CHECK(largest <= cap, "the log reached %llu bytes", static_cast<unsigned long long>(largest));
  CHECK(ReadText(ModuleFolder() / "Tessaline.log.1" / "kept.txt") == "not the module's");
  // Emptied again, the file says why first, once the runtime thread's next write is in.
  std::string text;
  WaitUntil(
      [&] {
        text = ModuleLog();
        return !text.empty();
      },
      5000);
  CHECK(text.rfind("Tessaline.log.1 cannot be replaced", 0) == 0, "the first line: %.80s",
        text.c_str());
}

// LiveReload=1: Tessaline.ini saved 100 times a second as editors save (truncated, then
// written in two parts), between Volume 0.5 and 0.25, with pauses. Every step plays at the
// volume of one whole file, and the files of the pauses are taken.
void ReloadHalfSavedIni(Scene& scene) {
  LoadReadyModule(scene);
  const std::string files[2] = {
      "[Tessaline]\r\nVolume=0.25\r\nPitchVariation=0\r\nVolumeVariation=0\r\nLog=2\r\n"
      "LiveReload=1\r\n",
      "[Tessaline]\r\nVolume=0.5\r\nPitchVariation=0\r\nVolumeVariation=0\r\nLog=2\r\n"
      "LiveReload=1\r\n"};
  std::string path = (ModuleFolder() / "Tessaline.ini").string();
  std::atomic<bool> stop{false};
  // A save that itself took longer than the module waits for a file to stay the same could be
  // taken half-way by any watcher: if the machine stalls the editor that long, it is told.
  std::atomic<uint64_t> longestSaveMs{0};
  std::thread editor([&] {
    for (int save = 0; !stop.load(); ++save) {
      const std::string& text = files[save / 50 % 2];
      uint64_t began = GetTickCount64();
      HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) continue;
      DWORD wrote = 0;
      DWORD half = static_cast<DWORD>(text.size() / 2);
      ::WriteFile(file, text.data(), half, &wrote, nullptr);
      Sleep(1);
      ::WriteFile(file, text.data() + half, static_cast<DWORD>(text.size()) - half, &wrote,
                  nullptr);
      CloseHandle(file);
      uint64_t took = GetTickCount64() - began;
      if (took > longestSaveMs.load()) longestSaveMs = took;
      Sleep(save % 50 == 49 ? 1200 : 9);  // every 50 saves a pause, as an author listens
    }
  });
  const float quarter = Expected(Worked::kPedWalkOnGrassVolumeQuarter).heard.volume;
  const float half = Expected(Worked::kPedWalkOnGrass).heard.volume;
  int steps = 0, torn = 0, atQuarter = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (std::chrono::steady_clock::now() < until) {
    for (const Sound& s : PedStep(scene, 10 + (steps & 1))) {
      bool whole = (Near(s.volume, quarter) || Near(s.volume, half)) && s.frequency == 44100.0f;
      if (!whole) {
        if (torn++ < 5) std::printf("  neither file: %s\n", Describe(s).c_str());
      }
      if (Near(s.volume, quarter)) ++atQuarter;
    }
    ++steps;
    Sleep(10);
  }
  stop = true;
  editor.join();
  std::printf(
      "  %d steps, %d at Volume 0.25, %d at the volume of neither file; the longest "
      "save took %llu ms\n",
      steps, atQuarter, torn, static_cast<unsigned long long>(longestSaveMs.load()));
  CHECK(torn == 0 || longestSaveMs.load() >= kIniSettleMs, "%d steps at the volume of neither file",
        torn);
  CHECK(atQuarter > 0, "the saved Volume 0.25 was never taken");
  ShowLog("reload_half_saved_ini");
}

// LiveReload=1: a take of 100 MB saved into grass is not read (the log says why), the host's
// memory does not grow by it, and the other takes go on playing.
void ReloadOversizedTake(Scene& scene) {
  LoadReadyModule(scene);
  fs::path big = ModuleFolder() / "sounds" / "grass" / "walk_l_session.wav";
  uint64_t grown = PeakGrowthDuring([&] {
    std::vector<uint8_t> header = WavBytes(100);
    WriteFile(big, std::string(header.begin(), header.begin() + 44));
    fs::resize_file(big, 100u << 20);
    CheckLogLine({"file not read (104857600 bytes: over the 64 MiB a sound file may have): "
                  "grass\\walk_l_session.wav"},
                 __LINE__);
    CheckLogLine({"sounds swapped; takes now:"}, __LINE__);
  });
  std::printf("  the host's peak memory grew by %.1f MiB\n",
              static_cast<double>(grown) / (1 << 20));
  CHECK(grown < (16u << 20), "the host grew by %llu bytes", static_cast<unsigned long long>(grown));
  std::vector<Sound> sounds = PedStep(scene, 10);
  CHECK(sounds.size() == 1 && sounds[0].bank == "grass/walk_l", "%s",
        sounds.empty() ? "no sound" : Describe(sounds[0]).c_str());
  ShowLog("reload_oversized_take");
}

// The game folder of surfaces_over_cap: a surfaud.dat of 500 MiB.
void PrepareHugeSurfaceFile(const fs::path& game, const fs::path&) {
  fs::resize_file(game / "data" / "surfaud.dat", 500u << 20);
}

// Log=1 with a surfaud.dat of 500 MiB: none of it is read into the host (its memory stays),
// the log says so, and every surface sounds as concrete.
void SurfacesOverCap(Scene& scene) {
  uint64_t grown = PeakGrowthDuring([&] { LoadReadyModule(scene); });
  std::printf("  the host's peak memory grew by %.1f MiB through attach and start-up\n",
              static_cast<double>(grown) / (1 << 20));
  CHECK(grown < (16u << 20), "the host grew by %llu bytes", static_cast<unsigned long long>(grown));
  CheckLogLine({"data\\surfaud.dat not read (524288000 bytes: over the 16 MiB it may have): "
                "every surface sounds as concrete"},
               __LINE__);
  CheckLogLine({"surfaces per ground (of 256 ids): concrete=256"}, __LINE__);
  // Surface 1 is grass in the usual file; here it is concrete.
  std::vector<Sound> sounds = PedStep(scene, 10, kGrass);
  CHECK(sounds.size() == 1 && sounds[0].bank == "concrete/walk_l", "%s",
        sounds.empty() ? "no sound" : Describe(sounds[0]).c_str());
  ShowLog("surfaces_over_cap");
}

}  // namespace tessaline::sim
