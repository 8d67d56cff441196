// Landing sounds: the land bank of the ground, and the hard-landing bank for fast falls.
#pragma once

#include <cstdint>

namespace tessaline {

struct StepEngine;
class HostGame;

constexpr float kHostLandingFallSpeed = 6.0f;

void PlayLanding(StepEngine& engine, HostGame& host, uint32_t character, float fallSpeed,
                 bool isPlayer);
// True: the module has taken the landing over. Never throws.
bool HandleLandEvent(StepEngine& engine, HostGame& host, uint32_t entity);

}  // namespace tessaline
