/*
 * Builds and tears down the engine state and gives the loaders forms that work on its own fields,
 * with file access going through engine.platform. Library binding and bank loading have to come
 * before CreateAllSamples, which makes samples from both and then sets audioReady, the flag the
 * step and landing handlers check before they play.
 */
#include "events/handler_state.hpp"

#include <chrono>

namespace tessaline {

namespace {

// std::random_device may throw or be missing; a throw here would take the host down at
// load, so fall back to the clock mixed with an address of this load.
uint32_t SystemSeed() noexcept {
  try {
    std::random_device device;
    return device();
  } catch (...) {
    static int anchor;
    auto ticks =
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    // The multiplication spreads the address over 64 bits, and the fold on the next line brings
    // the high half into the 32 bits that are kept.
    uint64_t mixed = ticks ^ (reinterpret_cast<uintptr_t>(&anchor) * 0x9E3779B97F4A7C15ull);
    return static_cast<uint32_t>(mixed ^ (mixed >> 32));
  }
}

}  // namespace

HandlerState::HandlerState() noexcept : HandlerState(SystemSeed()) {}

HandlerState::HandlerState(uint32_t seed, Platform* platformToUse) noexcept
    : random(seed), platform(platformToUse) {}

HandlerState::~HandlerState() {
  delete runtime;
}

void ReadSettingsFile(HandlerState& engine, const std::string& path) {
  ReadSettingsInto(*engine.platform, path, engine.settings, nullptr);
}

FileRead ReadSurfaceFile(HandlerState& engine, const std::string& path,
                         const SurfaceLineObserver& onLine) {
  return ReadSurfaceFile(*engine.platform, path, engine.surfaceMap, onLine);
}

BankLoad LoadAllBanks(HandlerState& engine, TakeNames* names) {
  BankLoad load{*engine.platform, engine.modDir, names, 0, {}};
  LoadBanksInto(load, engine.categoryBanks, engine.damageBank);
  return load;
}

AudioBinding BindAudioLibrary(HandlerState& engine, const char* libraryName) {
  return BindAudioLibrary(*engine.platform, libraryName, engine.audio);
}

bool CreateAllSamples(HandlerState& engine, std::vector<RefusedSoundFile>* refused) {
  CreateSamplesOf(engine.audio, engine.categoryBanks, engine.damageBank, refused);
  bool ready = BanksReady(engine.categoryBanks);
  // Stored only after the samples are made, so a handler that loads true also sees the finished
  // banks.
  engine.audioReady.store(ready, std::memory_order_seq_cst);
  return ready;
}

}  // namespace tessaline
