// The run-time log's queue of sound decisions from the host threads to the runtime thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/sound_decision.hpp"

namespace tessaline {

// A bounded multi-producer, single-consumer ring of decisions (per-cell sequence numbers):
// Push never blocks and never allocates; on a full ring it drops the record and counts it.
class DecisionRing {
 public:
  // capacity: a power of two. firstPosition lets a test start the counters near their wrap.
  explicit DecisionRing(uint32_t capacity, uint32_t firstPosition = 0);
  bool Push(const SoundDecision& decision) noexcept;
  bool Pop(SoundDecision& out) noexcept;  // the one consumer only
  uint32_t TakeDropped() noexcept { return dropped_.exchange(0, std::memory_order_relaxed); }
  uint32_t capacity() const { return mask_ + 1; }

 private:
  struct alignas(64) Cell {
    std::atomic<uint32_t> sequence{0};
    SoundDecision data;
  };
  std::unique_ptr<Cell[]> cells_;
  uint32_t mask_;
  alignas(64) std::atomic<uint32_t> enqueue_;
  alignas(64) uint32_t dequeue_;
  std::atomic<uint32_t> dropped_{0};
};

constexpr uint32_t kRingCapacity = 4096;

}  // namespace tessaline
