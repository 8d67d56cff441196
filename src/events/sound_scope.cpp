#include "events/sound_scope.hpp"

#include <new>
#include <thread>

namespace tessaline {

void SoundScope::Enter(uint32_t options, uint8_t event) noexcept {
  RuntimeLink* link = engine_.runtime;
  if (link == nullptr) return;
  if ((options & kOptionLogSounds) != 0) {
    decision_ = new (&storage_) SoundDecision;
    decision_->event = event;
  }
  if ((options & kOptionLiveReload) == 0) return;
  // Counted under a generation that was still current after the count: a reload that
  // retires what this scope reads then waits for it (see WaitForReaders).
  for (;;) {
    uint32_t g = link->generation.load();
    link->inflight[g & 1].fetch_add(1);
    if (link->generation.load() == g) {
      parity_ = g & 1;
      break;
    }
    link->inflight[g & 1].fetch_sub(1);
  }
  if (const EngineSettings* settings = link->liveSettings.load()) settings_ = settings;
  if (BankSet* banks = link->liveBanks.load()) {
    banks_ = &banks->categoryBanks;
    damage_ = &banks->damageBank;
  }
}

void SoundScope::Leave() noexcept {
  engine_.runtime->inflight[parity_].fetch_sub(1, std::memory_order_release);
}

void SoundScope::CommitSlow(uint8_t outcome) const noexcept {
  decision_->outcome = outcome;
  decision_->tickMs = engine_.platform->TickMs();
  engine_.runtime->Commit(*decision_);
}

void WaitForReaders(StepEngine& engine) {
  RuntimeLink& link = *engine.runtime;
  uint32_t g = link.generation.fetch_add(1);
  // Sequentially consistent, like the scopes' count and re-check: with a weaker load the
  // swap could miss a scope that counted itself just before the generation moved.
  for (uint32_t spins = 0; link.inflight[g & 1].load() != 0; ++spins) {
    if (spins % 64 == 63) {
      engine.platform->SleepMs(1);
    } else {
      std::this_thread::yield();
    }
  }
}

}  // namespace tessaline
