// The tuning numbers, their descriptor table and their reader ("Tessaline.ini", section
// "Tessaline").
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "catalog/sound_categories.hpp"

namespace tessaline {

class Platform;

// The built-in factor of every ground, in SoundCategoryTable order.
constexpr std::array<float, kCategoryCount> BuiltInGroundFactors() {
  std::array<float, kCategoryCount> factors{};
  for (int c = 0; c < kCategoryCount; ++c) factors[c] = SoundCategoryTable[c].volumeFactor;
  return factors;
}

// Defaults are the constructor's; ReadSettingsFile overwrites them once at attach.
struct EngineSettings {
  float Volume = 0.1f;            // master factor on every sound
  float Walk = 0.22f;             // step volume at walking speed
  float Run = 0.42f;              // step volume at running speed; floor of sprint steps
  float Sprint = 0.7f;            // step volume at sprinting speed and above
  float Jump = 0.4f;              // the player's jump sound
  float Land = 0.65f;             // base volume of landings
  float Peds = 0.8f;              // factor on other characters' steps and landings
  float PitchVariation = 0.06f;   // spread of the random pitch change
  float VolumeVariation = 0.12f;  // spread of the random volume change
  float HardFallSpeed = 11.0f;    // fall speed that adds the hard-landing sound
  float PedRange = 30.0f;         // distance beyond which nothing is played
  // Each ground's factor on its steps, landings and the player's jump: the built-in one
  // unless [Grounds] gives the ground's own.
  std::array<float, kCategoryCount> Grounds = BuiltInGroundFactors();
};

// What a value must be to do what its key says.
enum class SettingRule : uint8_t {
  kPositive,  // above 0: 0 or less silences or switches off what the key is for
  kRange,     // within [low, high]; the reader limits a value to it
};

// One key of [Tessaline] in reading order: its field (whose initialiser is the default),
// the unit its number is in ("" for a plain factor), the comment the packaged ini gives it
// (lines split by '\n'), and its rule.
struct SettingKey {
  const char* key;
  float EngineSettings::*field;
  const char* unit;
  const char* description;
  SettingRule rule = SettingRule::kPositive;
  float low = 0.0f, high = 0.0f;  // kRange only
};
constexpr SettingKey kSettings[] = {
    {"Volume", &EngineSettings::Volume, "",
     "Master loudness: multiplies every sound the module plays."},
    {"Walk", &EngineSettings::Walk, "",
     "Step loudness at walking speed (half of it when barely moving)."},
    {"Run", &EngineSettings::Run, "",
     "Step loudness at running speed; also the least loudness of a sprint step."},
    {"Sprint", &EngineSettings::Sprint, "", "Step loudness at sprinting speed and faster."},
    {"Jump", &EngineSettings::Jump, "", "Loudness of the player's jump."},
    {"Land", &EngineSettings::Land, "", "Base loudness of landings after a jump or a fall."},
    {"Peds", &EngineSettings::Peds, "",
     "Factor on the steps and landings of characters other than the player."},
    {"PitchVariation", &EngineSettings::PitchVariation, "",
     "How much the pitch of each sound varies at random (0.06 = up to 6% higher or lower)."},
    {"VolumeVariation", &EngineSettings::VolumeVariation, "",
     "How much the loudness of each sound varies at random (0.12 = up to 12% quieter)."},
    {"HardFallSpeed", &EngineSettings::HardFallSpeed, "game units per second",
     "Fall speed from which a landing also plays a hard-landing sound (sounds\\damage);\n"
     "it also sets how quickly landings grow louder with the fall speed."},
    {"PedRange", &EngineSettings::PedRange, "game units",
     "Distance from the camera, in game units, beyond which no sound is played."},
};
constexpr int kSettingCount = static_cast<int>(sizeof kSettings / sizeof kSettings[0]);
static_assert((kSettingCount + kCategoryCount) * sizeof(float) == sizeof(EngineSettings),
              "every field of EngineSettings has its key");

// [Grounds]: one key per ground folder name, whose value replaces that ground's built-in
// factor, limited to [low, high]; an absent or empty key keeps the built-in one.
struct GroundsSettingInfo {
  const char* section;
  const char* description;  // the packaged ini's one line
  SettingRule rule;
  float low, high;
};
constexpr GroundsSettingInfo kGroundsSetting = {
    "Grounds", "Loudness of each ground's steps, landings and jumps (0 silences it, 4 at most).",
    SettingRule::kRange, 0.0f, 4.0f};

// What [Grounds] gave each ground: nothing (the built-in factor), a number, or text that is
// not one (read as 0, so the ground is silent).
enum class GroundValue : uint8_t { kBuiltIn, kFromFile, kNotANumber };
using GroundsFromFile = std::array<GroundValue, kCategoryCount>;

// The default of the key at index i: its field's initialiser.
constexpr float SettingDefault(int i) {
  return EngineSettings{}.*kSettings[i].field;
}

// The keys alone, for the callers that only name them.
constexpr std::array<const char*, kSettingCount> kSettingKeys = [] {
  std::array<const char*, kSettingCount> keys{};
  for (int i = 0; i < kSettingCount; ++i) keys[i] = kSettings[i].key;
  return keys;
}();

// Whether each key's value came from the file, one flag per key of kSettings.
using SettingsFromFile = std::array<bool, kSettingCount>;

// The field of the key at index i of kSettings.
inline float& SettingAt(EngineSettings& settings, int i) {
  return settings.*kSettings[i].field;
}

// The two run-time keys, beside the tuning numbers, with the comment the packaged ini gives
// each (it lists them commented out: off unless set).
constexpr const char* kLogKey = "Log";
constexpr const char* kLiveReloadKey = "LiveReload";
struct RuntimeKey {
  const char* key;
  const char* description;
};
constexpr RuntimeKey kRuntimeKeys[] = {
    {kLogKey,
     "Writes Tessaline.log beside Tessaline.dll. 1: what the module found at start (settings,\n"
     "surfaces, hooks, bass.dll, the takes of every bank, files the audio library refused) and\n"
     "failures while playing. 2: also one line per sound: surface, ground, file, volume, pan.\n"
     "Off (0) by default: nothing is written."},
    {kLiveReloadKey,
     "1: Tessaline.ini and the sounds folder are checked twice a second while the game runs;\n"
     "changed settings apply at once, changed sound files are loaded again. Off (0) by default."},
};

// Overwrites the fields of settings whose key has a non-empty value in the file at path;
// fromFile and grounds (when given) tell which keys of [Tessaline] and [Grounds] did.
void ReadSettingsInto(Platform& platform, const std::string& path, EngineSettings& settings,
                      SettingsFromFile* fromFile, GroundsFromFile* grounds = nullptr);

// One key of [Tessaline] as the module reads it: the number its text starts with, 0 when
// the key is absent or empty. For tools that must judge a key exactly as the module does.
float ReadSettingKey(Platform& platform, const std::string& path, const char* key);

// The two run-time keys of [Tessaline], read by the same rule as the settings. Log: values
// below 1 (and NaN) are 0, values from 1 up to 2 are 1, 2 and above are 2. LiveReload: on
// from 1 up. Absent or empty keys are 0.
struct RuntimeOptions {
  uint32_t logLevel = 0;
  bool liveReload = false;
};
RuntimeOptions ReadRuntimeOptions(Platform& platform, const std::string& path);

// The option bits the engine keeps in one atomic word.
constexpr uint32_t kOptionLogFailures = 1;  // Log=1 and up
constexpr uint32_t kOptionLogSounds = 2;    // Log=2
constexpr uint32_t kOptionLiveReload = 4;
uint32_t OptionBits(const RuntimeOptions& options);

}  // namespace tessaline
