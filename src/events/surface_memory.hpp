// Each character's last ground surface, held for 400 ms, and the water test built on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "events/handler_state.hpp"

namespace tessaline {

class HostGame;

// How long a stored surface stands in for a zero contact, and the map size that clears it.
constexpr uint64_t kSurfaceHoldMs = 400;
constexpr size_t kSurfaceMemoryLimit = 512;

// None of these throws: they run inside host routines.
// The surface to use for the character, refreshing its memory. When the memory's lock
// cannot be taken, or its entry cannot be made, it answers the contact surface and changes
// nothing.
uint32_t RecallSurface(HandlerState& engine, HostGame& host, uint32_t character) noexcept;
// Drops the character's memory, if any; does nothing when the lock cannot be taken.
void ForgetSurface(HandlerState& engine, uint32_t character) noexcept;
bool IsWaterSurface(const HandlerState& engine, uint32_t surface) noexcept;
bool IsInWater(HandlerState& engine, HostGame& host, uint32_t character, int32_t surface);

// Test seam: when set, it is called just before surfaceMemoryLock is taken, and a throw from
// it (std::system_error, as a broken mutex gives) stands for the lock failing. Null in the
// module; one relaxed load per lock.
using SurfaceLockHook = void (*)(std::mutex& lock);
extern std::atomic<SurfaceLockHook> surfaceLockHook;

}  // namespace tessaline
