// Starting one sound at a character's position: the only place a sound is played.
#pragma once

#include <cstdint>
#include <random>

namespace tessaline {

struct StepEngine;
struct SoundBank;
class HostGame;

// Uniform integer in [0, m - 1] by multiply and reject; m >= 1.
uint32_t DrawIndex(std::mt19937& random, uint32_t m);
// a + (b - a) * u with u the top 24 bits of one output, in single precision.
float DrawReal(std::mt19937& random, float a, float b);

void PlayBankSound(StepEngine& engine, HostGame& host, SoundBank& bank, float baseVolume,
                   uint32_t character);

}  // namespace tessaline
