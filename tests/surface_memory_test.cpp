#include "events/surface_memory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "audio/sound_bank.hpp"
#include "common/doubles/test_platform.hpp"
#include "events/footsteps.hpp"
#include "events/handler_state.hpp"
#include "events/landing.hpp"
#include "events/sprint_steps.hpp"
#include "support/audible_engine.hpp"
#include "support/counting_new.hpp"
#include "support/recording_audio.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {
namespace {

constexpr uint32_t kWaterSurface = 9;  // mapped to "water" below
constexpr uint32_t kGrassSurface = 5;
constexpr uint32_t kWoodSurface = 20;
constexpr uint8_t kWater = kGroundWater, kGrass = kGroundGrass, kWood = kGroundWood;

struct World {
  TestPlatform platform;
  HandlerState engine{7, &platform};
  SimulatedHost host;

  World() {
    engine.surfaceMap[kWaterSurface] = kWater;
    engine.surfaceMap[kGrassSurface] = kGrass;
    engine.surfaceMap[kWoodSurface] = kWood;
  }
  uint32_t Character(uint8_t contact, uint32_t flags = 0x001) {
    CharacterSetup setup;
    setup.contactSurface = contact;
    setup.stateFlags = flags;
    return AddCharacter(host, setup);
  }
  const SurfaceMemory* Memory(uint32_t character) {
    auto found = engine.surfaceMemories.find(character);
    return found == engine.surfaceMemories.end() ? nullptr : &found->second;
  }
  // Banks of one sample each, variations off, the camera on the characters.
  void ReadyAudio() { MakeAudible(engine, host); }
  std::vector<uint32_t> PlayedSamples() {
    std::vector<uint32_t> samples;
    for (const PlayedSound& sound : PlayedSounds()) samples.push_back(sound.sample);
    return samples;
  }
};

TEST(SurfaceMemory, HoldsTheLastContactForJustUnder400Ms) {
  struct Case {
    uint64_t after;
    uint32_t expected;
  };
  for (Case c : {Case{1, 5}, Case{399, 5}, Case{400, 0}, Case{5000, 0}}) {
    World w;
    uint32_t ch = w.Character(5);
    w.platform.now = 1000;
    EXPECT_EQ(RecallSurface(w.engine, w.host, ch), 5u);
    SetContactSurface(w.host, ch, 0);
    w.platform.now = 1000 + c.after;
    EXPECT_EQ(RecallSurface(w.engine, w.host, ch), c.expected) << "after " << c.after;
    // A zero contact never changes the record, held or expired.
    ASSERT_NE(w.Memory(ch), nullptr);
    EXPECT_EQ(w.Memory(ch)->surface, 5u);
    EXPECT_EQ(w.Memory(ch)->touchedAt, 1000u);
  }
}

TEST(SurfaceMemory, UnseenCharacterWithoutContactLeavesAnEmptyRecord) {
  World w;
  uint32_t ch = w.Character(0);
  EXPECT_EQ(RecallSurface(w.engine, w.host, ch), 0u);
  ASSERT_NE(w.Memory(ch), nullptr);
  EXPECT_EQ(w.Memory(ch)->surface, 0u);
  EXPECT_EQ(w.Memory(ch)->touchedAt, 0u);
}

TEST(SurfaceMemory, Bit200AnswersTheContactAndEmptiesTheRecord) {
  World w;
  uint32_t ch = w.Character(4);
  EXPECT_EQ(RecallSurface(w.engine, w.host, ch), 4u);
  SetContactSurface(w.host, ch, 7);
  SetStateFlags(w.host, ch, 0x201);
  w.platform.now += 50;
  EXPECT_EQ(RecallSurface(w.engine, w.host, ch), 7u);
  EXPECT_EQ(w.Memory(ch)->surface, 0u);
  EXPECT_EQ(w.Memory(ch)->touchedAt, 0u);
  SetContactSurface(w.host, ch, 0);
  SetStateFlags(w.host, ch, 0x001);
  EXPECT_EQ(RecallSurface(w.engine, w.host, ch), 0u);
}

TEST(SurfaceMemory, ExpiredRecordIsOverwrittenByTheNextContact) {
  World w;
  uint32_t ch = w.Character(5);
  w.platform.now = 1000;
  RecallSurface(w.engine, w.host, ch);
  SetContactSurface(w.host, ch, 0);
  w.platform.now = 2000;
  EXPECT_EQ(RecallSurface(w.engine, w.host, ch), 0u);
  SetContactSurface(w.host, ch, 8);
  w.platform.now = 2100;
  EXPECT_EQ(RecallSurface(w.engine, w.host, ch), 8u);
  EXPECT_EQ(w.Memory(ch)->surface, 8u);
  EXPECT_EQ(w.Memory(ch)->touchedAt, 2100u);
  SetContactSurface(w.host, ch, 0);
  w.platform.now = 2499;
  EXPECT_EQ(RecallSurface(w.engine, w.host, ch), 8u);
}

TEST(SurfaceMemory, MoreThan512EntriesAreClearedAtTheNextLookup) {
  World w;
  // Characters are keys only; unwritten simulated memory reads as contact 0.
  for (uint32_t i = 0; i < 512; ++i) RecallSurface(w.engine, w.host, 0x30000000 + 0x1000 * i);
  ASSERT_EQ(w.engine.surfaceMemories.size(), 512u);
  uint32_t kept = w.Character(6);
  // 512 entries are not more than 512: no clear, the newcomer is the 513th.
  EXPECT_EQ(RecallSurface(w.engine, w.host, kept), 6u);
  EXPECT_EQ(w.engine.surfaceMemories.size(), 513u);
  // Forgetting does not apply the rule.
  ForgetSurface(w.engine, 0x30000000);
  ForgetSurface(w.engine, 0x30000000);
  EXPECT_EQ(w.engine.surfaceMemories.size(), 512u);
  RecallSurface(w.engine, w.host, 0x30000000);
  ASSERT_EQ(w.engine.surfaceMemories.size(), 513u);
  // The next lookup clears everything, even the record of the character looked up.
  SetContactSurface(w.host, kept, 0);
  EXPECT_EQ(RecallSurface(w.engine, w.host, kept), 0u);
  EXPECT_EQ(w.engine.surfaceMemories.size(), 1u);
  EXPECT_EQ(w.Memory(kept)->touchedAt, 0u);
}

TEST(SurfaceMemory, ForgetDropsOnlyThatCharacter) {
  World w;
  uint32_t a = w.Character(5), b = w.Character(8);
  RecallSurface(w.engine, w.host, a);
  RecallSurface(w.engine, w.host, b);
  ForgetSurface(w.engine, w.Character(1));  // never seen: nothing changes
  EXPECT_EQ(w.engine.surfaceMemories.size(), 2u);
  ForgetSurface(w.engine, a);
  EXPECT_EQ(w.Memory(a), nullptr);
  ASSERT_NE(w.Memory(b), nullptr);
  SetContactSurface(w.host, a, 0);
  EXPECT_EQ(RecallSurface(w.engine, w.host, a), 0u);
}

TEST(WaterSurface, OnlyIds1To255MappedToWater) {
  World w;
  // Entry 0 mapped to water must still not make id 0 (or ids that wrap onto it) water.
  w.engine.surfaceMap[0] = kWater;
  w.engine.surfaceMap[1] = kWater;
  w.engine.surfaceMap[255] = kWater;
  struct Case {
    uint32_t id;
    bool water;
  };
  for (Case c :
       {Case{0, false}, Case{0xFFFFFFFFu, false}, Case{256, false}, Case{257, false}, Case{1, true},
        Case{255, true}, Case{kWaterSurface, true}, Case{kGrassSurface, false}, Case{2, false}}) {
    EXPECT_EQ(IsWaterSurface(w.engine, c.id), c.water) << c.id;
  }
}

TEST(WaterSurface, InWaterBySurfacesAndBySwimAnimations) {
  struct Case {
    const char* what;
    int32_t surface;        // the argument
    uint8_t contact;        // contact at the test
    uint8_t earlier;        // contact stored 100 ms before (0: none)
    const char* animation;  // present on the clump (null: none)
    bool withClump;
    bool water;
  };
  const Case cases[] = {
      {"argument", 9, 5, 0, nullptr, true, true},
      {"contact, no argument", -1, 9, 0, nullptr, true, true},
      {"remembered surface", -1, 0, 9, nullptr, true, true},
      {"argument of another kind, remembered water", 5, 0, 9, nullptr, true, true},
      {"Swim_Tread", -1, 5, 0, "Swim_Tread", true, true},
      {"Swim_Breast", -1, 5, 0, "Swim_Breast", true, true},
      {"SWIM_crawl", -1, 5, 0, "SWIM_crawl", true, true},
      {"Swim_Dive_Under", -1, 5, 0, "Swim_Dive_Under", true, true},
      {"Swim_Under", -1, 5, 0, "Swim_Under", true, true},
      {"Swim_Glide", -1, 5, 0, "Swim_Glide", true, true},
      {"names are matched exactly", -1, 5, 0, "swim_crawl", true, false},
      {"dry", -1, 5, 0, nullptr, true, false},
      {"dry, no clump", 256, 0, 0, nullptr, false, false},
  };
  for (const Case& c : cases) {
    World w;
    CharacterSetup setup;
    setup.contactSurface = c.earlier;
    setup.withClump = c.withClump;
    uint32_t ch = AddCharacter(w.host, setup);
    if (c.earlier != 0) RecallSurface(w.engine, w.host, ch);
    SetContactSurface(w.host, ch, c.contact);
    w.platform.now += 100;
    if (c.animation != nullptr) {
      w.host.SetAnimation(CharacterClumpOf(w.host, ch), c.animation, w.host.Allocate(0x40));
    }
    EXPECT_EQ(IsInWater(w.engine, w.host, ch, c.surface), c.water) << c.what;
  }
}

TEST(WaterSurface, StopsAtTheFirstTestThatHolds) {
  World w;
  uint32_t ch = w.Character(5);
  w.host.SetAnimation(CharacterClumpOf(w.host, ch), "Swim_Tread", w.host.Allocate(0x40));
  // Decided by the argument: the memory is not consulted and no animation is asked for.
  EXPECT_TRUE(IsInWater(w.engine, w.host, ch, kWaterSurface));
  EXPECT_EQ(w.Memory(ch), nullptr);
  EXPECT_TRUE(w.host.AnimationCalls().empty());
  // Not decided by the surfaces: the memory is refreshed, then the animations are tried in
  // their order until one is found.
  EXPECT_TRUE(IsInWater(w.engine, w.host, ch, -1));
  ASSERT_NE(w.Memory(ch), nullptr);
  EXPECT_EQ(w.Memory(ch)->surface, 5u);
  std::string clump = std::to_string(CharacterClumpOf(w.host, ch));
  EXPECT_EQ(w.host.AnimationCalls(), std::vector<std::string>{clump + ":Swim_Tread"});
  // Decided by the contact: the memory is not consulted either.
  uint32_t swimmer = w.Character(kWaterSurface);
  EXPECT_TRUE(IsInWater(w.engine, w.host, swimmer, -1));
  EXPECT_EQ(w.Memory(swimmer), nullptr);
  // Without a clump the host is not asked at all.
  CharacterSetup setup;
  setup.withClump = false;
  uint32_t bare = AddCharacter(w.host, setup);
  EXPECT_FALSE(IsInWater(w.engine, w.host, bare, -1));
  EXPECT_EQ(w.host.AnimationCalls().size(), 1u);
}

// --- failures inside the memory: a broken lock, an entry that cannot be made ---

void FailingLock(std::mutex&) {
  throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
}

// Sets the hook for one scope, so that a failed expectation cannot leave it set.
struct LockFails {
  LockFails() { surfaceLockHook = FailingLock; }
  ~LockFails() { surfaceLockHook = nullptr; }
};

TEST(SurfaceMemoryFailure, BrokenLockAnswersTheContactAndChangesNothing) {
  World w;
  uint32_t ch = w.Character(kWaterSurface);
  RecallSurface(w.engine, w.host, ch);
  SetContactSurface(w.host, ch, 0);
  w.platform.now += 100;
  {
    LockFails fails;
    // Held water would be the answer; with no lock the contact (0) is.
    EXPECT_EQ(RecallSurface(w.engine, w.host, ch), 0u);
    EXPECT_FALSE(IsInWater(w.engine, w.host, ch, -1));
    ForgetSurface(w.engine, ch);
  }
  ASSERT_NE(w.Memory(ch), nullptr);
  EXPECT_EQ(w.Memory(ch)->surface, kWaterSurface);
  EXPECT_EQ(RecallSurface(w.engine, w.host, ch), kWaterSurface);
}

TEST(SurfaceMemoryFailure, EntryThatCannotBeMadeAnswersTheContact) {
  // The first allocation of an insert into an empty map is its node, the second its buckets.
  for (int which : {0, 1}) {
    World w;
    uint32_t ch = w.Character(6);
    int before = injectedFailures.load();
    failCountdown = which;
    uint32_t surface = RecallSurface(w.engine, w.host, ch);
    failCountdown = -1;
    ASSERT_EQ(injectedFailures.load(), before + 1) << "allocation " << which << " not reached";
    EXPECT_EQ(surface, 6u);
    EXPECT_TRUE(w.engine.surfaceMemories.empty());
    // The map is whole: the next lookup stores as usual.
    EXPECT_EQ(RecallSurface(w.engine, w.host, ch), 6u);
    EXPECT_EQ(w.Memory(ch)->surface, 6u);
  }
}

TEST(SurfaceMemoryFailure, HandlersGoOnWithTheContactSurface) {
  // Surface -1 sends each handler to the memory for the ground's surface. The sprint handler
  // asks the simulated host (which allocates) before the memory, so only the lock is broken
  // for it.
  enum Handler { kStep, kLand, kSprint };
  struct Case {
    Handler handler;
    bool brokenLock;  // else: the memory's entry cannot be made
    int category, slot;
  };
  const Case cases[] = {
      {kStep, true, kGrass, kWalkLeft},      {kStep, false, kGrass, kWalkLeft},
      {kLand, true, kGrass, kLandSlot},      {kLand, false, kGrass, kLandSlot},
      {kSprint, true, kGrass, kSprintRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "handler " << c.handler << " lock " << c.brokenLock);
    World w;
    w.ReadyAudio();
    uint32_t ch = w.Character(kGrassSurface);
    uint32_t entity = AddAudioEntity(w.host, ch);
    uint32_t sprint = AddAssociation(w.host, 1.0f, 0.4f, 1.0f);
    if (c.handler == kSprint) {
      SetPlayer(w.host, ch);
      w.host.SetAnimation(CharacterClumpOf(w.host, ch), "SPRINT_ARMED", sprint);
      CheckSprintSteps(w.engine, w.host);  // starts tracking at phase 0.4
      w.host.WriteF32(sprint + 0x20, 0.6f);
    }
    ClearRecording();
    int before = injectedFailures.load();
    bool taken = true;
    if (c.brokenLock) surfaceLockHook = FailingLock;
    if (!c.brokenLock) failCountdown = 0;
    if (c.handler == kStep) taken = HandleStepEvent(w.engine, w.host, entity, 0, -1);
    if (c.handler == kLand) taken = HandleLandEvent(w.engine, w.host, entity);
    if (c.handler == kSprint) CheckSprintSteps(w.engine, w.host);
    surfaceLockHook = nullptr;
    failCountdown = -1;
    if (!c.brokenLock) {
      EXPECT_EQ(injectedFailures.load(), before + 1);
    }
    EXPECT_TRUE(taken);
    EXPECT_EQ(w.PlayedSamples(), std::vector<uint32_t>{BankHandle(c.category, c.slot)});
  }
}

TEST(SurfaceMemoryFailure, AnyOtherFailureLeavesTheEventToTheHost) {
  // With every allocation failing, the simulated host's FindAnimation throws (it logs each
  // call): the handlers must neither let it through nor play.
  World w;
  w.ReadyAudio();
  uint32_t ch = w.Character(kGrassSurface);
  uint32_t player = w.Character(kGrassSurface);
  SetPlayer(w.host, player);
  uint32_t sprint = AddAssociation(w.host, 1.0f, 0.4f, 1.0f);
  w.host.SetAnimation(CharacterClumpOf(w.host, player), "SPRINT_ARMED", sprint);
  CheckSprintSteps(w.engine, w.host);
  ASSERT_EQ(w.engine.sprint.trackedSprint.load(), sprint);
  w.host.WriteF32(sprint + 0x20, 0.6f);
  uint32_t entity = AddAudioEntity(w.host, ch);
  ClearRecording();

  int before = injectedFailures.load();
  failEvery = true;
  bool stepTaken = HandleStepEvent(w.engine, w.host, entity, 0, kGrassSurface);
  bool landTaken = HandleLandEvent(w.engine, w.host, entity);
  CheckSprintSteps(w.engine, w.host);
  failEvery = false;
  EXPECT_GT(injectedFailures.load(), before);
  EXPECT_FALSE(stepTaken);
  EXPECT_FALSE(landTaken);
  EXPECT_TRUE(RecordedCalls().empty());
  EXPECT_EQ(w.engine.sprint.trackedSprint.load(), sprint);
  EXPECT_FLOAT_EQ(w.engine.sprint.lastSprintPhase.load(), 0.4f);
}

}  // namespace
}  // namespace tessaline::test
