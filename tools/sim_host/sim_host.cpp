// The simulated host process. `sim_host <scenario>` lays out a game folder of its own under
// bin\sim_runs\<scenario> (a copy of this program as host.exe, data\surfaud.dat, the module,
// Tessaline.ini, the sounds tree and the stand-in bass.dll), runs host.exe there as a fresh
// process, and passes its exit code on. host.exe sets up the host image, loads the module with
// LoadLibrary as the host does, drives the three routines and the player, and checks what the
// stand-in audio library was asked to play. `sim_host --bench [runs]` measures attach.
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

#include "audio/sound_bank.hpp"
#include "events/handler_state.hpp"
#include "module/startup.hpp"

namespace tessaline::sim {
namespace {

struct Scenario {
  const char* name;
  void (*run)(Scene&);
  bool withBass;
  bool secondCopy;
  bool deepModule;
  const char* extraIni = nullptr;  // lines added to Tessaline.ini
  const char* bassFile = nullptr;  // the stand-in build copied as bass.dll (default bass.dll)
  bool refusedFile = false;        // a sound file the library refuses, in grass
  // Anything more the game folder needs (game, module folder), after the usual files.
  void (*prepare)(const fs::path&, const fs::path&) = nullptr;
};
const Scenario kScenarios[] = {
    {"grass_step", GrassStep, true, false, false},
    {"not_ready", NotReady, true, false, false},
    {"landing", Landing, true, false, false},
    {"player_monitor", PlayerMonitor, true, false, false},
    {"sprint", SprintSteps, true, false, false},
    {"wrong_landing_bytes", WrongLandingBytes, true, false, false},
    {"chained", Chained, true, true, false},
    {"no_bass", NoBass, false, false, false},
    {"long_path", LongPath, true, false, true},
    {"call_log_keys_off", CallLogKeysOff, true, false, false},
    {"call_log_keys_zero", CallLogKeysOff, true, false, false, "Log=0\r\nLiveReload=\r\n"},
    {"log_refused_hook", LogRefusedHook, true, false, false, "Log=1\r\n"},
    {"log_no_bass", LogNoBass, false, false, false, "Log=1\r\n"},
    {"log_sounds", LogSounds, true, false, false, "Log=2\r\n", nullptr, true},
    {"reload_settings", ReloadSettingsScenario, true, false, false, "Log=2\r\nLiveReload=1\r\n"},
    {"reload_grounds", ReloadGroundsScenario, true, false, false, "Log=1\r\nLiveReload=1\r\n"},
    {"reload_sounds", ReloadSoundsScenario, true, false, false, "Log=1\r\nLiveReload=1\r\n",
     nullptr, true},
    {"soak", Soak, true, false, false, "Log=2\r\nLiveReload=1\r\n"},
    {"reload_without_free", ReloadWithoutFree, true, false, false, "Log=1\r\nLiveReload=1\r\n",
     "bass_nofree.dll"},
    {"damaged_bass_ordinals", DamagedBassOrdinals, true, false, false, "Log=1\r\n",
     "bass_badordinals.dll"},
    {"damaged_bass_no_functions", DamagedBassNoFunctions, true, false, false, "Log=1\r\n",
     "bass_nofunctions.dll"},
    {"log_cap", LogCap, true, false, false, "Log=2\r\nLiveReload=1\r\n", nullptr, false,
     PrepareLogCap},
    {"reload_half_saved_ini", ReloadHalfSavedIni, true, false, false, "Log=2\r\nLiveReload=1\r\n"},
    {"reload_oversized_take", ReloadOversizedTake, true, false, false, "Log=2\r\nLiveReload=1\r\n"},
    {"surfaces_over_cap", SurfacesOverCap, true, false, false, "Log=1\r\n", nullptr, false,
     PrepareHugeSurfaceFile},
};

const Scenario* FindScenario(const std::string& name) {
  for (const Scenario& s : kScenarios) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

// ---------------------------------------------------------------- processes

int RunChild(const fs::path& program, const std::string& arguments) {
  std::string commandLine = "\"" + program.string() + "\" " + arguments;
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::string folder = program.parent_path().string();
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                      &startup, &process)) {
    std::printf("cannot start %s: %lu\n", commandLine.c_str(), GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 2;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// Removes a game folder, long paths in it included: the wide calls with the \\?\ prefix take
// names of any length.
void RemoveWide(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveWide(child);
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

void RemoveTree(const fs::path& folder) {
  std::error_code ignored;
  if (!fs::exists(folder, ignored)) return;
  RemoveWide(L"\\\\?\\" + fs::absolute(folder).wstring());
}

// The folder a player has: the host program, its data folder, and the module with its files.
// heavySounds: a sound tree of about 5 MB besides the usual files, every category and slot.
fs::path PrepareGame(const std::string& runName, const Scenario* scenario, int moduleCopies,
                     bool heavySounds = false) {
  fs::path bin = fs::path(ProgramFolder());
  fs::path game = bin / "sim_runs" / runName;
  RemoveTree(game);
  fs::create_directories(game / "data");
  fs::copy_file(bin / "sim_host.exe", game / "host.exe");
  WriteFile(game / "data" / "surfaud.dat", kSurfaceText);
  bool withBass = scenario == nullptr || scenario->withBass;
  if (withBass) {
    const char* bass = scenario != nullptr && scenario->bassFile ? scenario->bassFile : "bass.dll";
    fs::copy_file(bin / bass, game / "bass.dll");
  }
  fs::path moduleFolder = scenario != nullptr && scenario->deepModule ? game / kDeepFolder : game;
  fs::create_directories(moduleFolder);
  WriteModuleFolder(moduleFolder, scenario != nullptr ? scenario->extraIni : nullptr);
  if (scenario != nullptr && scenario->refusedFile) {
    WriteFile(moduleFolder / "sounds" / "grass" / "walk_l_bad.wav", "not a sound at all");
  }
  if (heavySounds) {
    uint32_t frames = 24000;
    for (const SoundCategory& category : SoundCategoryTable) {
      for (const BankSlotInfo& slot : kBankSlots) {
        std::vector<uint8_t> bytes = WavBytes(frames++);
        WriteFile(moduleFolder / "sounds" / category.name / (std::string(slot.name) + "_big.wav"),
                  std::string(bytes.begin(), bytes.end()));
      }
    }
  }
  if (scenario != nullptr && scenario->prepare != nullptr) scenario->prepare(game, moduleFolder);
  fs::copy_file(bin / "Tessaline.dll", moduleFolder / "Tessaline.dll");
  if (scenario != nullptr && scenario->secondCopy) {
    fs::copy_file(bin / "Tessaline.dll", moduleFolder / "Tessaline2.dll");
  }
  for (int i = 0; i < moduleCopies; ++i) {
    fs::copy_file(bin / "Tessaline.dll", game / ("TessalineBench" + std::to_string(i) + ".dll"));
    fs::copy_file(bin / "bass.dll", game / ("loaderfloor" + std::to_string(i) + ".dll"));
  }
  return game;
}

int RunScenario(const Scenario& scenario) {
  std::string error;
  if (!SetUpImage(&error)) {
    std::printf("host image: %s\n", error.c_str());
    return 2;
  }
  Scene scene;
  SetUpScene(scene);
  std::printf("scenario %s\n", scenario.name);
  scenario.run(scene);
  std::printf("scenario %s: %s\n", scenario.name, gFailures == 0 ? "passed" : "FAILED");
  std::fflush(stdout);
  return gFailures == 0 ? 0 : 1;
}

// ---------------------------------------------------------------- attach benchmark

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

void PrintFigures(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))];
  };
  std::printf("%-44s runs=%3u  min=%7.3f  median=%7.3f  p90=%7.3f  max=%7.3f ms\n", what,
              unsigned(ms.size()), ms.front(), at(0.5), at(0.9), ms.back());
}

int RunBench(int runs, const char* label) {
  std::string error;
  if (!SetUpImage(&error)) {
    std::printf("host image: %s\n", error.c_str());
    return 2;
  }
  std::string game = ProgramFolder();
  std::vector<double> attach, files, loader;
  for (int i = 0; i < runs; ++i) {
    // The earlier copies' workers read their sounds meanwhile; let them finish, so each run
    // measures attach and not the file traffic of the others.
    Sleep(200);
    // The floor: the two files attach reads, read the same way into a fresh engine.
    LARGE_INTEGER t0, t1;
    HandlerState engine(1u);
    QueryPerformanceCounter(&t0);
    InitializeEngine(engine, game, game);
    QueryPerformanceCounter(&t1);
    files.push_back(Milliseconds(t0, t1));

    // The loader alone: a DLL of the same toolchain and runtime that does nothing at attach.
    std::string other = game + "\\loaderfloor" + std::to_string(i) + ".dll";
    QueryPerformanceCounter(&t0);
    HMODULE floor = LoadLibraryA(other.c_str());
    QueryPerformanceCounter(&t1);
    if (floor == nullptr) return 1;
    loader.push_back(Milliseconds(t0, t1));

    // Every run finds the host's routines unpatched, as at a fresh start.
    for (Site site : {Site::kStepEvent, Site::kLandEvent, Site::kSprint}) WriteHostRoutine(site);
    std::string module = game + "\\TessalineBench" + std::to_string(i) + ".dll";
    QueryPerformanceCounter(&t0);
    HMODULE loaded = LoadLibraryA(module.c_str());
    QueryPerformanceCounter(&t1);
    if (loaded == nullptr || SiteJumpTarget(Site::kSprint) == 0) {
      std::printf("run %d: the module did not attach fully\n", i);
      return 1;
    }
    attach.push_back(Milliseconds(t0, t1));
  }
  std::printf("attach, %s (each run a fresh copy of the module, the sites unpatched)\n", label);
  PrintFigures("LoadLibrary(Tessaline copy), attach included", attach);
  PrintFigures("floor: reading Tessaline.ini and surfaud.dat", files);
  PrintFigures("floor: LoadLibrary(bass.dll copy), no attach", loader);
  std::fflush(stdout);
  return 0;
}

}  // namespace
}  // namespace tessaline::sim

int main(int argc, char** argv) {
  using namespace tessaline::sim;
  std::string first = argc > 1 ? argv[1] : "";
  try {
    if (first == "--run" && argc > 2) {
      const Scenario* scenario = FindScenario(argv[2]);
      return scenario != nullptr ? RunScenario(*scenario) : 2;
    }
    if (first == "--bench-run" && argc > 3) return RunBench(std::atoi(argv[2]), argv[3]);
    if (first == "--bench") {
      int runs = argc > 2 ? std::atoi(argv[2]) : 50;
      if (runs < 1) runs = 1;
      // The same runs beside a sound tree of 5 MB: loading it is the worker's, not attach's.
      fs::path game = PrepareGame("bench", nullptr, runs);
      int code = RunChild(game / "host.exe",
                          "--bench-run " + std::to_string(runs) + " \"17 small sound files\"");
      RemoveTree(game);
      if (code != 0) return code;
      game = PrepareGame("bench_heavy", nullptr, runs, true);
      code = RunChild(game / "host.exe",
                      "--bench-run " + std::to_string(runs) + " \"121 sound files, 5 MB\"");
      RemoveTree(game);
      return code;
    }
    const Scenario* scenario = FindScenario(first);
    if (scenario == nullptr) {
      std::printf("usage: sim_host <scenario> | --bench [runs]\nscenarios:");
      for (const Scenario& s : kScenarios) std::printf(" %s", s.name);
      std::printf("\n");
      return 2;
    }
    fs::path game = PrepareGame(scenario->name, scenario, 0);
    int code = RunChild(game / "host.exe", std::string("--run ") + scenario->name);
    if (code == 0) RemoveTree(game);
    return code;
  } catch (const std::exception& e) {
    std::printf("sim_host: %s\n", e.what());
    return 2;
  }
}
