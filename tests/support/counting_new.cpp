/*
 * Replaces the global new and delete so that the heap can be counted and made to fail. The
 * operators all funnel into Allocate and Release, which share a size header in front of the block:
 * one writes it, the other reads it back to lower the live total. Allocation counts are per
 * thread, while the byte totals and the failure switches are shared by all threads.
 */
#include "support/counting_new.hpp"

#include <cstdlib>
#include <new>

namespace tessaline::test {

std::atomic<int> failCountdown{-1};
std::atomic<bool> failEvery{false};
std::atomic<int> injectedFailures{0};

namespace {

thread_local uint64_t tAllocations = 0;
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};
// A header in front of each block remembers its size for the matching release; 16 bytes
// keep the block as aligned as malloc made it.
constexpr std::size_t kHeader = 16;

// A countdown of 2 lets two allocations pass and fails the third, then rests at -1, which means
// off.
bool ShouldFail() {
  if (failEvery.load()) return true;
  int left = failCountdown.load();
  if (left < 0) return false;
  failCountdown.store(left - 1);
  return left == 0;
}

}  // namespace

uint64_t ThreadAllocations() noexcept {
  return tAllocations;
}
long long LiveHeapBytes() noexcept {
  return gLive.load();
}
long long PeakHeapBytes() noexcept {
  return gPeak.load();
}
void ResetPeakHeapBytes() noexcept {
  gPeak.store(gLive.load());
}

void* Allocate(std::size_t size) {
  // Counted before the failure check, so attempts that throw are included.
  ++tAllocations;
  if (ShouldFail()) {
    ++injectedFailures;
    throw std::bad_alloc();
  }
  void* raw = std::malloc(size + kHeader);
  if (raw == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(raw) = size;
  // fetch_add returns the old total, so the size is added again to get the new one. The header is
  // not counted.
  long long live = gLive.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
  long long peak = gPeak.load();
  // A failed exchange reloads peak, so the loop ends once this or another thread has stored a peak
  // at least as high.
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(raw) + kHeader;
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  void* raw = static_cast<char*>(p) - kHeader;
  gLive.fetch_sub(static_cast<long long>(*static_cast<std::size_t*>(raw)));
  std::free(raw);
}

// The nothrow forms must not let bad_alloc escape, so injected failures become null here.
void* AllocateOrNull(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace tessaline::test

using tessaline::test::Allocate;
using tessaline::test::AllocateOrNull;
using tessaline::test::Release;

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
// GCC sees malloc behind the new above only where it inlines these, and warns wrongly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
#pragma GCC diagnostic pop
