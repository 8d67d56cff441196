// What every scenario of the simulated host shares: the checks, the game folder it lays
// out, the stand-in's call log read back as sounds, the expected volumes, the scene of
// characters, and the module's log read back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "common/doubles/standin_control.hpp"
#include "common/host_sim/sim_host_image.hpp"

namespace tessaline::sim {

namespace fs = std::filesystem;

// What Tessaline.ini sets: Volume 0.5 and no random variation, so every volume and frequency
// is exact; the other settings keep their defaults.
inline constexpr char kIniText[] =
    "[Tessaline]\r\nVolume=0.5\r\nPitchVariation=0\r\nVolumeVariation=0\r\n";

// Surface ids 0..3: concrete, grass, water, metal (metal has no sounds: concrete plays).
inline constexpr char kSurfaceText[] =
    "# name, then nine flags\r\n"
    "DEFAULT        0 0 0 0 0 0 0 0 0\r\n"
    "GRASS_SHORT    0 1 0 0 0 0 0 0 0\r\n"
    "WATER_SHALLOW  0 0 0 0 0 1 0 0 0\r\n"
    "METAL_PLATE    0 0 0 0 0 0 1 0 0\r\n";

inline constexpr uint8_t kConcrete = 0, kGrass = 1, kWater = 2, kMetal = 3;

// The module in a folder whose path is longer than 300 characters, wherever the build tree
// lies: its directory comes out whole. (The system's narrow file calls stop at 260
// characters, so from there it finds no settings and no sounds; it attaches all the same and
// leaves the host its own sounds.)
inline constexpr char kDeepFolder[] =
    "mods\\a_folder_with_a_rather_long_name_to_make_the_path_longer_than_the_old_limit_"
    "of_two_hundred_and_sixty_characters\\and_another_one_below_it_that_is_also_quite_long_"
    "so_that_the_module_file_name_alone_is_well_beyond_that_length\\and_a_third_and_enough_"
    "more_for_a_checkout_in_a_short_folder";

struct SoundFile {
  std::string bank;  // "grass/walk_l"
  std::string path;  // relative to the module folder, with backslashes
  uint32_t frames;   // distinct for every file, so its length tells which one it is
};

// Failed checks so far; the scenario's exit code.
extern int gFailures;
// Files a scenario adds while the module runs, so their sounds are told apart too.
extern std::vector<SoundFile> gAddedFiles;

std::string Text();
template <typename... Args>
std::string Text(const char* format, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return std::string("-- ") + text;
}

#define CHECK(condition, ...) \
  Check((condition), __LINE__, std::string(#condition) + " " + Text(__VA_ARGS__))

struct Sound {
  uint32_t sample = 0;
  std::string bank;  // from the loaded file's length; "?" when unknown
  int copy = 0;      // 1 for the first module that loaded this file, 2 for the second, ...
  float volume = -1, pan = -9, frequency = -1;
  bool played = false;
};

// The volume and pan the library is given for a sound.
struct Heard {
  float volume, pan;
};

// The sounds the scenarios make, each with what the library must be given for it, worked out
// by hand from the playback rules (not from the module's code), for the scene SetUpScene lays
// out: the camera at the origin facing +y, the effects volume 64 (factor 1), Volume 0.5 unless
// a row says otherwise, the other settings at their defaults (Walk 0.22, Run 0.42, Jump 0.4,
// Land 0.65, Peds 0.8, HardFallSpeed 11, PedRange 30), grass's factor 0.62, metal's 1.
// - The ped stands at (3, 0, 4): distance 5, within three quarters of the range (fade 1),
//   roll-off 1 / ((5 - 3) / 5 + 1) = 1 / 1.4, pan 0.7 x 3 / 5 = 0.42 (on the camera's right).
// - The player stands at (0, 2, 0): distance 2, within 3 units (roll-off 1), straight ahead
//   (pan 0).
// - The ped walks at ground speed 50 x 0.04 = 2, on the step curve between 1.4 (Walk) and
//   4.5 (Run): 0.22 + (2 - 1.4) / 3.1 x (0.42 - 0.22) = 0.2587097.
enum class Worked {
  kPedWalkOnGrass,
  kPedWalkOnMetal,
  kPedLandingOnGrass,
  kPlayerJumpOnGrass,
  kPlayerLandingOnGrass,
  kPlayerHardLanding,
  kPlayerSprintOnGrass,
  kPedWalkOnGrassVolumeQuarter,
  kPedWalkOnGrassVolumeTenth,
  kPedWalkOnGrassFactorDoubled,
};

struct WorkedSound {
  Worked id;
  const char* what;
  Heard heard;
};

inline constexpr WorkedSound kWorkedSounds[] = {
    // 0.5 x 0.2587097 x grass 0.62 x Peds 0.8 / 1.4
    {Worked::kPedWalkOnGrass, "the ped's step on grass", {0.04582857f, 0.42f}},
    // Metal has no sounds: concrete's plays, at metal's factor 1: 0.5 x 0.2587097 x 0.8 / 1.4
    {Worked::kPedWalkOnMetal, "the ped's step on metal", {0.07391705f, 0.42f}},
    // A host landing falls at 6: loudness 6 / (11 x 1.6) + 0.45 = 0.7909091;
    // 0.5 x 0.7909091 x Land 0.65 x 0.62 x 0.8 / 1.4
    {Worked::kPedLandingOnGrass, "the ped's landing on grass", {0.09106753f, 0.42f}},
    // 0.5 x Jump 0.4 x 0.62; neither Peds nor the speed counts
    {Worked::kPlayerJumpOnGrass, "the player's jump on grass", {0.124f, 0.0f}},
    // A fall at 15 passes 11 x 1.6 x 0.55 = 9.68: loudness 1; 0.5 x 0.65 x 0.62
    {Worked::kPlayerLandingOnGrass, "the player's landing on grass", {0.2015f, 0.0f}},
    // 15 is at least HardFallSpeed 11: the hard landing at 0.5 x Land 0.65, no ground factor
    {Worked::kPlayerHardLanding, "the player's hard landing", {0.325f, 0.0f}},
    // Standing, the curve gives Walk x 0.5 = 0.11, below Run: Run 0.42; 0.5 x 0.42 x 0.62
    {Worked::kPlayerSprintOnGrass, "the player's sprint step on grass", {0.1302f, 0.0f}},
    // As the first row at Volume 0.25 and 0.1: 0.2587097 x 0.62 x 0.8 = 0.12832, then
    // 0.25 x 0.12832 / 1.4 and 0.1 x 0.12832 / 1.4
    {Worked::kPedWalkOnGrassVolumeQuarter,
     "the ped's step on grass at Volume 0.25",
     {0.02291429f, 0.42f}},
    {Worked::kPedWalkOnGrassVolumeTenth,
     "the ped's step on grass at Volume 0.1",
     {0.009165714f, 0.42f}},
    // As the first row with [Grounds] grass=1.24: 0.5 x 0.2587097 x 1.24 x 0.8 / 1.4
    {Worked::kPedWalkOnGrassFactorDoubled,
     "the ped's step on grass at grass=1.24",
     {0.09165715f, 0.42f}},
};

// The row of the table for id.
WorkedSound Expected(Worked id);

struct Scene;
class AudioLog;

void Check(bool ok, int line, const std::string& what);

std::string Text();

bool Near(float actual, float expected);

bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

std::vector<SoundFile> SoundFiles();

// A mono 16-bit PCM file of the given number of frames, each file's samples its own.
std::vector<uint8_t> WavBytes(uint32_t frames);

void WriteFile(const fs::path& path, const std::string& bytes);

void WriteModuleFolder(const fs::path& folder, const char* extraIni);

std::string Describe(const Sound& s);

// The sound came from bank, as the worked case says it is heard, at 44100 Hz, and played.
void CheckSound(const Sound& sound, const std::string& bank, Worked worked, int line);

// A call that the module took over: true back, arguments removed, registers kept, and the
// host's routine did not run.
void CheckTakenOver(const HostCallResult& r, Site site, uint32_t runsBefore, int line);

// A call that went on into the host's routine: it ran once, with the caller's ECX, EDX (and
// EAX where its first bytes keep it), its arguments and its stack, and its result came back.
void CheckHostRan(const HostCallResult& r, Site site, const HostCall& call, uint32_t runsBefore,
                  uint32_t hostResult, int line);

std::string ProgramFolder();

void SetUpScene(Scene& scene);

HMODULE LoadModule(const std::string& fileName);

// The module is ready once it takes a landing over; the far character's makes no sound.
bool WaitUntilReady(Scene& scene, int timeoutMs = 15000);

// Most scenarios begin alike: the module loaded as the host loads it, the player there, and
// the worker through its start-up.
void LoadReadyModule(Scene& scene);

bool JumpsInto(Site site, HMODULE module);

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes);

// The audio library's call log, one text line a call, as the stand-in writes it.
std::string CallLogText(AudioLog& audio);

std::string ReadText(const fs::path& path);

fs::path ModuleFolder();

std::string ModuleLog();

// The log's first line holding every one of the pieces, waiting for the module to write it.
std::string WaitForLogLine(std::initializer_list<std::string> pieces, int timeoutMs = 5000);

void CheckLogLine(std::initializer_list<std::string> pieces, int line);

void ShowLog(const char* scenario);

void WriteIni(const std::string& lines);

std::string Number(const char* format, float value);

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

// The player jumps, then lands; the monitor's two sounds since record from are waited for.
void JumpAndLand(Scene& scene, uint32_t from);

// One ped step on a surface (grass unless given); the sound it made, or none.
std::vector<Sound> PedStep(Scene& scene, int32_t id, uint8_t surface = kGrass);

// The scenarios.
void GrassStep(Scene& scene);
void NotReady(Scene& scene);
void Landing(Scene& scene);
void PlayerMonitor(Scene& scene);
void SprintSteps(Scene& scene);
void WrongLandingBytes(Scene& scene);
void Chained(Scene& scene);
void NoBass(Scene& scene);
void LongPath(Scene& scene);
void CallLogKeysOff(Scene& scene);
void LogRefusedHook(Scene& scene);
void LogNoBass(Scene& scene);
void LogSounds(Scene& scene);
void ReloadSettingsScenario(Scene& scene);
void ReloadGroundsScenario(Scene& scene);
void ReloadSoundsScenario(Scene& scene);
void ReloadWithoutFree(Scene& scene);
void Soak(Scene& scene);
void DamagedBassOrdinals(Scene& scene);
void DamagedBassNoFunctions(Scene& scene);
void LogCap(Scene& scene);
void ReloadHalfSavedIni(Scene& scene);
void ReloadOversizedTake(Scene& scene);
void SurfacesOverCap(Scene& scene);
// What a scenario's game folder needs beyond the usual files, before the host starts.
void PrepareLogCap(const fs::path& game, const fs::path& moduleFolder);
void PrepareHugeSurfaceFile(const fs::path& game, const fs::path& moduleFolder);

}  // namespace tessaline::sim
