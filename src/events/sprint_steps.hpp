// The player's steps made from the play position of a sprint animation.
#pragma once

#include <atomic>
#include <cstdint>

#include "events/handler_state.hpp"

namespace tessaline {

class HostGame;

constexpr const char* kSprintAnimations[3] = {"SPRINT_ARMED", "SPRINT_RPG", "SPRINT_MINIGUN"};

// Whether a step mark m lies in the part of the cycle passed going from phase p to phase c.
bool SprintMarkCrossed(float p, float c, float m);

// Runs before the host's sprint routine; never throws.
void CheckSprintSteps(HandlerState& engine, HostGame& host) noexcept;

}  // namespace tessaline
