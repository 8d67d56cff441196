// Which of the module's sounds can be heard at all with a set of settings. Each sound is
// played through the module's own handlers (the step and landing events, the player
// monitor, the sprint-animation steps) in a host laid out in memory, over every gait, speed,
// fall speed and ground, at the camera with the game's effects at full: a sound no such
// case makes audible is one the module takes from the host and plays as silence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/settings.hpp"

namespace tessaline {

// The sounds the module makes, each as the report names it.
enum class ModuleSound : uint8_t {
  kPlayerWalk,
  kPlayerRun,
  kPlayerSprint,
  kPlayerSprintAnimation,
  kPlayerLanding,
  kPlayerHardLanding,
  kPlayerJump,
  kOtherWalk,
  kOtherRun,
  kOtherSprint,
  kOtherLanding,
  kOtherHardLanding,
  kCount,
};
constexpr int kModuleSoundCount = static_cast<int>(ModuleSound::kCount);

struct ModuleSoundInfo {
  const char* name;  // "the player's walking steps"
  bool fromHost;     // it replaces a sound of the host's, which is then not heard either
};
extern const ModuleSoundInfo kModuleSounds[kModuleSoundCount];

struct Audibility {
  bool audible[kModuleSoundCount] = {};
  // Whether the sound can occur at all with these settings (a hard landing of another
  // character needs HardFallSpeed at or below the host's landing speed).
  bool occurs[kModuleSoundCount] = {};
  bool Any(bool fromHostOnly) const;
  // Those that occur and are never heard, by name.
  std::vector<std::string> Silenced() const;
};

// Plays each sound as the module would with these settings and a take in every bank.
Audibility JudgeAudibility(const EngineSettings& settings);

}  // namespace tessaline
