#include "events/player_monitor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/sound_bank.hpp"
#include "common/doubles/test_platform.hpp"
#include "events/handler_state.hpp"
#include "events/surface_memory.hpp"
#include "support/audible_engine.hpp"
#include "support/event_world.hpp"
#include "support/recording_audio.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {
namespace {

constexpr uint8_t kConcrete = kGroundConcrete, kGrass = kGroundGrass, kWater = kGroundWater,
                  kWood = kGroundWood;
constexpr uint8_t kGrassSurface = 5, kWaterSurface = 9, kWoodSurface = 20;
constexpr uint32_t kDamage = kDamageTake;
constexpr float kLand = 0.65f, kJump = 0.4f;

// A host vertical velocity whose speed (x 50) is exactly v.
float VelocityFor(float v) {
  float up = v / 50.0f, down = up;
  for (int i = 0; i < 100; ++i) {
    if (up * 50.0f == v) return up;
    if (down * 50.0f == v) return down;
    up = std::nextafter(up, 1e9f);
    down = std::nextafter(down, -1e9f);
  }
  ADD_FAILURE() << "no velocity gives " << v;
  return 0;
}

struct World : EventWorld {
  PlayerMonitor monitor;

  World()
      : EventWorld(3, kGrassSurface,
                   {{kGrassSurface, kGrass}, {kWaterSurface, kWater}, {kWoodSurface, kWood}}) {}
  void Air(float v) {
    SetStateFlags(host, player, 0x200);
    SetVelocity(host, player, 0, 0, VelocityFor(v));
  }
  void Ground(uint32_t flags = 0x001) {
    SetStateFlags(host, player, flags);
    SetVelocity(host, player, 0, 0, 0);
  }
  void Passes(int n) {
    for (int i = 0; i < n; ++i) PlayerMonitorPass(engine, host, monitor);
  }
  // A flight: take-off at v0, then (passes - 1) ticks at v, then the first tick on the ground.
  void Flight(float v0, int passes, float v = -1.0f) {
    Air(v0);
    Passes(1);
    Air(v);
    Passes(passes - 1);
    Ground();
    Passes(1);
  }
  Heards Sounds() {
    Heards heard = HeardSounds();
    ClearRecording();
    return heard;
  }
};

// The player's landing on grass by the peak fall speed of its flight, worked out by hand:
// loudness peak / (HardFallSpeed 11 x 1.6) + 0.45, at most 1, x Land 0.65 x grass's 0.62.
enum Peak { kPeakZero, kPeakOne, kPeakHard };
Heard Landing(Peak peak) {
  const float kVolumes[] = {
      0.18135f,    // 0 (a flight of one tick): 0.45 x 0.65 x 0.62
      0.2042477f,  // 1: (1 / 17.6 + 0.45) x 0.65 x 0.62 = 0.5068182 x 0.403
      0.403f,      // 11 and 12, beyond 9.68 where the loudness reaches 1: 0.65 x 0.62
  };
  return {BankHandle(kGrass, kLandSlot), kVolumes[peak]};
}

TEST(PlayerMonitor, PassSleepsTenMilliseconds) {
  World w;
  uint64_t start = w.platform.now;
  w.Passes(3);
  EXPECT_EQ(w.platform.now, start + 30);
}

TEST(PlayerMonitor, JumpAboveTwo) {
  struct Case {
    float v;
    bool jump;
  };
  for (Case c : {Case{2.0f, false}, Case{2.1f, true}, Case{-3.0f, false}}) {
    World w;
    w.Passes(2);
    w.Air(c.v);
    w.Passes(1);
    Heards expected;
    if (c.jump) expected.push_back({BankHandle(kGrass, kJumpSlot), kJump * 0.62f});
    EXPECT_EQ(w.Sounds(), expected) << "v " << c.v;
    // Later airborne ticks are no take-off.
    w.Air(c.v);
    w.Passes(3);
    EXPECT_EQ(w.Sounds(), Heards{}) << "v " << c.v;
  }
}

TEST(PlayerMonitor, JumpSoundsOfTheContactAtTakeOff) {
  struct Case {
    uint8_t contact;
    bool grassJumpEmpty;
    Heard heard;
  };
  const Case cases[] = {
      {kGrassSurface, false, {BankHandle(kGrass, kJumpSlot), kJump * 0.62f}},
      // Whatever the memory held (wood), the contact at take-off decides.
      {0, false, {BankHandle(kConcrete, kJumpSlot), kJump}},
      {kGrassSurface, true, {BankHandle(kConcrete, kJumpSlot), kJump * 0.62f}},
  };
  for (const Case& c : cases) {
    World w;
    SetContactSurface(w.host, w.player, kWoodSurface);
    RecallSurface(w.engine, w.host, w.player);
    if (c.grassJumpEmpty) w.engine.categoryBanks[kGrass].jump.takes.clear();
    SetContactSurface(w.host, w.player, c.contact);
    w.Passes(1);
    w.Air(3.0f);
    w.Passes(1);
    EXPECT_EQ(w.Sounds(), Heards{c.heard}) << int{c.contact};
  }
}

TEST(PlayerMonitor, AirborneTicksForgetThePlayersSurface) {
  World w;
  RecallSurface(w.engine, w.host, w.player);
  ASSERT_EQ(w.engine.surfaceMemories.count(w.player), 1u);
  w.Air(0);
  w.Passes(1);
  EXPECT_EQ(w.engine.surfaceMemories.count(w.player), 0u);
  SetStateFlags(w.host, w.player, 0x001);
  RecallSurface(w.engine, w.host, w.player);  // a host step looked it up mid-flight
  w.Air(-1.0f);
  w.Passes(1);
  EXPECT_EQ(w.engine.surfaceMemories.count(w.player), 0u);
}

TEST(PlayerMonitor, WhichFlightsLandAudibly) {
  struct Case {
    float takeOff;
    int passes;  // airborne ticks: the flight lasts passes x 10 ms
    bool landing;
  };
  const Case cases[] = {{0.0f, 30, false}, {0.0f, 35, false}, {0.0f, 36, true},
                        {2.0f, 40, true},  {2.1f, 5, true},   {2.1f, 1, true}};
  for (const Case& c : cases) {
    World w;
    w.Flight(c.takeOff, c.passes);
    w.Passes(4);
    Heards heard = w.Sounds();
    if (c.takeOff > 2.0f) {
      ASSERT_FALSE(heard.empty());
      heard.erase(heard.begin());  // the jump
    }
    Heards expected;
    // A single-tick flight never feeds the peak: the landing is at its softest.
    if (c.landing) expected.push_back(Landing(c.passes == 1 ? kPeakZero : kPeakOne));
    EXPECT_EQ(heard, expected) << "take-off " << c.takeOff << ", " << c.passes << " ticks";
  }
}

TEST(PlayerMonitor, LandingSoundsFortyMillisecondsAfterTouchDown) {
  World w;
  w.Flight(0.0f, 40);  // touch-down tick
  w.Passes(3);         // 10, 20, 30 ms
  EXPECT_EQ(w.Sounds(), Heards{});
  w.Passes(1);  // 40 ms
  EXPECT_EQ(w.Sounds(), Heards{Landing(kPeakOne)});
  w.Passes(10);
  EXPECT_EQ(w.Sounds(), Heards{});

  // Off the ground again within the 40 ms: the landing is dropped, and the short hop that
  // follows (no jump, 10 ms) makes none of its own.
  w.Flight(0.0f, 40);
  w.Passes(2);
  w.Flight(0.0f, 1);
  w.Passes(20);
  EXPECT_EQ(w.Sounds(), Heards{});
}

TEST(PlayerMonitor, StateBitsAtTouchDownAndAtTheSound) {
  struct Case {
    uint32_t touchDown, atSound, after;
    bool landing;
  };
  const Case cases[] = {
      {0x001, 0x001, 0x001, true},
      {0x101, 0x001, 0x001, false},  // landed into a state with bit 0x100
      {0x301, 0x001, 0x001, false},
      {0x000, 0x001, 0x001, true},   // bit 0x001 counts only at the sound
      {0x001, 0x000, 0x001, false},  // used up without a sound, not played later
  };
  for (const Case& c : cases) {
    World w;
    w.Air(0);
    w.Passes(36);
    w.Ground(c.touchDown);
    w.Passes(1);
    w.Ground(c.atSound);
    w.Passes(4);
    w.Ground(c.after);
    w.Passes(10);
    Heards expected;
    if (c.landing) expected.push_back(Landing(kPeakZero));
    EXPECT_EQ(w.Sounds(), expected) << std::hex << c.touchDown << " " << c.atSound;
  }
}

TEST(PlayerMonitor, WaterSurfacesSilenceTheLanding) {
  enum Ground { kContactWater, kRememberedWater, kSwimming, kDry };
  for (Ground g : {kContactWater, kRememberedWater, kSwimming, kDry}) {
    World w;
    w.Flight(2.1f, 10);
    w.Sounds();
    if (g == kContactWater) SetContactSurface(w.host, w.player, kWaterSurface);
    if (g == kRememberedWater) {
      // Looked up on the ground, as any handler's lookup would, then the contact is lost.
      SetContactSurface(w.host, w.player, kWaterSurface);
      RecallSurface(w.engine, w.host, w.player);
      SetContactSurface(w.host, w.player, 0);
    }
    // Only the surfaces count here, not a swimming animation.
    if (g == kSwimming) {
      w.host.SetAnimation(CharacterClumpOf(w.host, w.player), "Swim_Tread", 0x20000010);
    }
    w.Passes(4);
    Heards expected;
    if (g == kSwimming || g == kDry) expected.push_back(Landing(kPeakOne));
    EXPECT_EQ(w.Sounds(), expected) << g;
  }
}

TEST(PlayerMonitor, PeakFallSpeedOfTheFlight) {
  World w;
  // The take-off tick's own speed does not count; the fastest fall after it does.
  w.Air(3.0f);
  w.Passes(1);
  for (float v : {-5.0f, -12.0f, -8.0f}) {
    w.Air(v);
    w.Passes(1);
  }
  w.Ground();
  w.Passes(5);
  EXPECT_EQ(w.Sounds(), (Heards{{BankHandle(kGrass, kJumpSlot), kJump * 0.62f},
                                Landing(kPeakHard),
                                {kDamage, kLand}}));
  // Walking off a ledge while already falling fast: the take-off is not part of the peak.
  w.Flight(-20.0f, 36, -1.0f);
  w.Passes(4);
  EXPECT_EQ(w.Sounds(), Heards{Landing(kPeakOne)});
  // Exactly the hard-fall speed is hard.
  w.Flight(0.0f, 40, -11.0f);
  w.Passes(4);
  EXPECT_EQ(w.Sounds(), (Heards{Landing(kPeakHard), {kDamage, kLand}}));
}

TEST(PlayerMonitor, PauseFreezesTheState) {
  // The three suspend bytes, and a missing player, each pause the monitor.
  for (int pause = 0; pause < 4; ++pause) {
    SCOPED_TRACE(pause);
    World w;
    auto hold = [&](bool on) {
      if (pause < 3) SetSuspendFlag(w.host, pause, on ? 1 : 0);
      if (pause == 3) SetPlayer(w.host, on ? 0 : w.player);
    };
    w.Passes(1);
    // A take-off during the pause is not seen; it is the first tick after it.
    hold(true);
    w.Air(3.0f);
    w.Passes(5);
    EXPECT_EQ(w.Sounds(), Heards{});
    hold(false);
    w.Passes(1);
    EXPECT_EQ(w.Sounds(), (Heards{{BankHandle(kGrass, kJumpSlot), kJump * 0.62f}}));
    // Nor a touch-down: the pending landing waits for the pause to end, and its 40 ms
    // count from that tick.
    w.Ground();
    hold(true);
    w.Passes(10);
    EXPECT_EQ(w.Sounds(), Heards{});
    hold(false);
    w.Passes(4);
    EXPECT_EQ(w.Sounds(), Heards{});
    w.Passes(1);
    EXPECT_EQ(w.Sounds(), Heards{Landing(kPeakZero)});
    // The time of a pause counts toward the 350 ms of a flight without a jump.
    w.Air(0.0f);
    w.Passes(1);
    hold(true);
    w.Passes(40);
    w.Ground();
    w.Passes(5);
    hold(false);
    w.Passes(5);
    EXPECT_EQ(w.Sounds(), Heards{Landing(kPeakZero)});
  }
}

}  // namespace
}  // namespace tessaline::test
