// The simulated host process. `sim_host <scenario>` lays out a game folder of its own under
// bin\sim_runs\<scenario> (a copy of this program as host.exe, data\surfaud.dat, the module,
// Tessaline.ini, the sounds tree and the stand-in bass.dll), runs host.exe there as a fresh
// process, and passes its exit code on. host.exe sets up the host image, loads the module with
// LoadLibrary as the host does, drives the three routines and the player, and checks what the
// stand-in audio library was asked to play. `sim_host --bench [runs]` measures attach.
#include <windows.h>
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
#include "events/step_engine.hpp"
#include "module/startup.hpp"
#include "sim_host_image.hpp"
#include "standin_control.hpp"

namespace fs = std::filesystem;

namespace tessaline::sim {
namespace {

// ---------------------------------------------------------------- checks

int gFailures = 0;

void Check(bool ok, int line, const std::string& what) {
  if (ok) return;
  ++gFailures;
  std::printf("  FAILED (line %d): %s\n", line, what.c_str());
  std::fflush(stdout);
}
#define CHECK(condition, ...) \
  Check((condition), __LINE__, std::string(#condition) + " " + Text(__VA_ARGS__))

std::string Text() {
  return "";
}
template <typename... Args>
std::string Text(const char* format, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return std::string("-- ") + text;
}

bool Near(float actual, float expected) {
  return std::fabs(actual - expected) <= 1e-5f + 1e-4f * std::fabs(expected);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    Sleep(5);
  }
  return true;
}

// ---------------------------------------------------------------- the game folder

// What Tessaline.ini sets: no random variation, so every volume and frequency is exact.
constexpr float kVolume = 0.5f;
const char kIniText[] = "[Tessaline]\r\nVolume=0.5\r\nPitchVariation=0\r\nVolumeVariation=0\r\n";
// Surface ids 0..3: concrete, grass, water, metal (metal has no sounds: concrete plays).
const char kSurfaceText[] =
    "# name, then nine flags\r\n"
    "DEFAULT        0 0 0 0 0 0 0 0 0\r\n"
    "GRASS_SHORT    0 1 0 0 0 0 0 0 0\r\n"
    "WATER_SHALLOW  0 0 0 0 0 1 0 0 0\r\n"
    "METAL_PLATE    0 0 0 0 0 0 1 0 0\r\n";
constexpr uint8_t kConcrete = 0, kGrass = 1, kWater = 2, kMetal = 3;
constexpr float kGrassFactor = 0.62f;

// Settings defaults the expectations use.
constexpr float kWalk = 0.22f, kRun = 0.42f, kJump = 0.4f, kLand = 0.65f, kPeds = 0.8f;
constexpr float kHardFallSpeed = 11.0f, kPedRange = 30.0f;

const char* const kSlotPatterns[8] = {"walk_l",   "walk_r",   "run_l", "run_r",
                                      "sprint_l", "sprint_r", "jump",  "land"};

struct SoundFile {
  std::string bank;  // "grass/walk_l"
  std::string path;  // relative to the module folder, with backslashes
  uint32_t frames;   // distinct for every file, so its length tells which one it is
};

std::vector<SoundFile> SoundFiles() {
  std::vector<SoundFile> files;
  uint32_t frames = 400;
  for (const char* category : {"concrete", "grass"}) {
    for (const char* slot : kSlotPatterns) {
      files.push_back({std::string(category) + "/" + slot,
                       std::string("sounds\\") + category + "\\" + slot + "_1.wav", frames});
      frames += 10;
    }
  }
  files.push_back({"damage/land", "sounds\\damage\\land_1.wav", frames});
  return files;
}

// A mono 16-bit PCM file of the given number of frames, each file's samples its own.
std::vector<uint8_t> WavBytes(uint32_t frames) {
  uint32_t dataSize = frames * 2;
  std::vector<uint8_t> bytes;
  auto text = [&](const char* tag) { bytes.insert(bytes.end(), tag, tag + 4); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  };
  text("RIFF");
  u32(36 + dataSize);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);          // PCM
  u16(1);          // mono
  u32(22050);      // frames per second
  u32(22050 * 2);  // bytes per second
  u16(2);          // bytes per frame
  u16(16);         // bits per sample
  text("data");
  u32(dataSize);
  for (uint32_t i = 0; i < dataSize; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + frames));
  return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

void WriteModuleFolder(const fs::path& folder, const char* extraIni) {
  WriteFile(folder / "Tessaline.ini",
            std::string(kIniText) + (extraIni != nullptr ? extraIni : ""));
  for (const SoundFile& file : SoundFiles()) {
    std::vector<uint8_t> bytes = WavBytes(file.frames);
    WriteFile(folder / file.path, std::string(bytes.begin(), bytes.end()));
  }
}

// Files a scenario adds while the module runs, so their sounds are told apart too.
std::vector<SoundFile> gAddedFiles;

// ---------------------------------------------------------------- the audio log

struct Sound {
  uint32_t sample = 0;
  std::string bank;  // from the loaded file's length; "?" when unknown
  int copy = 0;      // 1 for the first module that loaded this file, 2 for the second, ...
  float volume = -1, pan = -9, frequency = -1;
  bool played = false;
};

class AudioLog {
 public:
  bool Bound() {
    if (control_.Reset != nullptr) return true;
    HMODULE bass = GetModuleHandleA("bass.dll");
    if (bass == nullptr) return false;
    return standin::BindControl(control_, [&](const char* name) {
      return reinterpret_cast<void*>(GetProcAddress(bass, name));
    });
  }
  uint32_t Count() { return Bound() ? control_.LogCount() : 0; }
  uint32_t LogEntry(uint32_t i, char* line, uint32_t size) {
    return Bound() ? control_.LogEntry(i, line, size) : 0;
  }
  std::vector<standin::Record> Records(uint32_t from = 0) {
    std::vector<standin::Record> records;
    uint32_t count = Count();
    for (uint32_t i = from; i < count; ++i) {
      standin::Record r{};
      if (control_.LogRecord(i, &r)) records.push_back(r);
    }
    return records;
  }
  uint32_t CountOf(uint32_t call) {
    uint32_t n = 0;
    for (const standin::Record& r : Records()) n += r.call == call ? 1 : 0;
    return n;
  }
  // The sounds started from record `from` on, grouped from channel request to play.
  std::vector<Sound> SoundsSince(uint32_t from) {
    std::map<uint32_t, std::pair<std::string, int>> samples;  // handle -> bank, copy
    std::map<uint32_t, int> loadsOfLength;
    std::map<uint32_t, std::string> bankOfLength;
    for (const SoundFile& file : SoundFiles()) bankOfLength[44 + file.frames * 2] = file.bank;
    for (const SoundFile& file : gAddedFiles) bankOfLength[44 + file.frames * 2] = file.bank;
    std::vector<standin::Record> all = Records();
    std::vector<Sound> sounds;
    std::map<uint32_t, size_t> soundOfChannel;
    for (size_t i = 0; i < all.size(); ++i) {
      const standin::Record& r = all[i];
      if (r.call == standin::kCallSampleLoad && r.result != 0) {
        auto bank = bankOfLength.find(r.arg);
        samples[r.result] = {bank == bankOfLength.end() ? "?" : bank->second,
                             ++loadsOfLength[r.arg]};
      }
      if (i < from) continue;
      if (r.call == standin::kCallSampleGetChannel && r.result != 0) {
        Sound sound;
        sound.sample = r.handle;
        auto found = samples.find(r.handle);
        sound.bank = found == samples.end() ? "?" : found->second.first;
        sound.copy = found == samples.end() ? 0 : found->second.second;
        soundOfChannel[r.result] = sounds.size();
        sounds.push_back(sound);
      } else if (r.call == standin::kCallChannelSetAttribute ||
                 r.call == standin::kCallChannelPlay) {
        auto found = soundOfChannel.find(r.handle);
        if (found == soundOfChannel.end()) continue;
        Sound& sound = sounds[found->second];
        if (r.call == standin::kCallChannelPlay) {
          sound.played = true;
        } else if (r.arg == 1) {
          sound.frequency = r.value;
        } else if (r.arg == 2) {
          sound.volume = r.value;
        } else if (r.arg == 3) {
          sound.pan = r.value;
        }
      }
    }
    return sounds;
  }
  bool WaitForSounds(uint32_t from, size_t n, int timeoutMs) {
    return WaitUntil([&] { return SoundsSince(from).size() >= n; }, timeoutMs);
  }

 private:
  standin::Control control_;
};

std::string Describe(const Sound& s) {
  char text[160];
  std::snprintf(text, sizeof text, "%s (copy %d) volume=%.6f pan=%.4f frequency=%.1f%s",
                s.bank.c_str(), s.copy, s.volume, s.pan, s.frequency,
                s.played ? "" : " not played");
  return text;
}

// ---------------------------------------------------------------- expectations

// The volume and pan a source at offset (dx, dy, dz) from a camera facing +y gets for a base
// volume, with the effects volume at 64 and no variation.
struct Heard {
  float volume, pan;
};
Heard Expected(float base, float dx, float dy, float dz) {
  float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
  float fade = std::clamp((kPedRange - d) / (kPedRange * 0.25f), 0.0f, 1.0f);
  float roll = 1.0f / (std::max(d - 3.0f, 0.0f) / 5.0f + 1.0f);
  float volume = std::clamp(kVolume * (fade * roll * base), 0.0f, 1.0f);
  float pan = d > 0.5f ? 0.7f * std::clamp(dx / d, -1.0f, 1.0f) : 0.0f;
  return {volume, pan};
}

float StepVolume(float speed) {
  if (speed <= 1.4f) return kWalk * 0.5f + speed / 1.4f * (kWalk - kWalk * 0.5f);
  if (speed <= 4.5f) return kWalk + (speed - 1.4f) / 3.1f * (kRun - kWalk);
  return kRun;  // not used above running speed here
}

void CheckSound(const Sound& sound, const std::string& bank, Heard heard, int line) {
  Check(sound.bank == bank, line, "bank " + Describe(sound) + ", expected " + bank);
  Check(Near(sound.volume, heard.volume), line,
        "volume " + Describe(sound) + Text(", expected %.6f", heard.volume));
  Check(Near(sound.pan, heard.pan), line,
        "pan " + Describe(sound) + Text(", expected %.4f", heard.pan));
  Check(sound.frequency == 44100.0f && sound.played, line, "frequency/play " + Describe(sound));
}

// A call that the module took over: true back, arguments removed, registers kept, and the
// host's routine did not run.
void CheckTakenOver(const HostCallResult& r, Site site, uint32_t runsBefore, int line) {
  Check(r.result == 1, line, std::string(SiteName(site)) + " result " + r.Describe());
  Check(r.stackRestored && r.calleeSavedKept, line,
        std::string(SiteName(site)) + " " + r.Describe());
  Check(RoutineRuns(site).count == runsBefore, line,
        std::string(SiteName(site)) + " routine ran although the module took the event");
}

// A call that went on into the host's routine: it ran once, with the caller's ECX, EDX (and
// EAX where its first bytes keep it), its arguments and its stack, and its result came back.
void CheckHostRan(const HostCallResult& r, Site site, const HostCall& call, uint32_t runsBefore,
                  uint32_t hostResult, int line) {
  RoutineRun run = RoutineRuns(site);
  std::string name = SiteName(site);
  Check(run.count == runsBefore + 1, line,
        name + Text(" routine ran %u times, expected once", run.count - runsBefore));
  Check(r.result == hostResult, line,
        name + " result " + r.Describe() + Text(" expected 0x%X", hostResult));
  Check(r.stackRestored && r.calleeSavedKept, line, name + " " + r.Describe());
  Check(run.ecx == call.ecx && run.edx == call.edx, line,
        name + Text(" routine saw ecx=0x%X edx=0x%X", run.ecx, run.edx));
  if (site != Site::kStepEvent) {
    Check(run.eax == call.eax, line, name + Text(" routine saw eax=0x%X", run.eax));
  }
  Check(run.esp == r.espAtCall - 4, line,
        name + Text(" routine entered with esp=0x%X, caller called at 0x%X", run.esp, r.espAtCall));
  for (size_t i = 0; i < call.args.size(); ++i) {
    Check(run.args[i] == call.args[i], line,
          name + Text(" argument %u is 0x%X", unsigned(i), run.args[i]));
  }
}

HostCall StepCall(uint32_t entity, int32_t id, int32_t surface, uint32_t alignment) {
  HostCall call;
  call.target = kStepEventSite;
  call.ecx = entity;
  call.args = {static_cast<uint32_t>(id), 0x2222, 0x3333, static_cast<uint32_t>(surface)};
  call.stackAlignment = alignment;
  return call;
}
HostCall OneArgumentCall(Site site, uint32_t record, uint32_t argument, uint32_t alignment) {
  HostCall call;
  call.target = SiteAddress(site);
  call.ecx = record;
  call.args = {argument};
  call.stackAlignment = alignment;
  return call;
}

// ---------------------------------------------------------------- the scene

struct Scene {
  HMODULE module = nullptr;
  uint32_t player = 0;
  uint32_t playerEntity = 0;
  uint32_t ped = 0;  // at (3, 0, 4) from the camera: distance 5, to the right
  uint32_t pedEntity = 0;
  uint32_t farPed = 0;  // far beyond the range: the module takes its events silently
  uint32_t farPedEntity = 0;
  AudioLog audio;
};

std::string ProgramFolder() {
  return DirectoryOf(ModuleFileName(nullptr));
}

void SetUpScene(Scene& scene) {
  SetActiveCamera(0);
  SetCamera(0, 0, 0, 0, 0, 1);  // at the origin, facing +y
  SetEffectsVolume(64);
  CharacterSetup player;
  player.y = 2;
  player.contactSurface = kGrass;
  scene.player = AddCharacter(player);
  scene.playerEntity = AddAudioEntity(scene.player);
  CharacterSetup ped;
  ped.x = 3;
  ped.z = 4;
  ped.withMatrix = true;
  ped.vx = 0.04f;  // ground speed 2: a walk
  ped.contactSurface = kGrass;
  scene.ped = AddCharacter(ped);
  scene.pedEntity = AddAudioEntity(scene.ped);
  CharacterSetup distant;
  distant.x = 500;
  distant.contactSurface = kConcrete;
  scene.farPed = AddCharacter(distant);
  scene.farPedEntity = AddAudioEntity(scene.farPed);
}

HMODULE LoadModule(const std::string& fileName) {
  std::string path = ProgramFolder() + "\\" + fileName;
  return LoadLibraryA(path.c_str());
}

// The module is ready once it takes a landing over; the far character's makes no sound.
bool WaitUntilReady(Scene& scene, int timeoutMs = 15000) {
  return WaitUntil(
      [&] {
        uint32_t before = RoutineRuns(Site::kLandEvent).count;
        CallLandEvent(scene.farPedEntity);
        return RoutineRuns(Site::kLandEvent).count == before;
      },
      timeoutMs);
}

// Most scenarios begin alike: the module loaded as the host loads it, the player there, and
// the worker through its start-up.
void LoadReadyModule(Scene& scene) {
  scene.module = LoadModule("Tessaline.dll");
  CHECK(scene.module != nullptr);
  SetPlayer(scene.player);
  CHECK(WaitUntilReady(scene), "the module never became ready");
}

bool JumpsInto(Site site, HMODULE module) {
  uint32_t target = SiteJumpTarget(site);
  HMODULE owner = nullptr;
  if (target == 0 ||
      !GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(target)), &owner)) {
    return false;
  }
  return owner == module;
}

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) {
  return std::vector<uint8_t>(bytes);
}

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

  float base = StepVolume(2.0f) * kGrassFactor * kPeds;
  Heard heard = Expected(base, 3, 0, 4);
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
    if (sounds.size() == 1) CheckSound(sounds[0], banks[i], heard, __LINE__);
  }

  // A surface without sounds of its own plays the concrete step at its own category factor.
  uint32_t from = scene.audio.Count();
  CheckTakenOver(CallStepEvent(scene.pedEntity, 10, kMetal, 8), Site::kStepEvent,
                 RoutineRuns(Site::kStepEvent).count, __LINE__);
  std::vector<Sound> sounds = scene.audio.SoundsSince(from);
  CHECK(sounds.size() == 1);
  if (sounds.size() == 1) {
    CheckSound(sounds[0], "concrete/walk_l", Expected(StepVolume(2.0f) * 1.0f * kPeds, 3, 0, 4),
               __LINE__);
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
  float loudness = 6.0f / (kHardFallSpeed * 1.6f) + 0.45f;
  if (!sounds.empty()) {
    CheckSound(sounds[0], "grass/land", Expected(loudness * kLand * kGrassFactor * kPeds, 3, 0, 4),
               __LINE__);
  }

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
    // The player is 2 units in front of the camera: no roll-off, no pan.
    CheckSound(sounds[0], "grass/jump", Expected(kJump * kGrassFactor, 0, 2, 0), __LINE__);
    CheckSound(sounds[1], "grass/land", Expected(1.0f * kLand * kGrassFactor, 0, 2, 0), __LINE__);
    CheckSound(sounds[2], "damage/land", Expected(kLand, 0, 2, 0), __LINE__);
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

  Heard heard = Expected(kRun * kGrassFactor, 0, 2, 0);  // standing: never below Run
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
      CheckSound(sounds[0], steps[i].bank, heard, __LINE__);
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

// The module in a folder whose path is longer than 300 characters, wherever the build tree
// lies: its directory comes out whole. (The system's narrow file calls stop at 260
// characters, so from there it finds no settings and no sounds; it attaches all the same and
// leaves the host its own sounds.)
const char kDeepFolder[] =
    "mods\\a_folder_with_a_rather_long_name_to_make_the_path_longer_than_the_old_limit_"
    "of_two_hundred_and_sixty_characters\\and_another_one_below_it_that_is_also_quite_long_"
    "so_that_the_module_file_name_alone_is_well_beyond_that_length\\and_a_third_and_enough_"
    "more_for_a_checkout_in_a_short_folder";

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

// The audio library's call log, one text line a call, as the stand-in writes it.
std::string CallLogText(AudioLog& audio) {
  std::string text;
  uint32_t count = audio.Count();
  for (uint32_t i = 0; i < count; ++i) {
    char line[256];
    if (audio.LogEntry(i, line, sizeof line) == 0) break;
    text += line;
    text += '\n';
  }
  return text;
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
  SetVelocity(scene.player, 0, 0, 0.1f);
  SetStateFlags(scene.player, 0x200);
  CHECK(scene.audio.WaitForSounds(from, 1, 2000), "no jump sound");
  SetVelocity(scene.player, 0, 0, 0);
  SetStateFlags(scene.player, 0x001);
  CHECK(scene.audio.WaitForSounds(from, 2, 2000), "no landing sound");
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

// ---------------------------------------------------------------- the run-time keys

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path ModuleFolder() {
  return fs::path(ProgramFolder());
}

std::string ModuleLog() {
  return ReadText(ModuleFolder() / "Tessaline.log");
}

// The log's first line holding every one of the pieces, waiting for the module to write it.
std::string WaitForLogLine(std::initializer_list<std::string> pieces, int timeoutMs = 5000) {
  std::string found;
  WaitUntil(
      [&] {
        std::string text = ModuleLog();
        size_t start = 0;
        while (start < text.size()) {
          size_t end = text.find('\n', start);
          if (end == std::string::npos) end = text.size();
          std::string line = text.substr(start, end - start);
          bool all = true;
          for (const std::string& piece : pieces)
            all = all && line.find(piece) != std::string::npos;
          if (all) {
            found = line;
            return true;
          }
          start = end + 1;
        }
        return false;
      },
      timeoutMs);
  return found;
}

void CheckLogLine(std::initializer_list<std::string> pieces, int line) {
  std::string found = WaitForLogLine(pieces);
  std::string wanted;
  for (const std::string& piece : pieces) wanted += " [" + piece + "]";
  Check(!found.empty(), line, "no line of Tessaline.log holds" + wanted);
}

void ShowLog(const char* scenario) {
  std::printf("---- Tessaline.log of %s\n%s---- end of Tessaline.log\n", scenario,
              ModuleLog().c_str());
  std::fflush(stdout);
}

void WriteIni(const std::string& lines) {
  WriteFile(ModuleFolder() / "Tessaline.ini", "[Tessaline]\r\n" + lines);
}

std::string Number(const char* format, float value) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<double>(value));
  return text;
}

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
  SetVelocity(scene.player, 0, 0, 0.1f);
  SetStateFlags(scene.player, 0x200);
  CHECK(scene.audio.WaitForSounds(from, 1, 2000), "no jump sound");
  SetVelocity(scene.player, 0, 0, 0);
  SetStateFlags(scene.player, 0x001);
  CHECK(scene.audio.WaitForSounds(from, 2, 2000), "no landing sound");
  CheckLogLine({"player jump", "grass jump played grass\\jump_1.wav"}, __LINE__);
  CheckLogLine({"player landing", "grass land played grass\\land_1.wav"}, __LINE__);
  ShowLog("log_sounds");
}

// The volume a walking step of the ped (speed 2 on grass, at (3, 0, 4)) reaches the library at.
float PedWalkVolume(float volume) {
  float base = StepVolume(2.0f) * kGrassFactor * kPeds;
  return Expected(base, 3, 0, 4).volume * volume / kVolume;
}

// One ped step on grass; the sound it made, or none.
std::vector<Sound> PedStep(Scene& scene, int32_t id, uint8_t surface = kGrass) {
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
  CHECK(first.size() == 1 && Near(first[0].volume, PedWalkVolume(0.5f)), "%s",
        first.empty() ? "no sound" : Describe(first[0]).c_str());

  WriteIni("Volume=0.25\r\nPitchVariation=0\r\nVolumeVariation=0\r\n");
  bool onlyOldOrNew = true;
  int took = StepsUntil(
      scene,
      [&](const std::vector<Sound>& sounds) {
        if (sounds.size() != 1) return onlyOldOrNew = false;
        bool isNew = Near(sounds[0].volume, PedWalkVolume(0.25f));
        if (!isNew && !Near(sounds[0].volume, PedWalkVolume(0.5f))) onlyOldOrNew = false;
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
        return sounds.size() == 1 && Near(sounds[0].volume, PedWalkVolume(0.1f));
      },
      3000);
  CHECK(took >= 0 && took <= 1000, "the default Volume took %d ms", took);
  CheckLogLine({"Tessaline.ini changed; settings now:"}, __LINE__);
  ShowLog("reload_settings");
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
        return sounds.size() == 1 && Near(sounds[0].volume, PedWalkVolume(0.25f));
      },
      3000);
  CHECK(took >= 0 && took <= 1000, "the new Volume took %d ms", took);
  CheckLogLine({"sounds changed: not reloaded, bass.dll has no BASS_SampleFree"}, __LINE__);
  CHECK(scene.audio.CountOf(standin::kCallSampleLoad) == loads, "sounds were loaded again");
  ShowLog("reload_without_free");
}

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

struct Scenario {
  const char* name;
  void (*run)(Scene&);
  bool withBass;
  bool secondCopy;
  bool deepModule;
  const char* extraIni = nullptr;  // lines added to Tessaline.ini
  const char* bassFile = nullptr;  // the stand-in build copied as bass.dll (default bass.dll)
  bool refusedFile = false;        // a sound file the library refuses, in grass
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
    {"reload_sounds", ReloadSoundsScenario, true, false, false, "Log=1\r\nLiveReload=1\r\n",
     nullptr, true},
    {"soak", Soak, true, false, false, "Log=2\r\nLiveReload=1\r\n"},
    {"reload_without_free", ReloadWithoutFree, true, false, false, "Log=1\r\nLiveReload=1\r\n",
     "bass_nofree.dll"},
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
    const char* const categories[13] = {"concrete", "dirt",        "glass", "grass",  "gravel",
                                        "metal",    "metal_grate", "mud",   "rubber", "sand",
                                        "tile",     "water",       "wood"};
    uint32_t frames = 24000;
    for (const char* category : categories) {
      for (const char* slot : kSlotPatterns) {
        std::vector<uint8_t> bytes = WavBytes(frames++);
        WriteFile(moduleFolder / "sounds" / category / (std::string(slot) + "_big.wav"),
                  std::string(bytes.begin(), bytes.end()));
      }
    }
  }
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
    StepEngine engine(1u);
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
