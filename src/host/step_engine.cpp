#include "host/step_engine.hpp"

#include <chrono>

#include "host/runtime.hpp"
#include "surfaces/builtin_surfaces.hpp"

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
    uint64_t mixed = ticks ^ (reinterpret_cast<uintptr_t>(&anchor) * 0x9E3779B97F4A7C15ull);
    return static_cast<uint32_t>(mixed ^ (mixed >> 32));
  }
}

}  // namespace

StepEngine::StepEngine() noexcept : StepEngine(SystemSeed()) {}

StepEngine::StepEngine(uint32_t seed, Platform* platformToUse) noexcept
    : random(seed), platform(platformToUse) {}

StepEngine::~StepEngine() {
  DeleteRuntime(*this);
}

StepEngine& ModuleEngine() {
  // The built-in names must exist before the engine, and be destroyed after it.
  (void)&BuiltInSurfaceNames;
  static StepEngine engine;
  return engine;
}

}  // namespace tessaline
