// Playback runs inside host routines for every step: it must not touch the heap. This
// program has the counting allocation functions (support/counting_new).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/playback.hpp"
#include "audio/sound_bank.hpp"
#include "events/handler_state.hpp"
#include "events/sound_scope.hpp"
#include "support/counting_new.hpp"
#include "support/recording_audio.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {
namespace {

// The allocations made on this thread while it lives.
class CountAllocations {
 public:
  long Count() const { return static_cast<long>(ThreadAllocations() - start_); }

 private:
  uint64_t start_ = ThreadAllocations();
};

TEST(PlaybackAllocation, TheCounterSeesAnAllocation) {
  long seen;
  {
    CountAllocations counting;
    // Through a volatile pointer, so the compiler cannot drop the pair of calls.
    std::vector<int>* volatile v = new std::vector<int>(10);
    delete v;
    seen = counting.Count();
  }
  EXPECT_EQ(seen, 2);
}

TEST(PlaybackAllocation, ThousandsOfSoundsAllocateNothing) {
  SimulatedHost host;
  SetActiveCamera(host, 1);
  SetCamera(host, 1, 0, 0, 0, 0, 1);
  SetEffectsVolume(host, 48);
  HandlerState engine(99);
  engine.audio = NoOpAudio();
  std::vector<uint32_t> characters;
  for (int i = 0; i < 40; ++i) {
    CharacterSetup setup;
    setup.x = static_cast<float>(i) - 20;  // some in range, some at the camera
    setup.y = static_cast<float>(i % 7) * 6;
    setup.withMatrix = i % 2 == 0;
    characters.push_back(AddCharacter(host, setup));
  }
  SoundBank one, two, many, empty;
  one.takes = SampleTakes({1});
  two.takes = SampleTakes({1, 2});
  many.takes = SampleTakes({1, 2, 3, 4, 5, 6, 7, 8, 9});
  SoundBank* banks[] = {&one, &two, &many, &empty};
  const float volumes[] = {0.7f, 0.0005f, 1.5f};

  long allocations;
  {
    CountAllocations counting;
    for (int i = 0; i < 6000; ++i) {
      PlayBankSound(engine, host, *banks[i % 4], volumes[i % 3],
                    characters[static_cast<size_t>(i) % characters.size()]);
    }
    allocations = counting.Count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_NE(many.lastIndex, -1) << "sounds were really played";
}

}  // namespace
}  // namespace tessaline::test
