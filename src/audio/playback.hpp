// Starting one sound at a character's position: the only place a sound is played.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>

#include "audio/audio_library.hpp"
#include "audio/sound_bank.hpp"
#include "audio/sound_decision.hpp"
#include "catalog/settings.hpp"
#include "host/host_game.hpp"

namespace tessaline {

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

// What every sound goes out through: the library, and the lock and generator each choice is
// drawn under. refusedChannels, when given, counts the channels the library did not give.
struct SoundOutput {
  const AudioLibrary& audio;
  std::mutex& playbackLock;
  std::mt19937& random;
  std::atomic<uint32_t>* refusedChannels = nullptr;
};

// Plays a take of bank for the character at baseVolume, or decides not to; returns the
// outcome (SoundOutcome). decision, when given, gets the volume, pan, frequency and file of
// a sound played.
uint8_t PlayBankSound(const SoundOutput& output, const EngineSettings& settings, HostGame& host,
                      SoundBank& bank, float baseVolume, uint32_t character,
                      SoundDecision* decision);

}  // namespace tessaline
