// The engine record as construction leaves it, and its random generator.
#include "events/handler_state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

#include "common/doubles/test_platform.hpp"
#include "module/startup.hpp"

namespace tessaline::test {
namespace {

// A lastIndex of -1 means that no take has been chosen yet; 0 would already name the first take.
void ExpectBankEmpty(const SoundBank& bank) {
  EXPECT_TRUE(bank.takes.empty());
  EXPECT_EQ(bank.lastIndex, -1);
}

// Every field as the module finds it at load, before attach has written anything.
void ExpectDefaults(HandlerState& engine) {
  EXPECT_TRUE(engine.modDir.empty());

  const EngineSettings& s = engine.settings;
  // Exact comparison works here because the settings are expected to hold these very literals,
  // with no arithmetic in between.
  EXPECT_EQ(s.Volume, 0.1f);
  EXPECT_EQ(s.Walk, 0.22f);
  EXPECT_EQ(s.Run, 0.42f);
  EXPECT_EQ(s.Sprint, 0.7f);
  EXPECT_EQ(s.Jump, 0.4f);
  EXPECT_EQ(s.Land, 0.65f);
  EXPECT_EQ(s.Peds, 0.8f);
  EXPECT_EQ(s.PitchVariation, 0.06f);
  EXPECT_EQ(s.VolumeVariation, 0.12f);
  EXPECT_EQ(s.HardFallSpeed, 11.0f);
  EXPECT_EQ(s.PedRange, 30.0f);

  EXPECT_EQ(engine.audio.BASS_Init, nullptr);
  EXPECT_EQ(engine.audio.BASS_SampleLoad, nullptr);
  EXPECT_EQ(engine.audio.BASS_SampleGetChannel, nullptr);
  EXPECT_EQ(engine.audio.BASS_ChannelSetAttribute, nullptr);
  EXPECT_EQ(engine.audio.BASS_ChannelPlay, nullptr);
  EXPECT_EQ(engine.audio.BASS_ErrorGetCode, nullptr);

  // Counting the banks while visiting them also checks the size of the array: the categories times
  // the slots, plus the one damage bank that stands outside them.
  int banks = 0;
  for (CategoryBanks& category : engine.categoryBanks) {
    for (int slot = 0; slot < kSlotCount; ++slot, ++banks) ExpectBankEmpty(BankAt(category, slot));
  }
  ExpectBankEmpty(engine.damageBank);
  EXPECT_EQ(banks + 1, kCategoryCount * kSlotCount + 1);

  for (int id = 0; id < 256; ++id) ASSERT_EQ(engine.surfaceMap[id], 0) << "surface " << id;
  EXPECT_FALSE(engine.audioReady.load());
  // The smallest id starts at the top of the type and the largest at the bottom, an empty range.
  // The first id played becomes both ends: 5 gives 5 to 5.
  EXPECT_EQ(engine.eventIdMin.load(), INT32_MAX);
  EXPECT_EQ(engine.eventIdMax.load(), INT32_MIN);
  EXPECT_TRUE(engine.surfaceMemories.empty());
  EXPECT_EQ(engine.sprint.trackedSprint.load(), 0u);
  EXPECT_EQ(engine.sprint.lastSprintPhase.load(), 0.0f);
  EXPECT_EQ(engine.sprint.sprintFoot.load(), 0);

  // Both locks start free.
  ASSERT_TRUE(engine.playbackLock.try_lock());
  // The try_lock above really takes the lock, so it must be given back or the engine's next user
  // would block. ASSERT leaves the function on failure, so a lock that was not obtained is never
  // unlocked.
  engine.playbackLock.unlock();
  ASSERT_TRUE(engine.surfaceMemoryLock.try_lock());
  engine.surfaceMemoryLock.unlock();
}

TEST(HandlerState, SeededConstructionSetsEveryDefault) {
  HandlerState engine(42);
  ExpectDefaults(engine);
  EXPECT_EQ(engine.platform, &SystemPlatform());

  // The platform is kept by pointer, so it is declared before the engine and outlives it.
  TestPlatform platform;
  HandlerState withPlatform(42, &platform);
  EXPECT_EQ(withPlatform.platform, &platform);
}

TEST(HandlerState, DefaultConstructionNeverThrowsAndSetsEveryDefault) {
  // This is checked when the test is compiled; the block below then runs the constructor and looks
  // at its result.
  static_assert(std::is_nothrow_default_constructible_v<HandlerState>);
  EXPECT_NO_THROW({
    HandlerState engine;
    ExpectDefaults(engine);
    EXPECT_EQ(engine.platform, &SystemPlatform());
  });
  // The module's own instance: nothing in this program has touched it.
  ExpectDefaults(ModuleEngine());
  EXPECT_EQ(&ModuleEngine(), &ModuleEngine());
}

// The generator is taken by reference, so drawing advances the engine's own sequence.
std::vector<uint32_t> Draws(std::mt19937& random, int count) {
  std::vector<uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(random());
  return out;
}

TEST(HandlerState, SameSeedGivesTheSameSequence) {
  HandlerState first(123456789);
  HandlerState second(123456789);
  HandlerState other(123456790);
  // The draws are kept because a second call on the same engine would continue the sequence, and
  // both comparisons need its first 64 values.
  std::vector<uint32_t> drawn = Draws(first.random, 64);
  EXPECT_EQ(drawn, Draws(second.random, 64));
  EXPECT_NE(drawn, Draws(other.random, 64));

  // The standard generator: from seed 5489 its 10000th output is 4123659995.
  HandlerState reference(5489);
  // Skipping 9999 outputs makes the next call return the 10000th.
  reference.random.discard(9999);
  EXPECT_EQ(reference.random(), 4123659995u);
}

TEST(HandlerState, DefaultConstructionSeedsFromTheSystem) {
  // Two seeds drawn from the system's source agree once in 2^32 runs.
  HandlerState a;
  HandlerState b;
  EXPECT_NE(Draws(a.random, 4), Draws(b.random, 4));
}

}  // namespace
}  // namespace tessaline::test
