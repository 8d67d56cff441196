// The host's footstep events turned into recorded steps.
#pragma once

#include <cstdint>

namespace tessaline {

struct StepEngine;
class HostGame;

enum Gait : int { kWalk = 0, kRun = 1, kSprint = 2 };

// True: the module has taken the event over and the host routine is skipped. Never throws.
bool HandleStepEvent(StepEngine& engine, HostGame& host, uint32_t entity, int32_t eventId,
                     int32_t surface);
float GroundSpeed(HostGame& host, uint32_t character);
float StepVolumeForSpeed(const StepEngine& engine, float speed);
void PlayStep(StepEngine& engine, HostGame& host, uint32_t character, int foot, int32_t surface,
              int gait, float volume);

}  // namespace tessaline
