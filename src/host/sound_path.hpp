// The two ways a handler reaches the settings and banks. PlainPath is the module as it runs
// with neither run-time key: the engine's own fields, nothing recorded. TracedPath is taken
// when Log or LiveReload is set: the current reloaded settings and banks, and the record of
// the sound decision the log is given. The sound logic is written once over either.
#pragma once

#include <array>
#include <cstdint>

#include "audio/sound_bank.hpp"
#include "host/step_engine.hpp"
#include "surfaces/settings.hpp"
#include "surfaces/sound_categories.hpp"

namespace tessaline {

enum SoundEvent : uint8_t {
  kEventStep = 0,
  kEventSprintStep = 1,
  kEventLanding = 2,
  kEventHardLanding = 3,
  kEventJump = 4,
};

enum SoundOutcome : uint8_t {
  kOutcomePlayed = 0,
  kOutcomeBeyondRange = 1,
  kOutcomeInWater = 2,  // the host plays its own sound
  kOutcomeNoSounds = 3,
  kOutcomeNotReady = 4,
  kOutcomeTooQuiet = 5,
  kOutcomeNoChannel = 6,
};

constexpr uint8_t kDamageCategory = 0xFF;  // the hard-landing bank, in SoundDecision::category

// One sound decision as the log keeps it: fixed size and no pointers, so a host thread copies
// it into the log's ring without allocating; small, so a ring cell is one cache line.
struct SoundDecision {
  uint64_t tickMs = 0;
  int32_t surfaceGiven = -1;  // the host's id; -1 when the event carries none
  uint32_t surfaceUsed = 0;
  float volume = 0, pan = 0, frequency = 0;
  uint16_t file = 0;  // the chosen take's name id (InternName); 0: unknown
  uint8_t event = kEventStep;
  uint8_t outcome = kOutcomePlayed;
  uint8_t isPlayer = 0;
  uint8_t category = 0;
  uint8_t slot = 0;
};

// The banks a reload replaces as a whole.
struct BankSet {
  std::array<CategoryBanks, kCategoryCount> categoryBanks;
  SoundBank damageBank;
};

struct PlainPath {
  static constexpr bool kTraced = false;
  StepEngine& engine;
  const EngineSettings& Settings() const { return engine.settings; }
  CategoryBanks& Banks(uint8_t category) const { return engine.categoryBanks[category]; }
  SoundBank& Damage() const { return engine.damageBank; }
};

struct TracedPath {
  static constexpr bool kTraced = true;
  StepEngine& engine;
  const EngineSettings* settings;
  std::array<CategoryBanks, kCategoryCount>* banks;
  SoundBank* damage;
  uint32_t options;
  SoundDecision* decision;  // filled on the way; committed where the decision is made
  const EngineSettings& Settings() const { return *settings; }
  CategoryBanks& Banks(uint8_t category) const { return (*banks)[category]; }
  SoundBank& Damage() const { return *damage; }
};

// Hands a finished decision to the log (at Log=2); never blocks, never allocates.
void CommitDecision(const TracedPath& path, uint8_t outcome) noexcept;

// While alive, the settings and banks it hands out stay valid: a reload frees nothing that a
// scope may still be reading.
class TracedScope {
 public:
  TracedScope(StepEngine& engine, uint32_t options, SoundDecision* decision) noexcept;
  ~TracedScope();
  TracedScope(const TracedScope&) = delete;
  TracedScope& operator=(const TracedScope&) = delete;
  const TracedPath& path() const { return path_; }

 private:
  TracedPath path_;
  uint32_t parity_;
};

}  // namespace tessaline
