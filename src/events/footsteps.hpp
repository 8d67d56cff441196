// The host's footstep events turned into recorded steps.
#pragma once

#include <cstdint>

namespace tessaline {

struct HandlerState;
struct EngineSettings;
class HostGame;
class SoundScope;

enum Gait : int { kWalk = 0, kRun = 1, kSprint = 2 };

// Gait boundaries in speed units (50 x host velocity); both comparisons are strict.
constexpr float kSprintSpeed = 6.2f;
constexpr float kRunSpeed = 2.6f;
constexpr int32_t kSprintMoveState = 7;
constexpr int32_t kRunMoveState = 5;

// True: the module has taken the event over and the host routine is skipped. Never throws:
// a failure on the way leaves the event to the host.
bool HandleStepEvent(HandlerState& engine, HostGame& host, uint32_t entity, int32_t eventId,
                     int32_t surface) noexcept;
float GroundSpeed(HostGame& host, uint32_t character);
// The step volume curve over the settings a handler plays with.
float StepVolumeFor(const EngineSettings& settings, float speed);
Gait ClassifyGait(int32_t moveState, float speed);
// One step of the character from the scope's banks: the surface id (outside 1..255: the
// remembered one) to a category, the bank of slot gait x 2 + foot (concrete's when empty).
void PlayStep(const SoundScope& scope, HostGame& host, uint32_t character, int foot,
              int32_t surface, int gait, float volume);

}  // namespace tessaline
