/*
 * Runs the sprint step check against a simulated host and compares the sounds recorded with the
 * marks that the animation's play position crossed. World puts the player on wood; a test attaches
 * a sprint animation, lets one check start tracking it, then moves its position and reads which
 * step slots played. That order matters, because the first sighting stores a phase and plays
 * nothing. The tracked association, the last phase and the next foot carry over from check to
 * check, so each case of a table gets a fresh World.
 */
#include "events/sprint_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/sound_bank.hpp"
#include "common/doubles/test_platform.hpp"
#include "events/footsteps.hpp"
#include "events/handler_state.hpp"
#include "events/surface_memory.hpp"
#include "support/audible_engine.hpp"
#include "support/event_world.hpp"
#include "support/recording_audio.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {
namespace {

constexpr uint8_t kWood = kGroundWood, kWater = kGroundWater;
// Surface numbers as the host's contact reports them; World maps 20 to the wood ground and 9 to
// the water ground, and only grounds pick a sound bank.
constexpr uint8_t kWoodSurface = 20, kWaterSurface = 9;

struct World : EventWorld {
  // The player stands on wood, which its memory holds while the contact reads 0.
  World() : EventWorld(11, kWoodSurface, {{kWoodSurface, kWood}, {kWaterSurface, kWater}}) {
    // Must run while the contact still reads wood: zeroing the contact first would leave the
    // memory nothing to take.
    RecallSurface(engine, host, player);
    SetContactSurface(host, player, 0);
  }
  // Attaches the animation but runs no check, so nothing is tracked yet. The returned address is
  // both the identity Tracked() compares and the base for later writes to the blend amount (+0x18)
  // and the play position (+0x20).
  uint32_t Sprint(const char* name, float blend, float time, float duration = 1.0f) {
    uint32_t association = AddAssociation(host, blend, time, duration);
    host.SetAnimation(CharacterClumpOf(host, player), name, association);
    return association;
  }
  void Check() { CheckSprintSteps(engine, host); }
  // Moves the animation to a phase and runs the check; the slots of the steps it made.
  std::vector<int> At(uint32_t association, float time) {
    // The position is in the units of the duration, not a phase, so callers with a duration other
    // than 1 multiply first.
    host.WriteF32(association + 0x20, time);
    ClearRecording();
    Check();
    std::vector<int> slots;
    // The slot is the tens digit of the sample handle: a handle ending in 34 gives 3.
    for (const PlayedSound& s : PlayedSounds())
      slots.push_back(static_cast<int>(s.sample % 100 / 10));
    return slots;
  }
  uint32_t Tracked() { return engine.sprint.trackedSprint.load(); }
};

const std::vector<int> kNone, kRight{kSprintRight}, kLeft{kSprintLeft},
    kRightLeft{kSprintRight, kSprintLeft};

TEST(SprintSteps, FirstSightingOnlyStartsTracking) {
  World w;
  uint32_t armed = w.Sprint("SPRINT_ARMED", 1.0f, 0.4f);
  EXPECT_EQ(w.At(armed, 0.4f), kNone);
  EXPECT_EQ(w.Tracked(), armed);
  EXPECT_FLOAT_EQ(w.engine.sprint.lastSprintPhase.load(), 0.4f);
  // The first step after load is a right one; then they alternate, across sprints too.
  EXPECT_EQ(w.At(armed, 0.6f), kRight);
  // From 0.6 the position wraps to 0.1 and passes the 0.0 mark; this is the second step, hence
  // left.
  EXPECT_EQ(w.At(armed, 0.1f), kLeft);
  w.host.SetAnimation(CharacterClumpOf(w.host, w.player), "SPRINT_ARMED", 0);
  EXPECT_EQ(w.At(armed, 0.2f), kNone);
  EXPECT_EQ(w.Tracked(), 0u);
  uint32_t rpg = w.Sprint("SPRINT_RPG", 1.0f, 0.3f);
  EXPECT_EQ(w.At(rpg, 0.3f), kNone);
  EXPECT_EQ(w.At(rpg, 0.5f), kRight);
}

TEST(SprintSteps, MarksCrossedBetweenPhases) {
  struct Case {
    float from, to;  // play positions, in cycles of the animation's duration
    std::vector<int> steps;
  };
  const Case cases[] = {
      {0.4f, 0.6f, kRight},
      {0.9f, 0.1f, kRight},
      {0.6f, 0.55f, kRightLeft},
      {0.2f, 0.3f, kNone},
      {0.5f, 0.7f, kNone},
      {0.3f, 0.5f, kRight},
      {0.0f, 0.5f, kRight},
      {0.5f, 0.5f, kNone},
      {0.4f, 0.0f, kRightLeft},
      {0.7f, 0.2f, kRight},
      {0.45f, 0.49f, kNone},
      {0.5f, 0.2f, kRight},  // wrapped from exactly 0.5: only the 0.0 mark
      {2.4f, 5.6f, kRight},  // whole cycles fall away
  };
  for (const Case& c : cases) {
    // With duration 2, the phases 0.4 and 0.6 are the times 0.8 and 1.2, so a check that forgot to
    // divide would fail here.
    for (float duration : {1.0f, 2.0f}) {
      World w;
      uint32_t armed = w.Sprint("SPRINT_ARMED", 1.0f, 0, duration);
      // Only starts tracking at the first phase; its empty result is of no interest.
      w.At(armed, c.from * duration);
      EXPECT_EQ(w.At(armed, c.to * duration), c.steps)
          << c.from << " to " << c.to << ", duration " << duration;
    }
  }
}

// Order decides, not the largest blend: with 0.3, 0.6 and 0.9 the rpg wins over the minigun.
// Exactly 0.5 is not enough, so three halves give no candidate.
TEST(SprintSteps, CandidateIsTheFirstBlendedInOverHalf) {
  struct Case {
    float armed, rpg, minigun;  // blend amounts; 0: the animation is absent
    int expected;               // 0 armed, 1 rpg, 2 minigun, -1 none
  };
  const Case cases[] = {{0.5f, 0.8f, 0, 1},     {0.9f, 0.8f, 0, 0},    {0, 0, 0.51f, 2},
                        {0.5f, 0.5f, 0.5f, -1}, {0.3f, 0.6f, 0.9f, 1}, {0, 0, 0, -1}};
  for (const Case& c : cases) {
    World w;
    uint32_t found[3] = {};
    const float blends[3] = {c.armed, c.rpg, c.minigun};
    for (int i = 0; i < 3; ++i) {
      if (blends[i] > 0) found[i] = w.Sprint(kSprintAnimations[i], blends[i], 0.1f);
    }
    w.Check();
    EXPECT_EQ(w.Tracked(), c.expected < 0 ? 0u : found[c.expected])
        << c.armed << " " << c.rpg << " " << c.minigun;
  }
}

// Armed stops at 0.4 and rpg stands at 0.6. The 0.5 mark lies between them, but phases of two
// animations must not be compared, so the switch only stores the new phase.
TEST(SprintSteps, SwitchOfAnimationPlaysNothing) {
  World w;
  uint32_t armed = w.Sprint("SPRINT_ARMED", 0.9f, 0.4f);
  uint32_t rpg = w.Sprint("SPRINT_RPG", 0.8f, 0.6f);
  w.Check();
  ASSERT_EQ(w.Tracked(), armed);
  // A blend of exactly 0.5 no longer qualifies, which hands the tracking to rpg.
  w.host.WriteF32(armed + 0x18, 0.5f);
  EXPECT_EQ(w.At(rpg, 0.6f), kNone);
  EXPECT_EQ(w.Tracked(), rpg);
  EXPECT_EQ(w.At(rpg, 0.9f), kNone);
  EXPECT_EQ(w.At(rpg, 0.1f), kRight);
}

TEST(SprintSteps, InWaterPhasesAreRecordedWithoutSteps) {
  World w;
  uint32_t armed = w.Sprint("SPRINT_ARMED", 1.0f, 0.4f);
  w.Check();
  SetContactSurface(w.host, w.player, kWaterSurface);
  EXPECT_EQ(w.At(armed, 0.6f), kNone);
  SetContactSurface(w.host, w.player, kWoodSurface);
  // From the 0.6 recorded in water, not from 0.4.
  EXPECT_EQ(w.At(armed, 0.7f), kNone);
  // Still a right step: the mark crossed silently in water did not use up a foot.
  EXPECT_EQ(w.At(armed, 0.1f), kRight);
}

// Each case breaks one condition of tracking. While a sprint is tracked, the player's host steps
// are handled but silent; once it ends they must sound again, or the player would have no steps at
// all.
TEST(SprintSteps, TrackingEndsAndHostStepsComeBack) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool player, ready, clump;
  };
  const Case cases[] = {
      {"bit 0x100", 0x101, true, true, true},        {"bit 0x200", 0x201, true, true, true},
      {"bit 0x001 clear", 0x000, true, true, true},  {"no player", 0x001, false, true, true},
      {"audio not ready", 0x001, true, false, true}, {"no clump", 0x001, true, true, false},
  };
  for (const Case& c : cases) {
    World w;
    uint32_t armed = w.Sprint("SPRINT_ARMED", 1.0f, 0.4f);
    w.Check();
    ASSERT_EQ(w.Tracked(), armed);
    uint32_t entity = AddAudioEntity(w.host, w.player);
    EXPECT_TRUE(HandleStepEvent(w.engine, w.host, entity, 0, kWoodSurface));
    EXPECT_TRUE(RecordedCalls().empty()) << c.what << ": host step while tracked";

    SetStateFlags(w.host, w.player, c.flags);
    if (!c.clump) w.host.WriteU32(w.player + 0x18, 0);
    if (!c.player) SetPlayer(w.host, 0);
    w.engine.audioReady = c.ready;
    EXPECT_EQ(w.At(armed, 0.6f), kNone) << c.what;
    EXPECT_EQ(w.Tracked(), 0u) << c.what;

    // No check runs after this, so the sprint stays untracked although its animation may still be
    // attached.
    SetStateFlags(w.host, w.player, 0x001);
    SetPlayer(w.host, w.player);
    w.engine.audioReady = true;
    EXPECT_TRUE(HandleStepEvent(w.engine, w.host, entity, 0, kWoodSurface));
    ASSERT_EQ(PlayedSounds().size(), 1u) << c.what;
    EXPECT_EQ(PlayedSounds()[0].sample, BankHandle(kWood, kWalkLeft)) << c.what;
  }
}

TEST(SprintSteps, UnusableTimingChangesNothing) {
  enum Fault { kNoHierarchy, kZeroDuration, kNegativeDuration, kNaNDuration };
  for (Fault fault : {kNoHierarchy, kZeroDuration, kNegativeDuration, kNaNDuration}) {
    World w;
    uint32_t armed = w.Sprint("SPRINT_ARMED", 1.0f, 0.4f);
    w.Check();
    // Taken before the timing is spoiled, so that the duration at +0x10 can be put back at the
    // end.
    uint32_t hierarchy = w.host.ReadU32(armed + 0x14);
    uint32_t other = 0;
    if (fault == kNoHierarchy) {
      // Another candidate, first in order, whose timing cannot be read.
      w.host.SetAnimation(CharacterClumpOf(w.host, w.player), "SPRINT_ARMED", 0);
      other = w.Sprint("SPRINT_ARMED", 1.0f, 0.9f, -1.0f);
    } else {
      // NaN needs its own case because every ordered comparison with it is false: a test for zero
      // or less would let it through.
      float duration = fault == kZeroDuration ? 0.0f : fault == kNegativeDuration ? -1.0f : NAN;
      w.host.WriteF32(hierarchy + 0x10, duration);
    }
    EXPECT_EQ(w.At(armed, 0.9f), kNone) << fault;
    EXPECT_EQ(w.Tracked(), armed) << fault;
    EXPECT_FLOAT_EQ(w.engine.sprint.lastSprintPhase.load(), 0.4f) << fault;
    // Still tracked: the player's host steps stay silent.
    EXPECT_TRUE(HandleStepEvent(w.engine, w.host, AddAudioEntity(w.host, w.player), 0, 1));
    EXPECT_TRUE(RecordedCalls().empty()) << fault;
    // Usable again: the step is measured from the phase kept.
    if (other != 0) {
      w.host.SetAnimation(CharacterClumpOf(w.host, w.player), "SPRINT_ARMED", armed);
    }
    w.host.WriteF32(hierarchy + 0x10, 1.0f);
    // The kept 0.4 gives one step at the 0.5 mark. Had the bad check stored 0.9, moving to 0.6
    // would count as a wrap over both marks and give two.
    EXPECT_EQ(w.At(armed, 0.6f), kRight) << fault;
  }
}

// Run is the floor of the sprint volume. At vx 0.12 the speed is 6, halfway between Run and
// Sprint: (0.42 + 0.7) / 2 = 0.56.
TEST(SprintSteps, NeverQuieterThanARun) {
  struct Case {
    float vx;  // host velocity; the ground speed is 50 times it
    float run, sprint, volume;
  };
  const Case cases[] = {
      {0.0f, 0.42f, 0.7f, 0.42f},   // standstill: Run, not the curve's Walk / 2
      {0.4f, 0.42f, 0.7f, 0.7f},    // speed 20: Sprint
      {0.4f, 0.42f, 0.3f, 0.42f},   // speed 20 with Sprint below Run: Run
      {0.12f, 0.42f, 0.7f, 0.56f},  // speed 6: halfway from Run to Sprint
  };
  for (const Case& c : cases) {
    World w;
    w.engine.settings.Run = c.run;
    w.engine.settings.Sprint = c.sprint;
    SetVelocity(w.host, w.player, c.vx, 0, 0);
    uint32_t armed = w.Sprint("SPRINT_ARMED", 1.0f, 0.4f);
    w.Check();
    w.host.WriteF32(armed + 0x20, 0.6f);
    ClearRecording();
    w.Check();
    std::vector<PlayedSound> sounds = PlayedSounds();
    ASSERT_EQ(sounds.size(), 1u);
    // The remembered wood (surface -1), the sprint bank, the player's own volume.
    EXPECT_EQ(sounds[0].sample, BankHandle(kWood, kSprintRight));
    // Wood scales the volume by its factor 0.95, so 0.56 is heard as 0.532.
    EXPECT_NEAR(sounds[0].volume, c.volume * 0.95f, 1e-6) << "vx " << c.vx;
  }
}

}  // namespace
}  // namespace tessaline::test
