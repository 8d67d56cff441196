// The player's steps made from the play position of a sprint animation.
#pragma once

#include <atomic>
#include <cstdint>

namespace tessaline {

struct HandlerState;
class HostGame;

// Shared between the sprint routine and the footstep routine, which host threads may run at
// once: relaxed atomics, so that sharing them is defined behaviour.
struct SprintTracking {
  std::atomic<uint32_t> trackedSprint{0};    // association tracked at the last call, or 0
  std::atomic<float> lastSprintPhase{0.0f};  // its phase at the last call
  std::atomic<int32_t> sprintFoot{0};        // foot of the last sprint step
};

constexpr const char* kSprintAnimations[3] = {"SPRINT_ARMED", "SPRINT_RPG", "SPRINT_MINIGUN"};

// Whether a step mark m lies in the part of the cycle passed going from phase p to phase c.
bool SprintMarkCrossed(float p, float c, float m);

// Runs before the host's sprint routine; never throws.
void CheckSprintSteps(HandlerState& engine, HostGame& host) noexcept;

}  // namespace tessaline
