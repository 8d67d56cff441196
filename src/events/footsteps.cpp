#include "events/footsteps.hpp"

#include <cmath>

#include "audio/sound_bank.hpp"
#include "events/handler_state.hpp"
#include "events/sound_scope.hpp"
#include "events/surface_memory.hpp"
#include "host/host_game.hpp"

namespace tessaline {

namespace {

// Widens the shared event-id range. Host threads may step at once, so each bound moves by
// compare-exchange: a concurrent update can never replace a wider bound with a narrower one.
// On one thread this is exactly "if (id < min) min = id; if (id > max) max = id".
void WidenEventRange(HandlerState& engine, int32_t eventId) {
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

namespace {

// PlayStep's body, inlined into the host's step event, which makes most steps.
[[gnu::always_inline]] inline void PlayStepHere(const SoundScope& scope, HostGame& host,
                                                uint32_t character, int foot, int32_t surface,
                                                int gait, float volume) {
  HandlerState& engine = scope.engine();
  uint32_t player = PlayerCharacter(host);
  uint32_t id = static_cast<uint32_t>(surface);
  if (id - 1u > 254u) id = RecallSurface(engine, host, character);
  uint8_t category = engine.surfaceMap[id & 0xFFu];
  // The map holds only table indices; an index past the table must still not reach the banks.
  if (category >= kCategoryCount) category = kFallbackGround;
  float characterFactor = character == player ? 1.0f : scope.settings().Peds;
  float baseVolume = volume * scope.settings().Grounds[category] * characterFactor;
  int slot = gait * 2 + foot;
  SoundBank* bank = &scope.BankFor(category, slot);
  if (SoundDecision* d = scope.decision()) {
    d->isPlayer = character == player ? 1 : 0;
    d->surfaceGiven = surface;
    d->surfaceUsed = id & 0xFFu;
    d->category = category;
    d->slot = static_cast<uint8_t>(slot);
  }
  scope.Play(host, *bank, baseVolume, character);
}

}  // namespace

void PlayStep(const SoundScope& scope, HostGame& host, uint32_t character, int foot,
              int32_t surface, int gait, float volume) {
  PlayStepHere(scope, host, character, foot, surface, gait, volume);
}

bool HandleStepEvent(HandlerState& engine, HostGame& host, uint32_t entity, int32_t eventId,
                     int32_t surface) noexcept {
  try {
    SoundScope scope(engine, kEventStep);
    if (entity == 0) return false;
    uint32_t owner = EntityOwner(host, entity);
    if (owner == 0) return false;
    if (!engine.audioReady.load()) {
      if (SoundDecision* d = scope.decision()) d->surfaceGiven = surface;
      scope.Commit(kOutcomeNotReady);
      return false;
    }
    if (IsInWater(engine, host, owner, surface)) {
      if (SoundDecision* d = scope.decision()) {
        d->surfaceGiven = surface;
        d->isPlayer = owner == PlayerCharacter(host) ? 1 : 0;
      }
      scope.Commit(kOutcomeInWater);
      return false;
    }
    // While a sprint animation is tracked, the player's steps come from it alone.
    if (engine.sprint.trackedSprint.load(std::memory_order_relaxed) != 0 &&
        owner == PlayerCharacter(host)) {
      return true;
    }
    if ((CharacterStateFlags(host, owner) & kStateBit200) != 0) return true;

    float speed = GroundSpeed(host, owner);
    float volume = StepVolumeFor(scope.settings(), speed);
    Gait gait = ClassifyGait(CharacterMoveState(host, owner), speed);

    WidenEventRange(engine, eventId);
    int32_t low = engine.eventIdMin.load(std::memory_order_relaxed);
    int32_t high = engine.eventIdMax.load(std::memory_order_relaxed);
    int foot = (eventId == high && low != high) ? 1 : 0;

    PlayStepHere(scope, host, owner, foot, surface, gait, volume);
    return true;
  } catch (...) {
    // Nothing may unwind into the host's routine; let the host play its own step.
    return false;
  }
}

}  // namespace tessaline
