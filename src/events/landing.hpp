// Landing sounds: the land bank of the ground, and the hard-landing bank for fast falls.
#pragma once

#include <cstdint>

namespace tessaline {

struct HandlerState;
class HostGame;
class SoundScope;

constexpr float kHostLandingFallSpeed = 6.0f;

// The loudness factor of a landing at fall speed v: 0.45 at rest, rising by 1 per
// HardFallSpeed x 1.6, at most 1.
float LandingLoudness(float hardFallSpeed, float fallSpeed);
// A landing from the scope's banks, and the hard-landing sound too from HardFallSpeed up.
void PlayLanding(const SoundScope& scope, HostGame& host, uint32_t character, float fallSpeed,
                 bool isPlayer);
// The same in a scope of its own.
void PlayLanding(HandlerState& engine, HostGame& host, uint32_t character, float fallSpeed,
                 bool isPlayer);
// True: the module has taken the landing over. Never throws: a failure on the way leaves
// the landing to the host.
bool HandleLandEvent(HandlerState& engine, HostGame& host, uint32_t entity) noexcept;

}  // namespace tessaline
