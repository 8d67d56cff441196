// The program's own global allocation functions, for the tests and benchmarks that count
// allocations, measure what the heap holds, or make an allocation fail. Only the programs
// that link tessaline_counting_new have them.
#pragma once

#include <atomic>
#include <cstdint>

namespace tessaline::test {

// Allocations made on the calling thread so far, so that threads do not count each other's.
uint64_t ThreadAllocations() noexcept;
// Bytes allocated and not yet released, and the most there ever were, over all threads.
long long LiveHeapBytes() noexcept;
long long PeakHeapBytes() noexcept;
// The peak from now on: what the heap holds now.
void ResetPeakHeapBytes() noexcept;

// Failure on demand: the allocation failCountdown ahead throws (0: the next one; -1: none),
// and with failEvery all of them do; injectedFailures counts the failures made.
extern std::atomic<int> failCountdown;
extern std::atomic<bool> failEvery;
extern std::atomic<int> injectedFailures;

}  // namespace tessaline::test
