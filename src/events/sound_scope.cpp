/*
 * Holds the parts of SoundScope that run only with a run-time option set: preparing the decision
 * record, switching to reloaded settings and banks, and giving the ticket back.
 */
#include "events/sound_scope.hpp"

#include <new>

namespace tessaline {

void SoundScope::Enter(uint32_t options, uint8_t event) noexcept {
  RuntimeLink* link = engine_.runtime;
  if (link == nullptr) return;
  if ((options & kOptionLogSounds) != 0) {
    decision_ = new (&storage_) SoundDecision;
    decision_->event = event;
  }
  if ((options & kOptionLiveReload) == 0) return;
  CallReads reads = link->Enter();
  ticket_ = reads.ticket;
  // Null leaves the engine's own in place, so settings and banks are switched independently.
  if (reads.settings != nullptr) settings_ = reads.settings;
  if (reads.banks != nullptr) {
    banks_ = &reads.banks->categoryBanks;
    damage_ = &reads.banks->damageBank;
  }
}

void SoundScope::Leave() noexcept {
  // Reached only with a ticket, which Enter takes from a non-null runtime.
  engine_.runtime->Leave(ticket_);
}

void SoundScope::CommitSlow(uint8_t outcome) const noexcept {
  decision_->outcome = outcome;
  decision_->tickMs = engine_.platform->TickMs();
  engine_.runtime->Commit(*decision_);
}

void PlayBankSound(HandlerState& engine, HostGame& host, SoundBank& bank, float baseVolume,
                   uint32_t character) {
  SoundScope scope(engine, kEventStep);
  scope.Play(host, bank, baseVolume, character);
}

}  // namespace tessaline
