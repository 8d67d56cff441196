#include "events/landing.hpp"

#include "audio/playback.hpp"
#include "audio/sound_bank.hpp"
#include "events/surface_memory.hpp"
#include "host/host_game.hpp"
#include "host/sound_path.hpp"
#include "host/step_engine.hpp"

namespace tessaline {

float LandingLoudness(float hardFallSpeed, float fallSpeed) {
  float l = fallSpeed / (hardFallSpeed * 1.6f) + 0.45f;
  if (l > 1.0f) l = 1.0f;
  if (l < 0.45f) l = 0.45f;
  return l;
}

template <typename Path>
void PlayLandingOn(const Path& path, HostGame& host, uint32_t character, float fallSpeed,
                   bool isPlayer) {
  StepEngine& engine = path.engine;
  uint32_t surface = RecallSurface(engine, host, character);
  const EngineSettings& s = path.Settings();
  float l = LandingLoudness(s.HardFallSpeed, fallSpeed);
  uint8_t category = engine.surfaceMap[surface & 0xFFu];
  if (category >= kCategoryCount) category = 0;
  float f = isPlayer ? 1.0f : s.Peds;
  float volume = l * s.Land * SoundCategoryTable[category].volumeFactor * f;
  SoundBank* bank = &path.Banks(category).land;
  if (bank->samples.empty()) bank = &path.Banks(0).land;
  if constexpr (Path::kTraced) {
    if (SoundDecision* d = path.decision) {
      d->event = kEventLanding;
      d->isPlayer = isPlayer ? 1 : 0;
      d->surfaceUsed = surface & 0xFFu;
      d->category = category;
      d->slot = kLandSlot;
    }
  }
  PlayBankSoundOn(path, host, *bank, volume, character);
  if (fallSpeed >= s.HardFallSpeed) {
    if constexpr (Path::kTraced) {
      if (SoundDecision* d = path.decision) {
        d->event = kEventHardLanding;
        d->category = kDamageCategory;
      }
    }
    PlayBankSoundOn(path, host, path.Damage(), f * s.Land, character);
  }
}

template void PlayLandingOn(const PlainPath&, HostGame&, uint32_t, float, bool);
template void PlayLandingOn(const TracedPath&, HostGame&, uint32_t, float, bool);

void PlayLanding(StepEngine& engine, HostGame& host, uint32_t character, float fallSpeed,
                 bool isPlayer) {
  PlayLandingOn(PlainPath{engine}, host, character, fallSpeed, isPlayer);
}

namespace {

template <typename Path>
bool LandEventOn(const Path& path, HostGame& host, uint32_t entity) {
  StepEngine& engine = path.engine;
  if (entity == 0) return false;
  uint32_t owner = EntityOwner(host, entity);
  if (owner == 0) return false;
  if (!engine.audioReady.load()) {
    if constexpr (Path::kTraced) CommitDecision(path, kOutcomeNotReady);
    return false;
  }
  if (IsInWater(engine, host, owner, -1)) {
    if constexpr (Path::kTraced) CommitDecision(path, kOutcomeInWater);
    return false;
  }
  // The player's landings are the monitor's, played with the measured fall speed.
  if (owner == PlayerCharacter(host)) return true;
  PlayLandingOn(path, host, owner, kHostLandingFallSpeed, false);
  return true;
}

// Out of line, so the plain path's frame holds nothing of it.
[[gnu::noinline]] bool TracedLandEvent(StepEngine& engine, HostGame& host, uint32_t entity,
                                       uint32_t options) {
  SoundDecision decision;
  decision.event = kEventLanding;
  TracedScope scope(engine, options, &decision);
  return LandEventOn(scope.path(), host, entity);
}

}  // namespace

bool HandleLandEvent(StepEngine& engine, HostGame& host, uint32_t entity) noexcept {
  try {
    uint32_t options = engine.options.load(std::memory_order_relaxed);
    if (options == 0) return LandEventOn(PlainPath{engine}, host, entity);
    return TracedLandEvent(engine, host, entity, options);
  } catch (...) {
    // Nothing may unwind into the host's routine; let the host play its own landing.
    return false;
  }
}

}  // namespace tessaline
