// Scenarios of the hooks: steps, landings, the monitor, sprint steps, refused and chained
// hooks, no audio library, a long path, and the call log with both keys off.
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

#include "call_log_keys_off.inc"
#include "module/startup.hpp"

namespace tessaline::sim {

// ---------------------------------------------------------------- scenarios

// A character's footsteps on grass play grass steps of the right foot at the computed volume
// and pan, at every stack alignment, and the host's routine never runs.
void GrassStep(Scene& scene) {
  scene.module = LoadModule("Tessaline.dll");
  CHECK(scene.module != nullptr);
  CHECK(JumpsInto(Site::kStepEvent, scene.module));
  CHECK(JumpsInto(Site::kLandEvent, scene.module));
  CHECK(JumpsInto(Site::kSprint, scene.module));
  std::vector<uint8_t> step = SiteBytes(Site::kStepEvent, 10);
  CHECK(std::equal(step.begin() + 5, step.end(), Bytes({0x90, 0x90, 0x90, 0x90, 0xE9}).begin()),
        "after the step jump: %02X %02X %02X %02X", step[5], step[6], step[7], step[8]);
  CHECK(SiteBytes(Site::kLandEvent, 6)[5] == 0x90);
  CHECK(SiteBytes(Site::kSprint, 6)[5] == 0x90);

  SetRoutineResult(Site::kStepEvent, 0x77);
  SetPlayer(scene.player);
  CHECK(WaitUntilReady(scene), "the module never became ready");

  // Ids 10 and 11 alternate: the first event is a left step, then 11 is right and 10 left.
  const int32_t ids[] = {10, 11, 10, 11};
  const char* banks[] = {"grass/walk_l", "grass/walk_r", "grass/walk_l", "grass/walk_r"};
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t alignment = 4 * i;
    uint32_t from = scene.audio.Count();
    uint32_t runs = RoutineRuns(Site::kStepEvent).count;
    HostCallResult r = CallHost(StepCall(scene.pedEntity, ids[i], kGrass, alignment));
    CheckTakenOver(r, Site::kStepEvent, runs, __LINE__);
    std::vector<Sound> sounds = scene.audio.SoundsSince(from);
    CHECK(sounds.size() == 1, "alignment %u: %u sounds", alignment, unsigned(sounds.size()));
    if (sounds.size() == 1) CheckSound(sounds[0], banks[i], Worked::kPedWalkOnGrass, __LINE__);
  }

  // A surface without sounds of its own plays the concrete step at its own category factor.
  uint32_t from = scene.audio.Count();
  CheckTakenOver(CallStepEvent(scene.pedEntity, 10, kMetal, 8), Site::kStepEvent,
                 RoutineRuns(Site::kStepEvent).count, __LINE__);
  std::vector<Sound> sounds = scene.audio.SoundsSince(from);
  CHECK(sounds.size() == 1);
  if (sounds.size() == 1) {
    CheckSound(sounds[0], "concrete/walk_l", Worked::kPedWalkOnMetal, __LINE__);
  }

  // The module cannot be unloaded under the host's patched code.
  FreeLibrary(scene.module);
  CHECK(GetModuleHandleA("Tessaline.dll") == scene.module, "the module was unloaded");
  from = scene.audio.Count();
  CheckTakenOver(CallStepEvent(scene.pedEntity, 11, kGrass, 4), Site::kStepEvent,
                 RoutineRuns(Site::kStepEvent).count, __LINE__);
  CHECK(scene.audio.SoundsSince(from).size() == 1);
}

// Before the player exists the module is not ready: every routine runs as the host's own,
// with its own result, registers and stack, at every alignment.
void NotReady(Scene& scene) {
  scene.module = LoadModule("Tessaline.dll");
  CHECK(scene.module != nullptr);
  CHECK(JumpsInto(Site::kStepEvent, scene.module));
  SetRoutineResult(Site::kStepEvent, 0x5A5A0001);
  SetRoutineResult(Site::kLandEvent, 0x5A5A0002);
  SetRoutineResult(Site::kSprint, 0x5A5A0003);
  for (uint32_t alignment = 0; alignment < 16; alignment += 4) {
    HostCall step = StepCall(scene.pedEntity, 10 + alignment, kGrass, alignment);
    uint32_t runs = RoutineRuns(Site::kStepEvent).count;
    CheckHostRan(CallHost(step), Site::kStepEvent, step, runs, 0x5A5A0001, __LINE__);
    HostCall land = OneArgumentCall(Site::kLandEvent, scene.pedEntity, 0x4444, alignment);
    runs = RoutineRuns(Site::kLandEvent).count;
    CheckHostRan(CallHost(land), Site::kLandEvent, land, runs, 0x5A5A0002, __LINE__);
    HostCall sprint = OneArgumentCall(Site::kSprint, 0xC0FFEE, 0x5555, alignment);
    runs = RoutineRuns(Site::kSprint).count;
    CheckHostRan(CallHost(sprint), Site::kSprint, sprint, runs, 0x5A5A0003, __LINE__);
  }
  // The worker is waiting for the player: the audio library is not even loaded.
  Sleep(300);
  CHECK(GetModuleHandleA("bass.dll") == nullptr, "bass.dll loaded before the player exists");
}

// A character's landing plays the grass landing sound; the player's host landing is silenced;
// a character in water keeps the host's own.
void Landing(Scene& scene) {
  LoadReadyModule(scene);
  SetRoutineResult(Site::kLandEvent, 0x99);

  uint32_t from = scene.audio.Count();
  CheckTakenOver(CallLandEvent(scene.pedEntity, 0, 12), Site::kLandEvent,
                 RoutineRuns(Site::kLandEvent).count, __LINE__);
  std::vector<Sound> sounds = scene.audio.SoundsSince(from);
  CHECK(sounds.size() == 1, "%u sounds", unsigned(sounds.size()));
  if (!sounds.empty()) CheckSound(sounds[0], "grass/land", Worked::kPedLandingOnGrass, __LINE__);

  from = scene.audio.Count();
  CheckTakenOver(CallLandEvent(scene.playerEntity, 0, 0), Site::kLandEvent,
                 RoutineRuns(Site::kLandEvent).count, __LINE__);
  CHECK(scene.audio.SoundsSince(from).empty(), "the player's host landing made a sound");

  SetContactSurface(scene.ped, kWater);
  HostCall land = OneArgumentCall(Site::kLandEvent, scene.pedEntity, 7, 4);
  from = scene.audio.Count();
  uint32_t runs = RoutineRuns(Site::kLandEvent).count;
  CheckHostRan(CallHost(land), Site::kLandEvent, land, runs, 0x99, __LINE__);
  CHECK(scene.audio.SoundsSince(from).empty(), "a landing in water made a sound");
}

// The worker's monitor hears the player jump and land from the player's flags and velocity.
void PlayerMonitor(Scene& scene) {
  LoadReadyModule(scene);

  uint32_t from = scene.audio.Count();
  SetVelocity(scene.player, 0, 0, 0.1f);  // 5 upwards
  SetStateFlags(scene.player, 0x200);     // airborne
  CHECK(scene.audio.WaitForSounds(from, 1, 2000), "no jump sound");
  Sleep(100);
  SetVelocity(scene.player, 0, 0, -0.3f);  // falling at 15
  Sleep(150);
  CHECK(scene.audio.SoundsSince(from).size() == 1, "a sound in flight");
  SetVelocity(scene.player, 0, 0, 0);
  SetStateFlags(scene.player, 0x001);  // down
  CHECK(scene.audio.WaitForSounds(from, 3, 2000), "no landing sounds");
  Sleep(100);

  std::vector<Sound> sounds = scene.audio.SoundsSince(from);
  CHECK(sounds.size() == 3, "%u sounds", unsigned(sounds.size()));
  if (sounds.size() >= 3) {
    CheckSound(sounds[0], "grass/jump", Worked::kPlayerJumpOnGrass, __LINE__);
    CheckSound(sounds[1], "grass/land", Worked::kPlayerLandingOnGrass, __LINE__);
    CheckSound(sounds[2], "damage/land", Worked::kPlayerHardLanding, __LINE__);
  }

  // While the host is paused nothing is heard, whatever the player does.
  SetSuspendFlag(2, 1);
  from = scene.audio.Count();
  SetVelocity(scene.player, 0, 0, 0.1f);
  SetStateFlags(scene.player, 0x200);
  Sleep(200);
  SetStateFlags(scene.player, 0x001);
  Sleep(200);
  CHECK(scene.audio.SoundsSince(from).empty(), "sounds while the host is paused");
}

// The sprint routine's redirect makes the player's steps from the sprint animation and always
// goes on into the host's routine; the player's host steps are silenced meanwhile.
void SprintSteps(Scene& scene) {
  LoadReadyModule(scene);
  SetRoutineResult(Site::kSprint, 0x31);
  uint32_t sprint = AddAssociation(1.0f, 0.1f, 1.0f);
  SetAnimation(CharacterClump(scene.player), "SPRINT_ARMED", sprint);

  struct Step {
    float time;
    const char* bank;  // nullptr: no step
  };
  // Tracking starts; 0.1 -> 0.6 passes the middle (right foot first); wrapping passes the start.
  const Step steps[] = {
      {0.1f, nullptr}, {0.6f, "grass/sprint_r"}, {0.2f, "grass/sprint_l"}, {0.3f, nullptr}};
  for (uint32_t i = 0; i < 4; ++i) {
    SetAssociationTime(sprint, steps[i].time);
    HostCall call = OneArgumentCall(Site::kSprint, 0xABCD00 + i, 0x1234, 4 * i);
    uint32_t from = scene.audio.Count();
    uint32_t runs = RoutineRuns(Site::kSprint).count;
    CheckHostRan(CallHost(call), Site::kSprint, call, runs, 0x31, __LINE__);
    std::vector<Sound> sounds = scene.audio.SoundsSince(from);
    CHECK(sounds.size() == (steps[i].bank != nullptr ? 1u : 0u), "call %u: %u sounds", i,
          unsigned(sounds.size()));
    if (steps[i].bank != nullptr && sounds.size() == 1) {
      CheckSound(sounds[0], steps[i].bank, Worked::kPlayerSprintOnGrass, __LINE__);
    }
  }

  uint32_t from = scene.audio.Count();
  CheckTakenOver(CallStepEvent(scene.playerEntity, 10, kGrass, 0), Site::kStepEvent,
                 RoutineRuns(Site::kStepEvent).count, __LINE__);
  CHECK(scene.audio.SoundsSince(from).empty(), "the player's host step sounded while sprinting");
}

// Other bytes at the landing site: the step hook alone is in place, there is no sprint hook
// and no worker, and every event stays the host's.
void WrongLandingBytes(Scene& scene) {
  // mov edi, ecx in its other encoding: the same routine as another build would have it.
  const std::vector<uint8_t> other = {0x53, 0x55, 0x56, 0x57, 0x89, 0xCF};
  CHECK(WriteHostRoutineStartingWith(Site::kLandEvent, other));
  scene.module = LoadModule("Tessaline.dll");
  CHECK(scene.module != nullptr, "LoadLibrary failed: %lu", GetLastError());
  CHECK(JumpsInto(Site::kStepEvent, scene.module));
  CHECK(SiteBytes(Site::kLandEvent, 6) == other);
  CHECK(SiteBytes(Site::kSprint, 6) == Bytes({0x81, 0xEC, 0xA0, 0x00, 0x00, 0x00}));

  SetPlayer(scene.player);
  Sleep(1000);
  CHECK(GetModuleHandleA("bass.dll") == nullptr, "a worker loaded the audio library");

  SetRoutineResult(Site::kStepEvent, 0x1001);
  SetRoutineResult(Site::kLandEvent, 0x1002);
  for (uint32_t alignment = 0; alignment < 16; alignment += 4) {
    HostCall step = StepCall(scene.pedEntity, 10, kGrass, alignment);
    uint32_t runs = RoutineRuns(Site::kStepEvent).count;
    CheckHostRan(CallHost(step), Site::kStepEvent, step, runs, 0x1001, __LINE__);
    HostCall land = OneArgumentCall(Site::kLandEvent, scene.pedEntity, 1, alignment);
    runs = RoutineRuns(Site::kLandEvent).count;
    CheckHostRan(CallHost(land), Site::kLandEvent, land, runs, 0x1002, __LINE__);
  }
}

// A second copy of the module, loaded after the first, chains in front of it: while it is not
// ready itself the first copy's handler takes the step, later its own does, and both sprint
// handlers run before the host's routine.
void Chained(Scene& scene) {
  scene.module = LoadModule("Tessaline.dll");
  CHECK(scene.module != nullptr);
  SetPlayer(scene.player);
  CHECK(WaitUntilReady(scene), "the first copy never became ready");
  SetPlayer(0);  // the second copy's worker now waits

  HMODULE second = LoadModule("Tessaline2.dll");
  CHECK(second != nullptr && second != scene.module);
  for (Site site : {Site::kStepEvent, Site::kLandEvent, Site::kSprint}) {
    CHECK(JumpsInto(site, second), "%s site", SiteName(site));
  }

  uint32_t from = scene.audio.Count();
  CheckTakenOver(CallStepEvent(scene.pedEntity, 10, kGrass, 0), Site::kStepEvent,
                 RoutineRuns(Site::kStepEvent).count, __LINE__);
  std::vector<Sound> sounds = scene.audio.SoundsSince(from);
  CHECK(sounds.size() == 1 && sounds[0].copy == 1, "%s",
        sounds.empty() ? "no sound" : Describe(sounds[0]).c_str());

  SetPlayer(scene.player);
  bool secondTookOver = WaitUntil(
      [&] {
        uint32_t start = scene.audio.Count();
        CallStepEvent(scene.pedEntity, 10, kGrass, 0);
        std::vector<Sound> heard = scene.audio.SoundsSince(start);
        return heard.size() == 1 && heard[0].copy == 2;
      },
      15000);
  CHECK(secondTookOver, "the second copy never took a step over");

  SetRoutineResult(Site::kSprint, 0x42);
  uint32_t sprint = AddAssociation(1.0f, 0.1f, 1.0f);
  SetAnimation(CharacterClump(scene.player), "SPRINT_RPG", sprint);
  HostCall call = OneArgumentCall(Site::kSprint, 0x5151, 9, 8);
  uint32_t runs = RoutineRuns(Site::kSprint).count;
  CheckHostRan(CallHost(call), Site::kSprint, call, runs, 0x42, __LINE__);
  SetAssociationTime(sprint, 0.7f);
  from = scene.audio.Count();
  runs = RoutineRuns(Site::kSprint).count;
  CheckHostRan(CallHost(call), Site::kSprint, call, runs, 0x42, __LINE__);
  sounds = scene.audio.SoundsSince(from);
  CHECK(sounds.size() == 2, "%u sprint sounds", unsigned(sounds.size()));
  if (sounds.size() == 2) {
    CHECK(sounds[0].copy == 2 && sounds[1].copy == 1, "the newer copy runs first: %d then %d",
          sounds[0].copy, sounds[1].copy);
    CHECK(sounds[0].bank == "grass/sprint_r" && sounds[1].bank == "grass/sprint_r");
  }
}

// No audio library: the hooks are in place, the host's sounds stay, nothing breaks.
void NoBass(Scene& scene) {
  scene.module = LoadModule("Tessaline.dll");
  CHECK(scene.module != nullptr);
  CHECK(JumpsInto(Site::kStepEvent, scene.module) && JumpsInto(Site::kSprint, scene.module));
  SetPlayer(scene.player);
  SetRoutineResult(Site::kStepEvent, 0x2001);
  SetRoutineResult(Site::kLandEvent, 0x2002);
  SetRoutineResult(Site::kSprint, 0x2003);
  uint32_t sprint = AddAssociation(1.0f, 0.1f, 1.0f);
  SetAnimation(CharacterClump(scene.player), "SPRINT_ARMED", sprint);
  // For a second, while the worker tries and gives up, every event stays the host's.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  uint32_t i = 0;
  while (std::chrono::steady_clock::now() < until) {
    uint32_t alignment = 4 * (i++ % 4);
    HostCall step = StepCall(scene.pedEntity, 10, kGrass, alignment);
    CheckHostRan(CallHost(step), Site::kStepEvent, step, RoutineRuns(Site::kStepEvent).count,
                 0x2001, __LINE__);
    HostCall land = OneArgumentCall(Site::kLandEvent, scene.playerEntity, 2, alignment);
    CheckHostRan(CallHost(land), Site::kLandEvent, land, RoutineRuns(Site::kLandEvent).count,
                 0x2002, __LINE__);
    SetAssociationTime(sprint, static_cast<float>(i % 10) / 10.0f);
    HostCall run = OneArgumentCall(Site::kSprint, 0x77, 3, alignment);
    CheckHostRan(CallHost(run), Site::kSprint, run, RoutineRuns(Site::kSprint).count, 0x2003,
                 __LINE__);
    if (gFailures > 0) break;
    Sleep(10);
  }
  CHECK(GetModuleHandleA("bass.dll") == nullptr);
}

void LongPath(Scene& scene) {
  std::string folder = ProgramFolder() + "\\" + kDeepFolder;
  std::string path = folder + "\\Tessaline.dll";
  CHECK(path.size() > 300, "the path is only %u long", unsigned(path.size()));
  // The narrow LoadLibrary refuses such a name; a host that loads by a long name uses the wide
  // call with the \\?\ prefix.
  std::wstring wide = L"\\\\?\\" + fs::path(path).wstring();
  scene.module = LoadLibraryW(wide.c_str());
  CHECK(scene.module != nullptr, "LoadLibrary of the deep module failed: %lu", GetLastError());
  if (scene.module == nullptr) return;
  CHECK(JumpsInto(Site::kStepEvent, scene.module) && JumpsInto(Site::kSprint, scene.module));

  char name[260];
  DWORD length = GetModuleFileNameA(scene.module, name, sizeof name);
  CHECK(length == sizeof name, "a 260-byte buffer took the whole name (%lu)", length);
  // The directory rule the module applies to its own handle, run here on the same handle.
  std::string directory = ModuleDirectory(scene.module);
  std::string expected = folder;
  if (directory.rfind("\\\\?\\", 0) == 0) expected = "\\\\?\\" + folder;
  CHECK(directory == expected, "directory %s (%u characters)", directory.c_str(),
        unsigned(directory.size()));

  SetPlayer(scene.player);
  SetRoutineResult(Site::kStepEvent, 0x3001);
  Sleep(300);
  HostCall step = StepCall(scene.pedEntity, 10, kGrass, 4);
  CheckHostRan(CallHost(step), Site::kStepEvent, step, RoutineRuns(Site::kStepEvent).count, 0x3001,
               __LINE__);
}

// A fixed scene with neither Log nor LiveReload set: the whole call log must be the one the
// module made before either key existed, call for call (tools/sim_host/call_log_keys_off.txt;
// TESSALINE_RECORD_CALL_LOG names a file to write this run's log to).
void CallLogKeysOff(Scene& scene) {
  LoadReadyModule(scene);
  CallStepEvent(scene.pedEntity, 10, kGrass, 0);
  CallStepEvent(scene.pedEntity, 11, kGrass, 4);
  CallStepEvent(scene.pedEntity, 10, kMetal, 8);
  CallStepEvent(scene.pedEntity, 11, kWater, 0);
  CallStepEvent(scene.farPedEntity, 10, kConcrete, 0);
  CallLandEvent(scene.pedEntity, 0, 12);
  uint32_t from = scene.audio.Count();
  JumpAndLand(scene, from);
  Sleep(200);
  std::string actual = CallLogText(scene.audio);
  const char* record = std::getenv("TESSALINE_RECORD_CALL_LOG");
  if (record != nullptr && *record != '\0') {
    std::ofstream out(record, std::ios::binary);
    out << actual;
  }
  std::error_code ignored;
  CHECK(!fs::exists(fs::path(ProgramFolder()) / "Tessaline.log", ignored),
        "a Tessaline.log was written");
  std::string expected = kCallLogKeysOff;
  CHECK(actual == expected, "call log differs; this run's:\n%s", actual.substr(0, 400).c_str());
  if (actual != expected) {
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    std::printf("  first difference at byte %u: \"%s\"\n", unsigned(at),
                actual.substr(at > 40 ? at - 40 : 0, 120).c_str());
  }
}

}  // namespace tessaline::sim
