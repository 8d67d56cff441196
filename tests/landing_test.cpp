/*
 * Checks landings at two levels: HandleLandEvent, which decides whether the host keeps the sound,
 * the player's landing is silenced or another character lands at a fixed fall speed, and
 * PlayLanding, which is given the fall speed and the player flag directly. Expected results are
 * whole lists of samples and volumes, so the order counts too: the ground's landing comes first
 * and the hard-landing sound after it. Sounds pile up in the recording until ClearRecording, which
 * lets one comparison cover several calls.
 */
#include "events/landing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/sound_bank.hpp"
#include "common/doubles/test_platform.hpp"
#include "events/handler_state.hpp"
#include "support/audible_engine.hpp"
#include "support/event_world.hpp"
#include "support/recording_audio.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {
namespace {

constexpr uint8_t kConcrete = kGroundConcrete, kGrass = kGroundGrass, kWater = kGroundWater;
constexpr uint8_t kConcreteSurface = 2, kGrassSurface = 5, kWaterSurface = 9;
constexpr uint32_t kDamage = kDamageTake;

uint32_t LandHandle(int category) {
  return BankHandle(category, kLandSlot);
}

struct World : EventWorld {
  World() : EventWorld(5, kConcreteSurface, {{kGrassSurface, kGrass}, {kWaterSurface, kWater}}) {}
};

std::vector<Heard> Sounds() {
  return HeardSounds();
}
Heard H(uint32_t sample, float volume) {
  return {sample, volume};
}

TEST(LandEvent, LeftToTheHost) {
  struct Case {
    const char* what;
    bool owner, ready;
    uint8_t contact;
    const char* animation;
  };
  // The swimmer touches concrete, so only its animation can keep that landing with the host; the
  // water row has no animation, so there only the contact surface can.
  const Case cases[] = {
      {"no owner", false, true, kConcreteSurface, nullptr},
      {"audio not ready", true, false, kConcreteSurface, nullptr},
      {"on a water surface", true, true, kWaterSurface, nullptr},
      {"swimming", true, true, kConcreteSurface, "Swim_Breast"},
  };
  for (const Case& c : cases) {
    World w;
    w.engine.audioReady = c.ready;
    uint32_t ch = w.Character(c.contact);
    if (c.animation) w.host.SetAnimation(CharacterClumpOf(w.host, ch), c.animation, 0x20000010);
    EXPECT_FALSE(HandleLandEvent(w.engine, w.host, AddAudioEntity(w.host, c.owner ? ch : 0)))
        << c.what;
    EXPECT_TRUE(RecordedCalls().empty()) << c.what;
  }
}

TEST(LandEvent, PlayersLandingIsSilenced) {
  World w;
  // True with nothing recorded means the host's landing sound is suppressed and not replaced by
  // this handler.
  EXPECT_TRUE(HandleLandEvent(w.engine, w.host, AddAudioEntity(w.host, w.player)));
  EXPECT_TRUE(RecordedCalls().empty());
}

TEST(LandEvent, OthersLandAtTheFixedFallSpeed) {
  struct Case {
    float hardFallSpeed;
    bool hard;
    float l;  // the landing's loudness at fall speed 6: 6 / (hardFallSpeed x 1.6) + 0.45, at most 1
  };
  const Case cases[] = {
      {11.0f, false, 0.7909091f},  // 6 / 17.6 + 0.45
      {6.0f, true, 1.0f},          // 6 / 9.6 + 0.45 = 1.075; and 6 is at least 6: hard
      {6.5f, false, 1.0f},         // 6 / 10.4 + 0.45 = 1.027; 6 is below 6.5
  };
  for (const Case& c : cases) {
    World w;
    w.engine.settings.HardFallSpeed = c.hardFallSpeed;
    uint32_t ch = w.Character(kGrassSurface);
    EXPECT_TRUE(HandleLandEvent(w.engine, w.host, AddAudioEntity(w.host, ch)));
    // Land 0.65, grass 0.62 and Peds 0.8 scale the loudness: at HardFallSpeed 11 that is 0.791 x
    // 0.3224, about 0.255.
    std::vector<Heard> expected = {H(LandHandle(kGrass), c.l * 0.65f * 0.62f * 0.8f)};
    if (c.hard) expected.push_back(H(kDamage, 0.8f * 0.65f));
    EXPECT_EQ(Sounds(), expected) << "HardFallSpeed " << c.hardFallSpeed;
  }
}

TEST(Landing, LoudnessAndHardLanding) {
  struct Case {
    float hardFallSpeed, fallSpeed;
    bool player;
    float l;
    bool hard;
  };
  // The largest float under 11 shows that a landing turns hard exactly at the setting and not a
  // step before it.
  const float justBelow = std::nextafter(11.0f, 0.0f);
  // Loudness stays between 0.45 and 1. The cap is first reached at 11 x 0.88 = 9.68, as 9.68 /
  // 17.6 is 0.55. With HardFallSpeed -5 the formula would give 1 / -8 + 0.45 = 0.325, but 0.45 is
  // expected.
  const Case cases[] = {
      {11, 0, true, 0.45f, false},
      {11, 5.0f, true, 5.0f / 17.6f + 0.45f, false},
      {11, 11 * 0.88f, false, 1.0f, false},
      {11, 10.0f, true, 1.0f, false},
      {11, justBelow, true, 1.0f, false},
      {11, 11.0f, true, 1.0f, true},
      {11, 11.0f, false, 1.0f, true},
      {11, 40.0f, false, 1.0f, true},
      // Unchecked settings: 0 makes every fall hard and loud, a negative value hard and soft.
      {0, 1.0f, true, 1.0f, true},
      {-5, 1.0f, true, 0.45f, true},
  };
  for (const Case& c : cases) {
    World w;
    w.engine.settings.HardFallSpeed = c.hardFallSpeed;
    uint32_t ch = c.player ? w.player : w.Character(kConcreteSurface);
    // The player and the new character start on different setups, so both are put on grass here to
    // share one expected sample and factor.
    SetContactSurface(w.host, ch, kGrassSurface);
    PlayLanding(w.engine, w.host, ch, c.fallSpeed, c.player);
    float f = c.player ? 1.0f : 0.8f;
    // The hard landing is Land times the character factor, whatever the ground and the speed.
    std::vector<Heard> expected = {H(LandHandle(kGrass), c.l * 0.65f * 0.62f * f)};
    if (c.hard) expected.push_back(H(kDamage, f * 0.65f));
    EXPECT_EQ(Sounds(), expected) << "fall " << c.fallSpeed << " hard at " << c.hardFallSpeed
                                  << (c.player ? " player" : " other");
  }
}

TEST(Landing, SurfaceFromTheMemory) {
  World w;
  uint32_t ch = w.Character(kGrassSurface);
  // Grass is stored at 1000 and the contact then drops to 0. At 1399 it is 399 ms old and still
  // used; at 1400 it has expired and concrete is heard. The landing at 1399 must not renew the
  // memory, or the last one would be grass too.
  w.platform.now = 1000;
  PlayLanding(w.engine, w.host, ch, 0, false);
  SetContactSurface(w.host, ch, 0);
  w.platform.now = 1399;
  PlayLanding(w.engine, w.host, ch, 0, false);
  w.platform.now = 1400;
  PlayLanding(w.engine, w.host, ch, 0, false);
  // A fall speed of 0 leaves the minimum loudness, 0.45; only the ground factor differs between
  // the two volumes.
  float grass = 0.45f * 0.65f * 0.62f * 0.8f, concrete = 0.45f * 0.65f * 1.0f * 0.8f;
  EXPECT_EQ(Sounds(),
            (std::vector<Heard>{H(LandHandle(kGrass), grass), H(LandHandle(kGrass), grass),
                                H(LandHandle(kConcrete), concrete)}));
}

TEST(Landing, EmptyBanks) {
  World w;
  uint32_t ch = w.Character(kGrassSurface);
  // No grass landing: the concrete one at the grass factor.
  w.engine.categoryBanks[kGrass].land.takes.clear();
  // A fall of 20 is hard and at full loudness. The character is not the host's player, but the
  // flag passed here is true, so Peds is not applied.
  PlayLanding(w.engine, w.host, ch, 20.0f, true);
  EXPECT_EQ(Sounds(), (std::vector<Heard>{H(LandHandle(kConcrete), 1.0f * 0.65f * 0.62f),
                                          H(kDamage, 0.65f)}));
  // No concrete landing either, and no hard-landing sounds: nothing, and no fallback for them.
  w.engine.categoryBanks[kConcrete].land.takes.clear();
  w.engine.damageBank.takes.clear();
  ClearRecording();
  PlayLanding(w.engine, w.host, ch, 20.0f, true);
  EXPECT_TRUE(RecordedCalls().empty());
  // An empty damage bank alone leaves the landing.
  w.engine.categoryBanks[kGrass].land.takes = SampleTakes({LandHandle(kGrass)});
  // Nothing was recorded since the last clear, so no new one is needed. The fall is still a hard
  // one, but the damage bank is empty and only the landing is heard.
  PlayLanding(w.engine, w.host, ch, 20.0f, true);
  EXPECT_EQ(Sounds(), (std::vector<Heard>{H(LandHandle(kGrass), 0.65f * 0.62f)}));
}

}  // namespace
}  // namespace tessaline::test
