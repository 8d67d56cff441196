// Starting one sound at a character's position: the only place a sound is played.
#pragma once

#include <cstdint>
#include <random>

namespace tessaline {

struct StepEngine;
struct SoundBank;
class HostGame;

// Uniform integer in [0, m - 1] by multiply and reject; m >= 1. Inline: they run under
// the playback lock on every sound.
inline uint32_t DrawIndex(std::mt19937& random, uint32_t m) {
  uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(random())) * m;
  uint32_t low = static_cast<uint32_t>(product);
  if (low < m) {
    uint32_t threshold = (0u - m) % m;
    while (low < threshold) {
      product = static_cast<uint64_t>(static_cast<uint32_t>(random())) * m;
      low = static_cast<uint32_t>(product);
    }
  }
  return static_cast<uint32_t>(product >> 32);
}

// a + (b - a) * u with u the top 24 bits of one output, in single precision.
inline float DrawReal(std::mt19937& random, float a, float b) {
  float u = static_cast<float>(static_cast<uint32_t>(random()) >> 8) * 0x1p-24f;
  return a + (b - a) * u;
}

void PlayBankSound(StepEngine& engine, HostGame& host, SoundBank& bank, float baseVolume,
                   uint32_t character);

// The same over a PlainPath or a TracedPath (host/sound_path.hpp); the traced one commits the
// decision's outcome.
template <typename Path>
void PlayBankSoundOn(const Path& path, HostGame& host, SoundBank& bank, float baseVolume,
                     uint32_t character);

}  // namespace tessaline
