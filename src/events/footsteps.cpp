#include "events/footsteps.hpp"

#include <cmath>

#include "audio/playback.hpp"
#include "audio/sound_bank.hpp"
#include "events/surface_memory.hpp"
#include "host/host_game.hpp"
#include "host/sound_path.hpp"
#include "host/step_engine.hpp"

namespace tessaline {

namespace {

// Widens the shared event-id range. Host threads may step at once, so each bound moves by
// compare-exchange: a concurrent update can never replace a wider bound with a narrower one.
// On one thread this is exactly "if (id < min) min = id; if (id > max) max = id".
void WidenEventRange(StepEngine& engine, int32_t eventId) {
  int32_t low = engine.eventIdMin.load(std::memory_order_relaxed);
  while (eventId < low &&
         !engine.eventIdMin.compare_exchange_weak(low, eventId, std::memory_order_relaxed)) {
  }
  int32_t high = engine.eventIdMax.load(std::memory_order_relaxed);
  while (eventId > high &&
         !engine.eventIdMax.compare_exchange_weak(high, eventId, std::memory_order_relaxed)) {
  }
}

}  // namespace

float GroundSpeed(HostGame& host, uint32_t character) {
  float vx = host.ReadF32(character + kCharacterVelocity);
  float vy = host.ReadF32(character + kCharacterVelocity + 4);
  float squares = vx * vx + vy * vy;
  return 50.0f * static_cast<float>(std::sqrt(static_cast<double>(squares)));
}

float StepVolumeForSpeed(const StepEngine& engine, float speed) {
  return StepVolumeFor(engine.settings, speed);
}

float StepVolumeFor(const EngineSettings& s, float speed) {
  if (speed >= 7.5f) return s.Sprint;
  const float xs[4] = {0.0f, 1.4f, 4.5f, 7.5f};
  const float ys[4] = {s.Walk * 0.5f, s.Walk, s.Run, s.Sprint};
  for (int i = 1; i < 4; ++i) {
    if (xs[i] >= speed) {
      return ys[i - 1] + (speed - xs[i - 1]) / (xs[i] - xs[i - 1]) * (ys[i] - ys[i - 1]);
    }
  }
  // Only a NaN speed (a corrupt velocity) gets here: the quietest step.
  return ys[0];
}

Gait ClassifyGait(int32_t moveState, float speed) {
  if (moveState == kSprintMoveState || speed > kSprintSpeed) return kSprint;
  if (moveState >= kRunMoveState || speed > kRunSpeed) return kRun;
  return kWalk;
}

template <typename Path>
void PlayStepOn(const Path& path, HostGame& host, uint32_t character, int foot, int32_t surface,
                int gait, float volume) {
  StepEngine& engine = path.engine;
  uint32_t player = PlayerCharacter(host);
  uint32_t id = static_cast<uint32_t>(surface);
  if (id - 1u > 254u) id = RecallSurface(engine, host, character);
  uint8_t category = engine.surfaceMap[id & 0xFFu];
  // The map holds only table indices; an index past the table must still not reach the banks.
  if (category >= kCategoryCount) category = 0;
  float characterFactor = character == player ? 1.0f : path.Settings().Peds;
  float baseVolume = volume * SoundCategoryTable[category].volumeFactor * characterFactor;
  int slot = gait * 2 + foot;
  SoundBank* bank = &BankAt(path.Banks(category), slot);
  if (bank->samples.empty()) bank = &BankAt(path.Banks(0), slot);
  if constexpr (Path::kTraced) {
    if (SoundDecision* d = path.decision) {
      d->isPlayer = character == player ? 1 : 0;
      d->surfaceGiven = surface;
      d->surfaceUsed = id & 0xFFu;
      d->category = category;
      d->slot = static_cast<uint8_t>(slot);
    }
  }
  PlayBankSoundOn(path, host, *bank, baseVolume, character);
}

template void PlayStepOn(const PlainPath&, HostGame&, uint32_t, int, int32_t, int, float);
template void PlayStepOn(const TracedPath&, HostGame&, uint32_t, int, int32_t, int, float);

void PlayStep(StepEngine& engine, HostGame& host, uint32_t character, int foot, int32_t surface,
              int gait, float volume) {
  PlayStepOn(PlainPath{engine}, host, character, foot, surface, gait, volume);
}

namespace {

template <typename Path>
bool StepEventOn(const Path& path, HostGame& host, uint32_t entity, int32_t eventId,
                 int32_t surface) {
  StepEngine& engine = path.engine;
  if (entity == 0) return false;
  uint32_t owner = EntityOwner(host, entity);
  if (owner == 0) return false;
  if (!engine.audioReady.load()) {
    if constexpr (Path::kTraced) {
      if (path.decision != nullptr) path.decision->surfaceGiven = surface;
      CommitDecision(path, kOutcomeNotReady);
    }
    return false;
  }
  if (IsInWater(engine, host, owner, surface)) {
    if constexpr (Path::kTraced) {
      if (SoundDecision* d = path.decision) {
        d->surfaceGiven = surface;
        d->isPlayer = owner == PlayerCharacter(host) ? 1 : 0;
      }
      CommitDecision(path, kOutcomeInWater);
    }
    return false;
  }
  // While a sprint animation is tracked, the player's steps come from it alone.
  if (engine.sprint.trackedSprint.load(std::memory_order_relaxed) != 0 &&
      owner == PlayerCharacter(host)) {
    return true;
  }
  if ((CharacterStateFlags(host, owner) & kStateBit200) != 0) return true;

  float speed = GroundSpeed(host, owner);
  float volume = StepVolumeFor(path.Settings(), speed);
  Gait gait = ClassifyGait(CharacterMoveState(host, owner), speed);

  WidenEventRange(engine, eventId);
  int32_t low = engine.eventIdMin.load(std::memory_order_relaxed);
  int32_t high = engine.eventIdMax.load(std::memory_order_relaxed);
  int foot = (eventId == high && low != high) ? 1 : 0;

  PlayStepOn(path, host, owner, foot, surface, gait, volume);
  return true;
}

// Out of line, so the plain path's frame holds nothing of it.
[[gnu::noinline]] bool TracedStepEvent(StepEngine& engine, HostGame& host, uint32_t entity,
                                       int32_t eventId, int32_t surface, uint32_t options) {
  SoundDecision decision;
  decision.event = kEventStep;
  TracedScope scope(engine, options, &decision);
  return StepEventOn(scope.path(), host, entity, eventId, surface);
}

}  // namespace

bool HandleStepEvent(StepEngine& engine, HostGame& host, uint32_t entity, int32_t eventId,
                     int32_t surface) noexcept {
  try {
    uint32_t options = engine.options.load(std::memory_order_relaxed);
    if (options == 0) return StepEventOn(PlainPath{engine}, host, entity, eventId, surface);
    return TracedStepEvent(engine, host, entity, eventId, surface, options);
  } catch (...) {
    // Nothing may unwind into the host's routine; let the host play its own step.
    return false;
  }
}

}  // namespace tessaline
