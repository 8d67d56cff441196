// One sound decision as the run-time log keeps it: what was asked for, what was chosen, and
// what came of it. Filled by the handlers and playback only when the log asks for sounds.
#pragma once

#include <cstdint>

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

// Fixed size and no pointers, so a host thread copies it into the log's ring without
// allocating; small, so a ring cell is one cache line.
struct SoundDecision {
  uint64_t tickMs = 0;
  int32_t surfaceGiven = -1;  // the host's id; -1 when the event carries none
  uint32_t surfaceUsed = 0;
  float volume = 0, pan = 0, frequency = 0;
  uint16_t file = 0;  // the chosen take's name id (TakeNames); 0: unknown
  uint8_t event = kEventStep;
  uint8_t outcome = kOutcomePlayed;
  uint8_t isPlayer = 0;
  uint8_t category = 0;
  uint8_t slot = 0;
};

}  // namespace tessaline
