#include "events/surface_memory.hpp"

#include "catalog/sound_categories.hpp"
#include "events/handler_state.hpp"
#include "host/host_game.hpp"

namespace tessaline {

std::atomic<SurfaceLockHook> surfaceLockHook{nullptr};

namespace {

// Throws what a failing std::mutex::lock throws; the callers catch it.
void LockSurfaceMemory(HandlerState& engine) {
  if (SurfaceLockHook hook = surfaceLockHook.load(std::memory_order_relaxed)) {
    hook(engine.surfaceMemoryLock);
  }
  engine.surfaceMemoryLock.lock();
}

// The ground where the game plays its own steps.
constexpr uint8_t WaterIndex() {
  return kHostPlaysGround;
}

inline bool IsWaterId(const HandlerState& engine, uint32_t surface, uint8_t water) {
  return surface - 1u <= 254u && engine.surfaceMap[surface] == water;
}

constexpr const char* kSwimAnimations[6] = {"Swim_Tread",      "Swim_Breast", "SWIM_crawl",
                                            "Swim_Dive_Under", "Swim_Under",  "Swim_Glide"};

}  // namespace

uint32_t RecallSurface(HandlerState& engine, HostGame& host, uint32_t character) noexcept {
  // Host memory and the clock are read before the lock, so nothing outside the map runs
  // under it.
  uint32_t contact = CharacterContactSurface(host, character);
  bool cleared = (CharacterStateFlags(host, character) & kStateBit200) != 0;
  uint64_t now = engine.platform->TickMs();
  try {
    LockSurfaceMemory(engine);
  } catch (...) {
    return contact;
  }
  std::lock_guard<std::mutex> hold(engine.surfaceMemoryLock, std::adopt_lock);
  auto& memories = engine.surfaceMemories;
  if (memories.size() > kSurfaceMemoryLimit) memories.clear();
  SurfaceMemory* memory;
  try {
    memory = &memories.try_emplace(character).first->second;
  } catch (...) {
    // The map is left as it was (a single insert is all or nothing); without an entry the
    // contact is the best answer there is.
    return contact;
  }
  if (cleared) {
    *memory = SurfaceMemory{};
    return contact;
  }
  if (contact != 0) {
    memory->surface = contact;
    memory->touchedAt = now;
    return contact;
  }
  if (memory->touchedAt != 0 && now - memory->touchedAt < kSurfaceHoldMs) return memory->surface;
  return contact;
}

void ForgetSurface(HandlerState& engine, uint32_t character) noexcept {
  try {
    LockSurfaceMemory(engine);
  } catch (...) {
    return;
  }
  std::lock_guard<std::mutex> hold(engine.surfaceMemoryLock, std::adopt_lock);
  engine.surfaceMemories.erase(character);
}

bool IsWaterSurface(const HandlerState& engine, uint32_t surface) noexcept {
  return IsWaterId(engine, surface, WaterIndex());
}

bool IsInWater(HandlerState& engine, HostGame& host, uint32_t character, int32_t surface) {
  uint8_t water = WaterIndex();
  if (IsWaterId(engine, static_cast<uint32_t>(surface), water)) return true;
  if (IsWaterId(engine, CharacterContactSurface(host, character), water)) return true;
  if (IsWaterId(engine, RecallSurface(engine, host, character), water)) return true;
  uint32_t clump = CharacterClump(host, character);
  if (clump == 0) return false;
  for (const char* name : kSwimAnimations) {
    if (host.FindAnimation(clump, name) != 0) return true;
  }
  return false;
}

}  // namespace tessaline
