/*
 * Drives HandleStepEvent against a simulated host and a recording audio library, checking whether
 * the host's own step is suppressed and which sample, volume, pan and rate are heard. A World
 * builds an engine whose settings keep the arithmetic simple; its Character places a walker at an
 * exact ground speed and its Step sends one event for it. The return value tells who owns the
 * step: false leaves it to the host, true takes it over even when nothing is played. What was
 * played is read back through OnlySound, which counts all that has been recorded, so a World that
 * steps repeatedly calls ClearRecording in between.
 */
#include "events/footsteps.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "audio/sound_bank.hpp"
#include "common/doubles/test_platform.hpp"
#include "events/handler_state.hpp"
#include "events/surface_memory.hpp"
#include "support/audible_engine.hpp"
#include "support/recording_audio.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {
namespace {

constexpr uint32_t kSeed = 99;
constexpr uint8_t kConcrete = kGroundConcrete, kDirt = kGroundDirt, kGrass = kGroundGrass,
                  kMetal = kGroundMetal, kTile = kGroundTile, kWater = kGroundWater,
                  kWood = kGroundWood;
constexpr int32_t kConcreteSurface = 2, kDirtSurface = 1, kGrassSurface = 5, kWaterSurface = 9,
                  kWoodSurface = 20, kMetalSurface = 255;

// The tens digit of a sample handle is its slot, so 312 is slot 1. An even slot is a left foot and
// an odd one a right foot.
int SlotOf(uint32_t handle) {
  return static_cast<int>(handle / 10 % 10);
}

// The ground speed of a host velocity (vx, 0), as the host's units are turned into speeds.
float SpeedOf(float vx) {
  // The order of rounding matters: squares summed in float, the root taken in double, then
  // narrowed to float before the multiplication by 50. VelocityFor compares the result for
  // equality, so rearranging this could move a boundary case to its other side.
  float squares = vx * vx + 0.0f * 0.0f;
  return 50.0f * static_cast<float>(std::sqrt(static_cast<double>(squares)));
}
// A velocity x whose ground speed is exactly speed, so boundaries are tested exactly.
float VelocityFor(float speed) {
  // Dividing by 50 may round to a velocity whose speed is one float off, so the search starts
  // there and steps outwards one representable value at a time in both directions, up to 200 each
  // way.
  float up = speed / 50.0f, down = up;
  for (int i = 0; i < 200; ++i) {
    if (SpeedOf(up) == speed) return up;
    if (SpeedOf(down) == speed) return down;
    up = std::nextafter(up, 1.0f);
    down = std::nextafter(down, 0.0f);
  }
  // The failure doesn't stop the test: it goes on with a character standing still.
  ADD_FAILURE() << "no velocity gives speed " << speed;
  return 0;
}

// The engine holds a pointer to the platform, so platform is declared first: it is built before
// the engine and destroyed after it.
struct World {
  TestPlatform platform;
  HandlerState engine{kSeed, &platform};
  SimulatedHost host;
  uint32_t player;

  // One sample per bank, variations off, the camera at the origin looking along +y.
  World() {
    MakeAudible(engine, host);
    engine.surfaceMap[0] = kTile;  // only ever reached by a wrong index
    // Surface 2 gets no entry here, yet VolumeFollowsTheSpeedCurve plays on it and expects a
    // ground whose volume factor is 1.
    engine.surfaceMap[kDirtSurface] = kDirt;
    engine.surfaceMap[kGrassSurface] = kGrass;
    engine.surfaceMap[kWaterSurface] = kWater;
    engine.surfaceMap[kWoodSurface] = kWood;
    engine.surfaceMap[kMetalSurface] = kMetal;
    // With Volume at 1 an expected volume is just the speed curve times the ground and character
    // factors.
    engine.settings.Volume = 1.0f;
    engine.settings.Walk = 0.3f;
    engine.settings.Run = 0.5f;
    engine.settings.Sprint = 0.9f;
    player = Character(kDirtSurface);
    SetPlayer(host, player);
  }
  uint32_t Character(uint8_t contact, float speed = 0, int32_t moveState = 0) {
    CharacterSetup setup;
    setup.contactSurface = contact;
    setup.vx = speed == 0 ? 0 : VelocityFor(speed);
    setup.moveState = moveState;
    return AddCharacter(host, setup);
  }
  // Each call makes a new audio entity, so whatever carries over between steps, such as the range
  // of event ids, is held by the engine and not by the entity.
  bool Step(uint32_t character, int32_t eventId = 0, int32_t surface = kDirtSurface) {
    return HandleStepEvent(engine, host, AddAudioEntity(host, character), eventId, surface);
  }
};

// The one sound of the call, checked to have reached the library whole.
PlayedSound OnlySound() {
  // The count is a non-fatal check, so an empty recording must return early, before sounds[0] is
  // read.
  std::vector<PlayedSound> sounds = PlayedSounds();
  EXPECT_EQ(sounds.size(), 1u);
  if (sounds.empty()) return {};
  EXPECT_TRUE(sounds[0].played);
  return sounds[0];
}

TEST(FootstepEvent, LeftToTheHost) {
  struct Case {
    const char* what;
    bool owner, ready;
    uint8_t contact;
    uint32_t flags;
  };
  // The event itself reports dirt in every case, so water is recognised from the character's
  // contact surface. The last row fixes the order of the tests: bit 0x200 on dry ground silences
  // the step and returns true, but in water the step still goes to the host.
  const Case cases[] = {
      {"no owner", false, true, kDirtSurface, 0x001},
      {"audio not ready", true, false, kDirtSurface, 0x001},
      {"in water", true, true, kWaterSurface, 0x001},
      {"in water with bit 0x200", true, true, kWaterSurface, 0x201},
  };
  for (const Case& c : cases) {
    World w;
    w.engine.audioReady = c.ready;
    uint32_t ch = w.Character(c.contact);
    SetStateFlags(w.host, ch, c.flags);
    uint32_t entity = AddAudioEntity(w.host, c.owner ? ch : 0);
    EXPECT_FALSE(HandleStepEvent(w.engine, w.host, entity, 0, kDirtSurface)) << c.what;
    EXPECT_TRUE(RecordedCalls().empty()) << c.what;
  }
}

TEST(FootstepEvent, TakenOverSilently) {
  World w;
  uint32_t flying = w.Character(kDirtSurface);
  SetStateFlags(w.host, flying, 0x201);
  EXPECT_TRUE(w.Step(flying));
  // While a sprint animation is tracked the player's steps are silenced, nobody else's.
  w.engine.sprint.trackedSprint = 0x20001000;
  EXPECT_TRUE(w.Step(w.player));
  EXPECT_TRUE(RecordedCalls().empty());
  uint32_t other = w.Character(kDirtSurface);
  EXPECT_TRUE(w.Step(other));
  EXPECT_EQ(OnlySound().sample, BankHandle(kDirt, kWalkLeft));
}

// Speed above 6.2 or move state 7 gives a sprint; failing that, speed above 2.6 or state 5 or 8
// gives a run; the remaining cases walk. The limits themselves belong to the slower gait, and a
// negative state leaves the choice to the speed.
TEST(FootstepEvent, GaitFromSpeedAndMoveState) {
  struct Case {
    float speed;
    int32_t moveState;
    int gait;
  };
  const Case cases[] = {
      {6.2f, 5, kRun}, {6.21f, 0, kSprint}, {0, 7, kSprint},     {0, 8, kRun},
      {0, 5, kRun},    {0, 4, kWalk},       {2.6f, 0, kWalk},    {2.61f, 0, kRun},
      {0, -1, kWalk},  {3.0f, -7, kRun},    {7.0f, -1, kSprint}, {6.2f, 6, kRun},
  };
  for (const Case& c : cases) {
    World w;
    uint32_t ch = w.Character(kDirtSurface, c.speed, c.moveState);
    ASSERT_TRUE(w.Step(ch));
    // Slots come in pairs by gait with the left foot first, and the first id a fresh engine sees
    // plays left, hence gait times 2.
    EXPECT_EQ(OnlySound().sample, BankHandle(kDirt, c.gait * 2))
        << "speed " << c.speed << " moveState " << c.moveState;
  }
}

TEST(FootstepEvent, VolumeFollowsTheSpeedCurve) {
  struct Case {
    float speed, volume;
  };
  // Walk 0.3, Run 0.5, Sprint 0.9, through (0, 0.15), (1.4, 0.3), (4.5, 0.5), (7.5, 0.9).
  const Case cases[] = {
      {0.0f, 0.15f},
      {0.7f, 0.225f},
      {1.4f, 0.3f},
      {3.0f, 0.3f + 1.6f / 3.1f * 0.2f},
      {4.5f, 0.5f},
      {6.0f, 0.7f},
      {20.0f, 0.9f},
      // No host velocity gives exactly 7.5; the next speed above it does.
      {std::nextafter(7.5f, 8.0f), 0.9f},
  };
  for (const Case& c : cases) {
    World w;
    // The player is used because Peds would scale anyone else's volume. Between two points the
    // curve is linear: 3.0 lies 1.6 / 3.1 of the way from 1.4 to 4.5, giving about 0.403, and 6.0
    // lies halfway from 4.5 to 7.5, giving 0.7.
    SetVelocity(w.host, w.player, c.speed == 0 ? 0 : VelocityFor(c.speed), 0, 0);
    ASSERT_TRUE(w.Step(w.player, 0, kConcreteSurface));
    PlayedSound sound = OnlySound();
    EXPECT_NEAR(sound.volume, c.volume, 1e-6) << "speed " << c.speed;
    // At the camera and without variation: centred, at the fixed rate.
    EXPECT_EQ(sound.pan, 0.0f);
    EXPECT_EQ(sound.frequency, 44100.0f);
  }
}

TEST(FootstepEvent, GroundSpeedIsHorizontal) {
  World w;
  uint32_t ch = w.Character(0);
  // 0.06 and 0.08 make a length of 0.1, times 50 is 5. Counting the vertical 5.0 as well would
  // give about 250.
  SetVelocity(w.host, ch, 0.06f, -0.08f, 5.0f);
  EXPECT_FLOAT_EQ(GroundSpeed(w.host, ch), 5.0f);
}

TEST(FootstepEvent, FootFromTheRangeOfEventIds) {
  struct Case {
    const char* what;
    std::vector<int32_t> ids;
    std::vector<int> feet;
  };
  // In these cases only the largest id seen so far plays the right foot, and only once a smaller
  // one has been seen. The range grows before the foot is chosen: after 0 and 1, the first 2 is
  // already a right foot, and 1 becomes a left one from then on.
  const Case cases[] = {
      {"alternating, then a larger id", {0, 1, 0, 1, 2, 1, 0, 2}, {0, 1, 0, 1, 1, 0, 0, 1}},
      {"one id alone stays left", {5, 5, 3, 5}, {0, 0, 0, 1}},
      {"negative ids", {-1, -3, -2, -1}, {0, 0, 0, 1}},
      {"the extremes", {INT32_MIN, INT32_MAX, 0, INT32_MAX, INT32_MIN}, {0, 1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    World w;
    uint32_t ch = w.Character(kDirtSurface);
    std::vector<int> feet;
    for (int32_t id : c.ids) {
      ClearRecording();
      ASSERT_TRUE(w.Step(ch, id));
      feet.push_back(SlotOf(OnlySound().sample) % 2);
    }
    EXPECT_EQ(feet, c.feet) << c.what;
  }
}

TEST(FootstepEvent, EventsNotPlayedLeaveTheIdRangeAlone) {
  World w;
  uint32_t flying = w.Character(kDirtSurface);
  SetStateFlags(w.host, flying, 0x201);
  uint32_t swimming = w.Character(kWaterSurface);
  EXPECT_TRUE(w.Step(flying, 0));
  EXPECT_FALSE(w.Step(swimming, 7));
  uint32_t ch = w.Character(kDirtSurface);
  ASSERT_TRUE(w.Step(ch, 1));
  // Had 0 or 7 counted, 1 would not be the only id seen and could not be left here.
  EXPECT_EQ(OnlySound().sample, BankHandle(kDirt, kWalkLeft));
  ClearRecording();
  // The range is now 1 to 3, so 3 is the largest id and plays right. Had the swimmer's 7 counted,
  // 3 would lie inside the range and play left.
  ASSERT_TRUE(w.Step(ch, 3));
  EXPECT_EQ(OnlySound().sample, BankHandle(kDirt, kWalkRight));
}

TEST(FootstepEvent, SurfaceOutside1To255UsesTheRememberedOne) {
  struct Case {
    int32_t surface;
    int category;
  };
  const Case cases[] = {{0, kWood}, {-1, kWood},   {256, kWood},           {INT32_MIN, kWood},
                        {1, kDirt}, {255, kMetal}, {kGrassSurface, kGrass}};
  for (const Case& c : cases) {
    World w;
    uint32_t ch = w.Character(kWoodSurface);
    // This lookup stores wood for the character while it still touches it. The contact then drops
    // to 0, and 300 ms later the memory still holds; an event surface from 1 to 255 wins over it.
    RecallSurface(w.engine, w.host, ch);
    SetContactSurface(w.host, ch, 0);
    w.platform.now += 300;
    ASSERT_TRUE(w.Step(ch, 0, c.surface));
    EXPECT_EQ(OnlySound().sample, BankHandle(c.category, kWalkLeft)) << "surface " << c.surface;
  }
}

TEST(FootstepEvent, VolumeByCategoryAndCharacter) {
  struct Case {
    bool player;
    int32_t surface;
    float factor;  // the category's volume factor, times Peds for others than the player
  };
  const Case cases[] = {{true, kGrassSurface, 0.62f},
                        {false, kGrassSurface, 0.62f * 0.8f},
                        {false, kWoodSurface, 0.95f * 0.8f},
                        {true, kMetalSurface, 1.0f}};
  for (const Case& c : cases) {
    World w;
    uint32_t ch = c.player ? w.player : w.Character(0);
    ASSERT_TRUE(w.Step(ch, 0, c.surface));
    // At speed 0 the curve gives half of Walk, 0.15. Another character on grass is then heard at
    // 0.15 x 0.62 x 0.8 = 0.0744.
    EXPECT_FLOAT_EQ(OnlySound().volume, 0.15f * c.factor)
        << (c.player ? "player" : "other") << " on " << c.surface;
  }
}

TEST(FootstepEvent, EmptyBankFallsBackToConcreteOfTheSameSlot) {
  World w;
  BankAt(w.engine.categoryBanks[kGrass], kRunRight).takes.clear();
  uint32_t ch = w.Character(kGrassSurface, 3.0f);
  // The left step with id 0 comes first so that id 1 is the larger of two ids, and therefore a
  // right foot, in the next call.
  ASSERT_TRUE(w.Step(ch, 0, kGrassSurface));
  ClearRecording();
  ASSERT_TRUE(w.Step(ch, 1, kGrassSurface));  // run, right foot
  PlayedSound sound = OnlySound();
  EXPECT_EQ(sound.sample, BankHandle(kConcrete, kRunRight));
  // The volume keeps the grass factor.
  float curve = 0.3f + (3.0f - 1.4f) / 3.1f * 0.2f;
  EXPECT_FLOAT_EQ(sound.volume, curve * 0.62f * 0.8f);
  // With concrete empty too nothing is heard, and the host's step stays suppressed.
  BankAt(w.engine.categoryBanks[kConcrete], kRunRight).takes.clear();
  ClearRecording();
  EXPECT_TRUE(w.Step(ch, 1, kGrassSurface));
  EXPECT_TRUE(RecordedCalls().empty());
}

// The engine's draws, made independently: multiply-and-reject for the index, the top 24
// bits for a real.
uint32_t DrawIndexLike(std::mt19937& random, uint32_t m) {
  // The high half of the 64-bit product is the index, from 0 to m - 1; the low half decides
  // whether the draw has to be rejected to keep the indices equally likely.
  uint64_t p = static_cast<uint64_t>(random()) * m;
  if (static_cast<uint32_t>(p) < m) {
    // This is 2^32 mod m, worked out only when the low half is below m, since the threshold is
    // smaller than m. For m = 3 it is 1, so only a low half of 0 is redrawn; for m = 2 it is 0 and
    // nothing is.
    uint32_t t = static_cast<uint32_t>((0x100000000ull - m) % m);
    while (static_cast<uint32_t>(p) < t) p = static_cast<uint64_t>(random()) * m;
  }
  return static_cast<uint32_t>(p >> 32);
}
float DrawRealLike(std::mt19937& random, float a, float b) {
  // A 24-bit integer fits a float exactly, so the fraction has no rounding and stays below 1.
  return a + (b - a) * (static_cast<float>(random() >> 8) / 16777216.0f);
}

TEST(FootstepEvent, OtherCharacterToTheRightWithVariation) {
  World w;
  w.engine.settings = EngineSettings{};  // the defaults, variations included
  SoundBank& bank = BankAt(w.engine.categoryBanks[kGrass], kWalkLeft);
  bank.takes = SampleTakes({BankHandle(kGrass, kWalkLeft, 1), BankHandle(kGrass, kWalkLeft, 2),
                            BankHandle(kGrass, kWalkLeft, 3)});
  // At 1.4 the curve passes through Walk itself, so the base volume needs no interpolation.
  uint32_t ch = w.Character(kGrassSurface, 1.4f);
  SetPosition(w.host, ch, 4, 0, 0);
  ASSERT_TRUE(w.Step(ch, 0, kGrassSurface));

  // A second generator with the engine's seed repeats its draws, so their order is part of what is
  // tested: index, then volume, then pitch. Swapping two of them changes the expected values.
  std::mt19937 random(kSeed);
  uint32_t index = DrawIndexLike(random, 2);
  float gain = DrawRealLike(random, 1 - 0.12f, 1);
  float pitch = DrawRealLike(random, 1 - 0.06f, 1 + 0.06f);
  float base = 0.22f * 0.62f * 0.8f;                // Walk at 1.4, grass, Peds
  // Four units away the roll-off is 1 / 1.2, about 0.833, so the base of 0.109 becomes about
  // 0.0091 once Volume 0.1 is applied, before the random gain.
  float v = 0.1f * (1.0f / (1.0f / 5 + 1) * base);  // Volume, roll-off at 4 units
  PlayedSound sound = OnlySound();
  EXPECT_EQ(sound.sample, bank.takes[index].sample);
  EXPECT_FLOAT_EQ(sound.volume, gain * v);
  EXPECT_FLOAT_EQ(sound.pan, 0.7f);
  EXPECT_FLOAT_EQ(sound.frequency, pitch * 44100.0f);
}

}  // namespace
}  // namespace tessaline::test
