// The worker's 10 ms poll of the player: jump sounds at take-off, landing sounds after.
#pragma once

#include <cstdint>

namespace tessaline {

struct HandlerState;
class HostGame;

// The monitor's own state, local to its loop.
struct PlayerMonitor {
  bool wasAirborne = false;    // airborne at the last tick not skipped
  bool jumped = false;         // the last take-off had v > 2.0
  float peakFallSpeed = 0.0f;  // highest fall speed since the last take-off
  uint64_t airborneSince = 0;  // tick of the last take-off
  uint64_t landingAt = 0;      // tick of a pending landing sound; 0 when none
};

constexpr uint32_t kMonitorPeriodMs = 10;
constexpr float kJumpSpeed = 2.0f;        // take-off speed above which a jump sounds
constexpr uint64_t kLongFlightMs = 350;   // a flight longer than this lands audibly
constexpr uint64_t kLandingDelayMs = 40;  // the landing sounds this long after touch-down

// With a run-time key: the pass at tick now, for the log's longest interval between passes.
void NoteMonitorPass(HandlerState& engine, uint64_t now) noexcept;
// One pass of the loop, its 10 ms sleep included. Never throws.
void PlayerMonitorPass(HandlerState& engine, HostGame& host, PlayerMonitor& monitor) noexcept;
[[noreturn]] void RunPlayerMonitor(HandlerState& engine, HostGame& host);

}  // namespace tessaline
