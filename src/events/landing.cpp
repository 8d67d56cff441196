/*
 * Plays the ground's land sound for a character and, for a fast enough fall, the damage bank's
 * sound on top. HandleLandEvent answers the host's event, where false leaves the landing to the
 * host, and plays other characters' landings at one fixed fall speed. The player's reach
 * PlayLanding from the monitor instead.
 */
#include "events/landing.hpp"

#include "audio/sound_bank.hpp"
#include "events/handler_state.hpp"
#include "events/sound_scope.hpp"
#include "events/surface_memory.hpp"
#include "host/host_game.hpp"

namespace tessaline {

float LandingLoudness(float hardFallSpeed, float fallSpeed) {
  // With hardFallSpeed 10, a fall at 4 gives 4 / 16 + 0.45 = 0.70. The cap of 1 is reached at 8.8,
  // before the fall counts as hard.
  float l = fallSpeed / (hardFallSpeed * 1.6f) + 0.45f;
  if (l > 1.0f) l = 1.0f;
  if (l < 0.45f) l = 0.45f;
  return l;
}

void PlayLanding(const SoundScope& scope, HostGame& host, uint32_t character, float fallSpeed,
                 bool isPlayer) {
  HandlerState& engine = scope.engine();
  uint32_t surface = RecallSurface(engine, host, character);
  const EngineSettings& s = scope.settings();
  float l = LandingLoudness(s.HardFallSpeed, fallSpeed);
  uint8_t category = engine.surfaceMap[surface & 0xFFu];
  if (category >= kCategoryCount) category = kFallbackGround;
  float f = isPlayer ? 1.0f : s.Peds;
  float volume = l * s.Land * s.Grounds[category] * f;
  SoundBank* bank = &scope.BankFor(category, kLandSlot);
  if (SoundDecision* d = scope.decision()) {
    d->event = kEventLanding;
    d->isPlayer = isPlayer ? 1 : 0;
    d->surfaceUsed = surface & 0xFFu;
    d->category = category;
    d->slot = kLandSlot;
  }
  scope.Play(host, *bank, volume, character);
  if (fallSpeed >= s.HardFallSpeed) {
    // The first Play has already committed this record, so it is refilled for the second sound,
    // which gets a commit of its own.
    if (SoundDecision* d = scope.decision()) {
      d->event = kEventHardLanding;
      d->category = kDamageCategory;
    }
    // Neither the loudness factor nor the ground's volume enters here: with Land 0.8 and Peds 0.5,
    // another character's hard landing has base volume 0.4 on every ground.
    scope.Play(host, scope.Damage(), f * s.Land, character);
  }
}

void PlayLanding(HandlerState& engine, HostGame& host, uint32_t character, float fallSpeed,
                 bool isPlayer) {
  SoundScope scope(engine, kEventLanding);
  PlayLanding(scope, host, character, fallSpeed, isPlayer);
}

bool HandleLandEvent(HandlerState& engine, HostGame& host, uint32_t entity) noexcept {
  try {
    SoundScope scope(engine, kEventLanding);
    if (entity == 0) return false;
    uint32_t owner = EntityOwner(host, entity);
    if (owner == 0) return false;
    if (!engine.audioReady.load()) {
      scope.Commit(kOutcomeNotReady);
      return false;
    }
    if (IsInWater(engine, host, owner, -1)) {
      scope.Commit(kOutcomeInWater);
      return false;
    }
    // The player's landings are the monitor's, played with the measured fall speed.
    if (owner == PlayerCharacter(host)) return true;
    PlayLanding(scope, host, owner, kHostLandingFallSpeed, false);
    return true;
  } catch (...) {
    // Nothing may unwind into the host's routine; let the host play its own landing.
    return false;
  }
}

}  // namespace tessaline
