/*
 * Passes decisions from many threads to one reader without a lock. A cell whose sequence equals a
 * position is free for that position's producer; one higher, it holds a record for the consumer.
 */
#include "module/decision_ring.hpp"

namespace tessaline {

DecisionRing::DecisionRing(uint32_t capacity, uint32_t firstPosition)
    : cells_(new Cell[capacity]),
      mask_(capacity - 1),
      enqueue_(firstPosition),
      dequeue_(firstPosition) {
  // Cell i first awaits the producer of position i (counted from firstPosition).
  for (uint32_t i = 0; i < capacity; ++i) {
    uint32_t position = firstPosition + i;
    cells_[position & mask_].sequence.store(position, std::memory_order_relaxed);
  }
}

bool DecisionRing::Push(const SoundDecision& decision) noexcept {
  uint32_t position = enqueue_.load(std::memory_order_relaxed);
  Cell* cell;
  for (;;) {
    cell = &cells_[position & mask_];
    uint32_t sequence = cell->sequence.load(std::memory_order_acquire);
    // The signed difference survives the counter's wrap: sequence 2 against position 0xFFFFFFFF
    // gives 3, not a full ring.
    int32_t difference = static_cast<int32_t>(sequence - position);
    if (difference == 0) {
      if (enqueue_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (difference < 0) {
      dropped_.fetch_add(1, std::memory_order_relaxed);  // full: the consumer is a lap behind
      return false;
    } else {
      position = enqueue_.load(std::memory_order_relaxed);
    }
  }
  cell->data = decision;
  // Release makes the copied data visible before the consumer can see the new sequence.
  cell->sequence.store(position + 1, std::memory_order_release);
  return true;
}

bool DecisionRing::Pop(SoundDecision& out) noexcept {
  Cell& cell = cells_[dequeue_ & mask_];
  uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
  if (static_cast<int32_t>(sequence - (dequeue_ + 1)) < 0) return false;
  out = cell.data;
  // Frees the cell for the next lap: with 4096 cells, position 5 leaves 4101.
  cell.sequence.store(dequeue_ + mask_ + 1, std::memory_order_release);
  ++dequeue_;
  return true;
}

}  // namespace tessaline
