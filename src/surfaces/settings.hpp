// The eleven tuning numbers and their reader ("Tessaline.ini", section "Tessaline").
#pragma once

#include <string>

namespace tessaline {

struct StepEngine;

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
};

// The keys in reading order, matching the fields above.
constexpr const char* kSettingKeys[11] = {"Volume",        "Walk",           "Run",
                                          "Sprint",        "Jump",           "Land",
                                          "Peds",          "PitchVariation", "VolumeVariation",
                                          "HardFallSpeed", "PedRange"};

// The field of the key at index i of kSettingKeys.
float& SettingAt(EngineSettings& settings, int i);

// Overwrites engine.settings from the INI file at path; silent about every failure.
void ReadSettingsFile(StepEngine& engine, const std::string& path);

class Platform;

// Overwrites the fields of settings whose key has a non-empty value in the file at path;
// fromFile[i] (when given) tells whether key i did.
void ReadSettingsInto(Platform& platform, const std::string& path, EngineSettings& settings,
                      bool* fromFile);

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
