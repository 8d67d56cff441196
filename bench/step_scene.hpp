// The flat host scene the step benchmarks run in: sixteen walking characters on dry ground,
// four takes in every bank. Also compiled against the module's older sources
// (step_baseline.cpp), so both measure the very same scene.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/sound_bank.hpp"
#include "bench_support.hpp"
#include "host/host_game.hpp"
#include "platform/os.hpp"
#if __has_include("events/handler_state.hpp")
#include "events/handler_state.hpp"
#else
#include "host/step_engine.hpp"  // where the older sources keep the record, by its old name
namespace tessaline {
using HandlerState = StepEngine;
}
#endif

namespace tessaline::bench {

constexpr uint32_t kCharacters = 0x00100000;  // 0x1000 apart, each with its entity
constexpr uint32_t kEntityOffset = 0x800;

// The module's clock on Windows, GetTickCount64, is a read of a page the system keeps
// current; the POSIX clock_gettime of the native build costs far more. This platform reads a
// counter instead, to show the event's cost as the module pays it.
class CheapTickPlatform : public Platform {
 public:
  uint64_t TickMs() override { return tick.load(std::memory_order_relaxed); }
  std::atomic<uint64_t> tick{1000};
};

// A sample for the bank, in the form either sources keep it: a take, or a handle in a list.
template <typename Bank>
void AddSample(Bank& bank, uint32_t sample) {
  if constexpr (requires { bank.takes; }) {
    bank.takes.push_back({{}, sample, 0});
  } else {
    bank.samples.push_back(sample);
  }
}

struct Scene {
  explicit Scene(Platform* platform = &SystemPlatform()) : engine(42, platform) { Fill(); }
  HandlerState engine;
  FlatHost host;
  void Fill() {
    for (int c = 0; c < kCategoryCount; ++c) {
      for (int slot = 0; slot < 8; ++slot) {
        for (uint32_t take = 1; take <= 4; ++take)
          AddSample(BankAt(engine.categoryBanks[c], slot),
                    static_cast<uint32_t>(c * 100 + slot * 10) + take);
      }
    }
    engine.audio = bench::NoOpLibrary();
    engine.audioReady = true;
    host.WriteU8(kEffectsVolumeAddress, 64);
    host.WriteF32(kCameraFrontYAddress, 1.0f);
    host.WriteU32(kPlayerCharacterAddress, kCharacters + 0x1000 * 99);
    for (uint32_t i = 0; i < 16; ++i) {
      uint32_t c = Character(i);
      host.WriteF32(c + kCharacterPosition, 2.0f + static_cast<float>(i));  // in range
      host.WriteF32(c + kCharacterVelocity, 0.05f);                         // walking
      host.WriteU32(c + kCharacterClump, 0x00F00000);
      host.WriteU8(c + kCharacterContactSurface, 1);
      host.WriteU32(c + kCharacterStateFlags, kStateOnGround);
      host.WriteU32(c + kEntityOffset + kAudioEntityOwner, c);
    }
  }
  static uint32_t Character(uint32_t i) { return kCharacters + 0x1000 * i; }
  static uint32_t Entity(uint32_t i) { return Character(i) + kEntityOffset; }
};

}  // namespace tessaline::bench
