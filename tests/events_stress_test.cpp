// Host threads running the three handlers on many characters at once, beside the player
// monitor and a host that keeps changing its records. Run under ThreadSanitizer and
// AddressSanitizer too; what is checked here is what concurrency could break.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "audio/sound_bank.hpp"
#include "common/doubles/test_platform.hpp"
#include "events/footsteps.hpp"
#include "events/handler_state.hpp"
#include "events/landing.hpp"
#include "events/player_monitor.hpp"
#include "events/sprint_steps.hpp"
#include "events/surface_memory.hpp"
#include "support/recording_audio.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {
namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 1500;
constexpr int kPlain = 8;    // dry, upright, never changed: every step of theirs plays
constexpr int kVaried = 40;  // changed by the host as the handlers run
constexpr uint8_t kWaterSurface = kGroundWater;  // surface s maps to ground s % kCategoryCount

TEST(EventsStress, HandlersAndMonitorAtOnce) {
  TestPlatform platform;
  HandlerState engine(2024, &platform);
  SimulatedHost host;
  std::set<uint32_t> handles;
  for (int c = 0; c < kCategoryCount; ++c) {
    for (int slot = 0; slot < 8; ++slot) {
      std::vector<Take>& takes = BankAt(engine.categoryBanks[c], slot).takes;
      for (uint32_t i = 1; i <= 3; ++i) {
        uint32_t sample = c * 100 + slot * 10 + i;
        takes.push_back(Take{{}, sample});
        handles.insert(sample);
      }
    }
  }
  engine.damageBank.takes = SampleTakes({2001, 2002});
  handles.insert({2001, 2002});
  for (int s = 1; s < 256; ++s) engine.surfaceMap[s] = static_cast<uint8_t>(s % kCategoryCount);
  engine.settings.HardFallSpeed = 5.0f;  // every host landing is hard as well
  SetEffectsVolume(host, 64);
  SetCamera(host, 0, 0, 0, 0, 0, 1);
  engine.audio = RecordingAudio();
  engine.audioReady = true;

  std::vector<uint32_t> plain, varied, plainEntities, variedEntities;
  for (int i = 0; i < kPlain + kVaried; ++i) {
    CharacterSetup setup;
    setup.x = static_cast<float>(i % 7);
    setup.contactSurface = static_cast<uint8_t>(1 + (i * 37) % 200);
    if (setup.contactSurface % kCategoryCount == kGroundWater)
      setup.contactSurface = 1;  // not water
    setup.vx = 0.01f * static_cast<float>(i % 16);
    setup.moveState = i % 9;
    uint32_t ch = AddCharacter(host, setup);
    (i < kPlain ? plain : varied).push_back(ch);
    (i < kPlain ? plainEntities : variedEntities).push_back(AddAudioEntity(host, ch));
  }
  uint32_t player = varied[0];
  SetPlayer(host, player);
  uint32_t sprint = AddAssociation(host, 1.0f, 0.0f, 1.0f);
  host.SetAnimation(CharacterClumpOf(host, player), "SPRINT_ARMED", sprint);

  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        int32_t id = (r * 7 + t) % 41 - 20;
        // Each thread widens the id range once to its own extremes, on a plain character.
        if (r == kRounds / 2) id = -1000 - t;
        if (r == kRounds / 3) id = 1000 + t;
        const int32_t surfaces[] = {-1, 0, 1, 77, 255, 256, kWaterSurface};
        int32_t surface = surfaces[(r + t) % 6];  // never water for the plain ones
        if (r == kRounds / 2 || r == kRounds / 3) surface = 1;
        if (!HandleStepEvent(engine, host, plainEntities[(r + t) % kPlain], id, surface)) {
          failed = true;  // a plain character's dry step must always be taken
        }
        size_t v = static_cast<size_t>(r * 5 + t) % varied.size();
        HandleStepEvent(engine, host, variedEntities[v], (id * 3) % 17, surfaces[r % 7]);
        HandleLandEvent(engine, host, variedEntities[(v + 1) % varied.size()]);
        CheckSprintSteps(engine, host);
      }
    });
  }
  // The player monitor, with its own clock steps.
  threads.emplace_back([&] {
    PlayerMonitor monitor;
    for (int r = 0; r < kRounds * 2; ++r) PlayerMonitorPass(engine, host, monitor);
  });
  // The host, moving its characters and the player's sprint.
  threads.emplace_back([&] {
    for (int r = 0; r < kRounds * 2; ++r) {
      uint32_t ch = varied[static_cast<size_t>(r) % varied.size()];
      const uint32_t flags[] = {0x001, 0x200, 0x001, 0x101, 0x001};
      SetStateFlags(host, ch, flags[r % 5]);
      SetContactSurface(host, ch, static_cast<uint8_t>(r % 3 == 0 ? 0 : (r * 13) % 256));
      SetVelocity(host, ch, 0.02f * static_cast<float>(r % 9), 0, 0.1f - 0.01f * (r % 20));
      host.WriteF32(sprint + 0x20, 0.13f * static_cast<float>(r));
    }
  });
  // Lookups of many more characters than the memory keeps, so that it clears as they run.
  threads.emplace_back([&] {
    for (uint32_t r = 0; r < kRounds * 2; ++r) RecallSurface(engine, host, 0x40000000 + 16 * r);
  });
  for (std::thread& thread : threads) thread.join();

  EXPECT_FALSE(failed);
  EXPECT_EQ(engine.eventIdMin.load(), -1000 - (kThreads - 1));
  EXPECT_EQ(engine.eventIdMax.load(), 1000 + (kThreads - 1));
  EXPECT_LE(engine.surfaceMemories.size(), kSurfaceMemoryLimit + 1);
  // Each sound reached the library whole: its channel's three settings and its start, in
  // order, before any other sound's calls.
  std::vector<PlayedSound> sounds = PlayedSounds();
  EXPECT_GE(sounds.size(), static_cast<size_t>(kThreads * kRounds));
  size_t broken = 0;
  for (const PlayedSound& s : sounds) {
    bool whole = handles.count(s.sample) == 1 && s.played && s.volume >= 0 && s.volume <= 1 &&
                 s.pan >= -0.7f && s.pan <= 0.7f && s.frequency > 0;
    if (!whole) ++broken;
  }
  EXPECT_EQ(broken, 0u);
}

}  // namespace
}  // namespace tessaline::test
