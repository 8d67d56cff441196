/*
 * Sets an engine up so that its sounds reach the recorder, and reads them back as sample and
 * volume. The handles MakeAudible assigns encode category and slot, so a test can name the sound
 * it expects through BankHandle.
 */
#include "support/audible_engine.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound_bank.hpp"
#include "events/handler_state.hpp"
#include "support/recording_audio.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {

uint32_t BankHandle(int category, int slot, int take) {
  // Category 3, slot 2, take 1 gives 321; handles stay distinct while slot and take are below 10.
  return static_cast<uint32_t>(category * 100 + slot * 10 + take);
}

void MakeAudible(HandlerState& engine, SimulatedHost& host) {
  for (int c = 0; c < kCategoryCount; ++c) {
    for (int slot = 0; slot < 8; ++slot) {
      BankAt(engine.categoryBanks[c], slot).takes = SampleTakes({BankHandle(c, slot)});
    }
  }
  engine.settings.PitchVariation = 0;
  engine.settings.VolumeVariation = 0;
  SetEffectsVolume(host, 64);
  SetCamera(host, 0, 0, 0, 0, 0, 1);
  // This also empties the log of earlier calls.
  engine.audio = RecordingAudio();
  engine.audioReady = true;
}

bool Heard::operator==(const Heard& other) const {
  return sample == other.sample && std::fabs(volume - other.volume) <= 1e-6f;
}

std::ostream& operator<<(std::ostream& out, const Heard& heard) {
  return out << "{" << heard.sample << ", " << heard.volume << "}";
}

Heards HeardSounds() {
  Heards heard;
  for (const PlayedSound& sound : PlayedSounds()) {
    EXPECT_TRUE(sound.played);
    heard.push_back({sound.sample, sound.volume});
  }
  return heard;
}

}  // namespace tessaline::test
