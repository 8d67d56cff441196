#include "events/landing.hpp"

#include "audio/playback.hpp"
#include "audio/sound_bank.hpp"
#include "events/surface_memory.hpp"
#include "host/host_game.hpp"
#include "host/step_engine.hpp"

namespace tessaline {

float LandingLoudness(float hardFallSpeed, float fallSpeed) {
  float l = fallSpeed / (hardFallSpeed * 1.6f) + 0.45f;
  if (l > 1.0f) l = 1.0f;
  if (l < 0.45f) l = 0.45f;
  return l;
}

void PlayLanding(StepEngine& engine, HostGame& host, uint32_t character, float fallSpeed,
                 bool isPlayer) {
  uint32_t surface = RecallSurface(engine, host, character);
  const EngineSettings& s = engine.settings;
  float l = LandingLoudness(s.HardFallSpeed, fallSpeed);
  uint8_t category = engine.surfaceMap[surface & 0xFFu];
  if (category >= kCategoryCount) category = 0;
  float f = isPlayer ? 1.0f : s.Peds;
  float volume = l * s.Land * SoundCategoryTable[category].volumeFactor * f;
  SoundBank* bank = &engine.categoryBanks[category].land;
  if (bank->samples.empty()) bank = &engine.categoryBanks[0].land;
  PlayBankSound(engine, host, *bank, volume, character);
  if (fallSpeed >= s.HardFallSpeed)
    PlayBankSound(engine, host, engine.damageBank, f * s.Land, character);
}

bool HandleLandEvent(StepEngine& engine, HostGame& host, uint32_t entity) noexcept {
  try {
    if (entity == 0) return false;
    uint32_t owner = EntityOwner(host, entity);
    if (owner == 0) return false;
    if (!engine.audioReady.load()) return false;
    if (IsInWater(engine, host, owner, -1)) return false;
    // The player's landings are the monitor's, played with the measured fall speed.
    if (owner == PlayerCharacter(host)) return true;
    PlayLanding(engine, host, owner, kHostLandingFallSpeed, false);
    return true;
  } catch (...) {
    // Nothing may unwind into the host's routine; let the host play its own landing.
    return false;
  }
}

}  // namespace tessaline
