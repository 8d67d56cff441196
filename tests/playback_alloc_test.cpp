// Playback runs inside host routines for every step: it must not touch the heap. This
// program replaces the global allocation functions to count every allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio/playback.hpp"
#include "audio/sound_bank.hpp"
#include "events/step_engine.hpp"
#include "support/recording_audio.hpp"
#include "support/sim_host.hpp"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace tessaline::test {
namespace {

class CountAllocations {
 public:
  CountAllocations() {
    gAllocations = 0;
    gCounting = true;
  }
  ~CountAllocations() { gCounting = false; }
  long Count() const { return gAllocations.load(); }
};

TEST(PlaybackAllocation, TheCounterSeesAnAllocation) {
  long seen;
  {
    CountAllocations counting;
    std::vector<int>* v = new std::vector<int>(10);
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
  StepEngine engine(99);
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
  one.samples = {1};
  two.samples = {1, 2};
  many.samples = {1, 2, 3, 4, 5, 6, 7, 8, 9};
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
