// Each character's last ground surface, held for 400 ms, and the water test built on it.
#pragma once

#include <cstdint>

namespace tessaline {

struct StepEngine;
class HostGame;

struct SurfaceMemory {
  uint32_t surface = 0;    // last non-zero contact surface stored
  uint64_t touchedAt = 0;  // tick at which it was stored; 0: nothing stored
};

// The surface to use for the character, refreshing its memory. When the memory's lock
// cannot be taken it answers the contact surface and changes nothing.
uint32_t RecallSurface(StepEngine& engine, HostGame& host, uint32_t character);
// Drops the character's memory, if any.
void ForgetSurface(StepEngine& engine, uint32_t character);
bool IsWaterSurface(const StepEngine& engine, uint32_t surface);
bool IsInWater(StepEngine& engine, HostGame& host, uint32_t character, int32_t surface);

}  // namespace tessaline
