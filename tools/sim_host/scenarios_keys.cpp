// Scenarios of the run-time keys: the log at levels 1 and 2, and the live reload of the
// settings and the sounds.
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

// Log=1 with the landing routine's bytes not the expected ones: the refused hook and its bytes.
void LogRefusedHook(Scene& scene) {
  const std::vector<uint8_t> other = {0x53, 0x55, 0x56, 0x57, 0x89, 0xCF};
  CHECK(WriteHostRoutineStartingWith(Site::kLandEvent, other));
  scene.module = LoadModule("Tessaline.dll");
  CHECK(scene.module != nullptr);
  CheckLogLine({"hook step event at 0x4E13A0: installed", "53 8B D9 8B 83 94 00 00 00"}, __LINE__);
  CheckLogLine({"hook landing event at 0x4E18E0: refused", "bytes found: 53 55 56 57 89 CF"},
               __LINE__);
  CheckLogLine({"a hook was refused: no worker"}, __LINE__);
  CheckLogLine({"Volume", "0.5", "from Tessaline.ini"}, __LINE__);
  CheckLogLine({"PedRange", "30", "default"}, __LINE__);
  CheckLogLine({"surfaces per ground", "concrete=", "grass=1", "water=1", "metal=1"}, __LINE__);
  ShowLog("log_refused_hook");
}

// Log=1 without bass.dll: the log says so, and the host keeps its sounds.
void LogNoBass(Scene& scene) {
  scene.module = LoadModule("Tessaline.dll");
  CHECK(scene.module != nullptr);
  SetPlayer(scene.player);
  CheckLogLine({"hook sprint at 0x52B730: installed"}, __LINE__);
  CheckLogLine({"bass.dll not found"}, __LINE__);
  CheckLogLine({"no sounds: the host keeps its own"}, __LINE__);
  SetRoutineResult(Site::kStepEvent, 0x4001);
  HostCall step = StepCall(scene.pedEntity, 10, kGrass, 0);
  CheckHostRan(CallHost(step), Site::kStepEvent, step, RoutineRuns(Site::kStepEvent).count, 0x4001,
               __LINE__);
  ShowLog("log_no_bass");
}

// Log=2: start-up facts including a refused file, then one line per sound decision.
void LogSounds(Scene& scene) {
  LoadReadyModule(scene);
  CheckLogLine({"bass.dll found; BASS_Init succeeded"}, __LINE__);
  CheckLogLine({"refused by the audio library: grass\\walk_l_bad.wav (BASS_ErrorGetCode 5)"},
               __LINE__);
  CheckLogLine({"grass: walk_l=1 walk_r=1 run_l=1"}, __LINE__);
  CheckLogLine({"sounds ready"}, __LINE__);

  uint32_t from = scene.audio.Count();
  CallStepEvent(scene.pedEntity, 10, kGrass, 0);
  std::vector<Sound> sounds = scene.audio.SoundsSince(from);
  CHECK(sounds.size() == 1);
  if (sounds.size() == 1) {
    CheckLogLine({"other step surface 1 used 1: grass walk_l played grass\\walk_l_1.wav",
                  "volume=" + Number("%.6g", sounds[0].volume),
                  "pan=" + Number("%.4g", sounds[0].pan), "frequency=44100"},
                 __LINE__);
  }
  // A surface whose ground has no sounds names the ground and the concrete file it played.
  CallStepEvent(scene.pedEntity, 11, kMetal, 0);
  CheckLogLine({"other step surface 3 used 3: metal walk_r played concrete\\walk_r_1.wav"},
               __LINE__);
  // In water the host plays its own, and the line says so.
  SetRoutineResult(Site::kStepEvent, 0x5001);
  HostCall water = StepCall(scene.pedEntity, 10, kWater, 4);
  CheckHostRan(CallHost(water), Site::kStepEvent, water, RoutineRuns(Site::kStepEvent).count,
               0x5001, __LINE__);
  CheckLogLine({"other step surface 2", "nothing played: in water, the host plays its own"},
               __LINE__);
  CallStepEvent(scene.farPedEntity, 10, kConcrete, 0);
  CheckLogLine({"other step surface 0 used 0: concrete", "nothing played: beyond range"}, __LINE__);
  // The player's jump and landing from the monitor.
  from = scene.audio.Count();
  JumpAndLand(scene, from);
  CheckLogLine({"player jump", "grass jump played grass\\jump_1.wav"}, __LINE__);
  CheckLogLine({"player landing", "grass land played grass\\land_1.wav"}, __LINE__);
  ShowLog("log_sounds");
}

std::vector<Sound> PedStep(Scene& scene, int32_t id, uint8_t surface) {
  uint32_t from = scene.audio.Count();
  CallStepEvent(scene.pedEntity, id, surface, 0);
  return scene.audio.SoundsSince(from);
}

// Steps every 20 ms until one satisfies done; the milliseconds it took, or -1.
int StepsUntil(Scene& scene, const std::function<bool(const std::vector<Sound>&)>& done,
               int timeoutMs, int32_t id = 10) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::vector<Sound> sounds = PedStep(scene, id);
    int elapsed = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
    if (done(sounds)) return elapsed;
    if (elapsed > timeoutMs) return -1;
    Sleep(20);
  }
}

// LiveReload=1: a changed Volume reaches the next steps within a second; a value that is not
// a number reads as 0 (silence); a removed key is its default again.
void ReloadSettingsScenario(Scene& scene) {
  LoadReadyModule(scene);
  PedStep(scene, 10);
  PedStep(scene, 11);
  std::vector<Sound> first = PedStep(scene, 10);
  CHECK(first.size() == 1 && Near(first[0].volume, Expected(Worked::kPedWalkOnGrass).heard.volume),
        "%s", first.empty() ? "no sound" : Describe(first[0]).c_str());

  WriteIni("Volume=0.25\r\nPitchVariation=0\r\nVolumeVariation=0\r\n");
  bool onlyOldOrNew = true;
  int took = StepsUntil(
      scene,
      [&](const std::vector<Sound>& sounds) {
        if (sounds.size() != 1) return onlyOldOrNew = false;
        bool isNew =
            Near(sounds[0].volume, Expected(Worked::kPedWalkOnGrassVolumeQuarter).heard.volume);
        if (!isNew && !Near(sounds[0].volume, Expected(Worked::kPedWalkOnGrass).heard.volume))
          onlyOldOrNew = false;
        return isNew;
      },
      3000);
  std::printf("  Volume 0.5 -> 0.25 heard after %d ms\n", took);
  CHECK(took >= 0 && took <= 1000, "the new Volume took %d ms", took);
  CHECK(onlyOldOrNew, "a step between had neither the old nor the new volume");

  // "abc" is not a number: Volume 0, so the steps are taken over and silent.
  WriteIni("Volume=abc\r\nPitchVariation=0\r\nVolumeVariation=0\r\n");
  took = StepsUntil(
      scene, [](const std::vector<Sound>& sounds) { return sounds.empty(); }, 3000);
  CHECK(took >= 0 && took <= 1000, "Volume=abc took %d ms to silence the steps", took);

  // Volume removed: its default 0.1 again, as a fresh start would read the file.
  WriteIni("PitchVariation=0\r\nVolumeVariation=0\r\n");
  took = StepsUntil(
      scene,
      [](const std::vector<Sound>& sounds) {
        return sounds.size() == 1 &&
               Near(sounds[0].volume, Expected(Worked::kPedWalkOnGrassVolumeTenth).heard.volume);
      },
      3000);
  CHECK(took >= 0 && took <= 1000, "the default Volume took %d ms", took);
  CheckLogLine({"Tessaline.ini changed; settings now:"}, __LINE__);
  ShowLog("reload_settings");
}

// LiveReload=1: a [Grounds] factor saved for grass reaches grass's next steps within a second
// while metal's (concrete's takes at metal's factor) stay as they were; grass=0 silences grass
// alone, and without the section every ground has its built-in factor again.
void ReloadGroundsScenario(Scene& scene) {
  LoadReadyModule(scene);
  PedStep(scene, 10);
  PedStep(scene, 11);
  auto heardAs = [](const std::vector<Sound>& sounds, Worked worked) {
    return sounds.size() == 1 && Near(sounds[0].volume, Expected(worked).heard.volume);
  };
  CHECK(heardAs(PedStep(scene, 10), Worked::kPedWalkOnGrass), "grass before the change");
  CHECK(heardAs(PedStep(scene, 10, kMetal), Worked::kPedWalkOnMetal), "metal before the change");

  const char* settings = "Volume=0.5\r\nPitchVariation=0\r\nVolumeVariation=0\r\n";
  WriteIni(std::string(settings) + "[Grounds]\r\ngrass=1.24\r\n");
  bool metalKept = true;
  int took = StepsUntil(
      scene,
      [&](const std::vector<Sound>& sounds) {
        if (!heardAs(PedStep(scene, 10, kMetal), Worked::kPedWalkOnMetal)) metalKept = false;
        return heardAs(sounds, Worked::kPedWalkOnGrassFactorDoubled);
      },
      3000);
  std::printf("  grass 0.62 -> 1.24 heard after %d ms\n", took);
  CHECK(took >= 0 && took <= 1000, "grass=1.24 took %d ms", took);
  CHECK(metalKept, "a metal step changed with grass's factor");
  CheckLogLine({"grass", "1.24", "from Tessaline.ini"}, __LINE__);
  CheckLogLine({"metal", "1", "built in"}, __LINE__);

  WriteIni(std::string(settings) + "[Grounds]\r\ngrass=0\r\n");
  took = StepsUntil(
      scene, [](const std::vector<Sound>& sounds) { return sounds.empty(); }, 3000);
  CHECK(took >= 0 && took <= 1000, "grass=0 took %d ms to silence grass", took);
  CHECK(heardAs(PedStep(scene, 10, kMetal), Worked::kPedWalkOnMetal), "metal while grass is 0");

  WriteIni(settings);
  took = StepsUntil(
      scene,
      [&](const std::vector<Sound>& sounds) { return heardAs(sounds, Worked::kPedWalkOnGrass); },
      3000);
  CHECK(took >= 0 && took <= 1000, "grass's built-in factor took %d ms to come back", took);
  ShowLog("reload_grounds");
}

// Whether any sample freed in records was asked for a channel after its free.
bool UsedAfterFree(const std::vector<standin::Record>& records, uint32_t* frees) {
  std::map<uint32_t, size_t> freedAt;
  bool used = false;
  *frees = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const standin::Record& r = records[i];
    if (r.call == standin::kCallSampleFree && r.result == 1) {
      freedAt[r.handle] = i;
      ++*frees;
    }
    if (r.call == standin::kCallSampleGetChannel && freedAt.count(r.handle) != 0) used = true;
  }
  return used;
}

// LiveReload=1 (and Log=1): a take added plays; the old samples are freed later, none used
// after; a bank emptied falls back to concrete.
void ReloadSoundsScenario(Scene& scene) {
  LoadReadyModule(scene);
  PedStep(scene, 10);
  PedStep(scene, 11);
  uint32_t loadsBefore = scene.audio.CountOf(standin::kCallSampleLoad);

  SoundFile added{"grass/walk_l_2", "sounds\\grass\\walk_l_2.wav", 5000};
  gAddedFiles.push_back(added);
  std::vector<uint8_t> bytes = WavBytes(added.frames);
  WriteFile(ModuleFolder() / added.path, std::string(bytes.begin(), bytes.end()));
  int took = StepsUntil(
      scene,
      [](const std::vector<Sound>& sounds) {
        return sounds.size() == 1 && sounds[0].bank == "grass/walk_l_2";
      },
      4000);
  std::printf("  added take heard after %d ms\n", took);
  CHECK(took >= 0 && took <= 2000, "the added take took %d ms", took);
  CHECK(scene.audio.CountOf(standin::kCallSampleLoad) >= loadsBefore + 18,
        "the banks were not loaded again");

  // The old samples go after a delay; nothing asks for a channel of a freed one.
  uint32_t frees = 0;
  CHECK(WaitUntil(
            [&] {
              UsedAfterFree(scene.audio.Records(), &frees);
              return frees >= 17;
            },
            5000),
        "%u old samples freed", frees);
  for (int i = 0; i < 10; ++i) PedStep(scene, 10 + (i & 1));
  CHECK(!UsedAfterFree(scene.audio.Records(), &frees), "a freed sample was played");

  // Both grass walk_l takes gone: grass left steps play the concrete one.
  std::error_code ignored;
  fs::remove(ModuleFolder() / "sounds\\grass\\walk_l_1.wav", ignored);
  fs::remove(ModuleFolder() / added.path, ignored);
  took = StepsUntil(
      scene,
      [](const std::vector<Sound>& sounds) {
        return sounds.size() == 1 && sounds[0].bank == "concrete/walk_l";
      },
      4000);
  CHECK(took >= 0 && took <= 2000, "the emptied bank took %d ms to fall back", took);
  std::vector<Sound> right = PedStep(scene, 11);
  CHECK(right.size() == 1 && right[0].bank == "grass/walk_r", "%s",
        right.empty() ? "no sound" : Describe(right[0]).c_str());
  CheckLogLine({"sounds swapped; takes now:"}, __LINE__);
  CheckLogLine({"monitor: longest interval between passes"}, __LINE__);
  // Level 1 names the refused file (at start-up and at each reload) but no single sound.
  CheckLogLine({"refused by the audio library: grass\\walk_l_bad.wav (BASS_ErrorGetCode 5)"},
               __LINE__);
  CHECK(ModuleLog().find(" played ") == std::string::npos, "a sound line at Log=1");
  ShowLog("reload_sounds");
}

// LiveReload=1 with a library that has no BASS_SampleFree: sounds stay, settings reload.
void ReloadWithoutFree(Scene& scene) {
  LoadReadyModule(scene);
  CheckLogLine({"BASS_SampleFree not found: sounds do not reload"}, __LINE__);
  uint32_t loads = scene.audio.CountOf(standin::kCallSampleLoad);
  std::vector<uint8_t> bytes = WavBytes(5000);
  WriteFile(ModuleFolder() / "sounds\\grass\\walk_l_2.wav",
            std::string(bytes.begin(), bytes.end()));
  WriteIni("Volume=0.25\r\nPitchVariation=0\r\nVolumeVariation=0\r\nLog=1\r\nLiveReload=1\r\n");
  PedStep(scene, 10);
  PedStep(scene, 11);
  int took = StepsUntil(
      scene,
      [](const std::vector<Sound>& sounds) {
        return sounds.size() == 1 &&
               Near(sounds[0].volume, Expected(Worked::kPedWalkOnGrassVolumeQuarter).heard.volume);
      },
      3000);
  CHECK(took >= 0 && took <= 1000, "the new Volume took %d ms", took);
  CheckLogLine({"sounds changed: not reloaded, bass.dll has no BASS_SampleFree"}, __LINE__);
  CHECK(scene.audio.CountOf(standin::kCallSampleLoad) == loads, "sounds were loaded again");
  ShowLog("reload_without_free");
}

}  // namespace tessaline::sim
