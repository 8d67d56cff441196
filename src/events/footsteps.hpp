// The host's footstep events turned into recorded steps.
#pragma once

#include <cstdint>

namespace tessaline {

struct StepEngine;
class HostGame;

enum Gait : int { kWalk = 0, kRun = 1, kSprint = 2 };

// Gait boundaries in speed units (50 x host velocity); both comparisons are strict.
constexpr float kSprintSpeed = 6.2f;
constexpr float kRunSpeed = 2.6f;
constexpr int32_t kSprintMoveState = 7;
constexpr int32_t kRunMoveState = 5;

// True: the module has taken the event over and the host routine is skipped. Never throws:
// a failure on the way leaves the event to the host.
bool HandleStepEvent(StepEngine& engine, HostGame& host, uint32_t entity, int32_t eventId,
                     int32_t surface) noexcept;
float GroundSpeed(HostGame& host, uint32_t character);
float StepVolumeForSpeed(const StepEngine& engine, float speed);
Gait ClassifyGait(int32_t moveState, float speed);
void PlayStep(StepEngine& engine, HostGame& host, uint32_t character, int foot, int32_t surface,
              int gait, float volume);

struct EngineSettings;
// The step volume curve over given settings (StepVolumeForSpeed is it over the engine's).
float StepVolumeFor(const EngineSettings& settings, float speed);
// PlayStep over a PlainPath or a TracedPath (host/sound_path.hpp).
template <typename Path>
void PlayStepOn(const Path& path, HostGame& host, uint32_t character, int foot, int32_t surface,
                int gait, float volume);

}  // namespace tessaline
