#include "module/runtime_state.hpp"

#include <thread>

namespace tessaline {

RuntimeState::RuntimeState(Platform& platform, uint32_t optionBits,
                           const std::string& moduleDirectory, uint32_t ringCapacity)
    : RuntimeLink(optionBits),
      startTick(platform.TickMs()),
      ring(ringCapacity),
      log(platform, moduleDirectory + "\\Tessaline.log", kLogFileCap) {}

RuntimeState::~RuntimeState() {
  for (const Retired& entry : retired) delete entry.banks;
  delete liveSettings.load();
  delete liveBanks.load();
}

CallReads RuntimeState::Enter() noexcept {
  // Counted under a generation that was still current after the count: a reload that
  // retires what this call reads then waits for it (see WaitForReaders).
  CallReads reads;
  for (;;) {
    uint32_t g = generation.load();
    inflight[g & 1].fetch_add(1);
    if (generation.load() == g) {
      reads.ticket = g & 1;
      break;
    }
    inflight[g & 1].fetch_sub(1);
  }
  reads.settings = liveSettings.load();
  reads.banks = liveBanks.load();
  return reads;
}

void RuntimeState::Leave(uint32_t ticket) noexcept {
  inflight[ticket].fetch_sub(1, std::memory_order_release);
}

void RuntimeState::MonitorPassed(uint64_t now) noexcept {
  uint64_t last = lastMonitorPass.exchange(now, std::memory_order_relaxed);
  if (last == 0 || now < last) return;
  uint32_t gap = static_cast<uint32_t>(now - last);
  uint32_t longest = longestMonitorGap.load(std::memory_order_relaxed);
  while (gap > longest &&
         !longestMonitorGap.compare_exchange_weak(longest, gap, std::memory_order_relaxed)) {
  }
}

void WaitForReaders(RuntimeState& state, Platform& platform) {
  uint32_t g = state.generation.fetch_add(1);
  // Sequentially consistent, like the calls' count and re-check: with a weaker load the
  // swap could miss a call that counted itself just before the generation moved.
  for (uint32_t spins = 0; state.inflight[g & 1].load() != 0; ++spins) {
    if (spins % 64 == 63) {
      platform.SleepMs(1);
    } else {
      std::this_thread::yield();
    }
  }
}

}  // namespace tessaline
