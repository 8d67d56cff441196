// What one handler call plays from: the settings and banks current when it began (the
// reloaded ones with LiveReload, kept alive until it ends), and the decision record the log
// is given, null below Log=2. With both keys off it is the engine's own fields and nothing
// more.
#pragma once

#include <array>
#include <cstdint>

#include "audio/playback.hpp"
#include "audio/sound_bank.hpp"
#include "audio/sound_decision.hpp"
#include "catalog/settings.hpp"
#include "events/handler_state.hpp"

namespace tessaline {

class HostGame;

class SoundScope {
 public:
  SoundScope(HandlerState& engine, uint8_t event) noexcept
      : engine_(engine),
        settings_(&engine.settings),
        banks_(&engine.categoryBanks),
        damage_(&engine.damageBank) {
    uint32_t options = engine.options.load(std::memory_order_relaxed);
    if (options != 0) [[unlikely]]
      Enter(options, event);
  }
  ~SoundScope() {
    if (ticket_ != CallReads::kNoTicket) [[unlikely]]
      Leave();
  }
  SoundScope(const SoundScope&) = delete;
  SoundScope& operator=(const SoundScope&) = delete;

  HandlerState& engine() const { return engine_; }
  const EngineSettings& settings() const { return *settings_; }
  CategoryBanks& Banks(uint8_t category) const { return (*banks_)[category]; }
  SoundBank& Damage() const { return *damage_; }
  // The bank a sound of slot plays on category: its own, or the fallback ground's when its
  // own holds no take.
  SoundBank& BankFor(uint8_t category, int slot) const {
    SoundBank& own = BankAt(Banks(category), slot);
    return own.takes.empty() ? BankAt(Banks(kFallbackGround), slot) : own;
  }
  // Null below Log=2: there is nothing to fill in.
  SoundDecision* decision() const { return decision_; }

  // Hands the decision with its outcome to the log; nothing below Log=2.
  void Commit(uint8_t outcome) const noexcept {
    if (decision_ != nullptr) [[unlikely]]
      CommitSlow(outcome);
  }
  // PlayBankSound over this scope's settings, its outcome committed. Inline: it is on every
  // played step, and with both keys off it must cost no more than the call it wraps.
  void Play(HostGame& host, SoundBank& bank, float baseVolume, uint32_t character) const {
    Commit(PlayBankSound(engine_.output, *settings_, host, bank, baseVolume, character, decision_));
  }

 private:
  [[gnu::noinline]] void Enter(uint32_t options, uint8_t event) noexcept;
  [[gnu::noinline]] void Leave() noexcept;
  [[gnu::noinline]] void CommitSlow(uint8_t outcome) const noexcept;

  HandlerState& engine_;
  const EngineSettings* settings_;
  std::array<CategoryBanks, kCategoryCount>* banks_;
  SoundBank* damage_;
  SoundDecision* decision_ = nullptr;
  uint32_t ticket_ = CallReads::kNoTicket;  // given by the run-time state's Enter
  // Left unconstructed unless the log asks for sounds, so the plain path pays nothing for it.
  union {
    SoundDecision storage_;
  };
};

// One sound of bank through a scope of its own, as a handler plays it (tests, tools,
// benchmarks): with both keys off, over the engine's own settings and nothing recorded.
void PlayBankSound(HandlerState& engine, HostGame& host, SoundBank& bank, float baseVolume,
                   uint32_t character);

}  // namespace tessaline
