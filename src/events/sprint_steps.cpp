#include "events/sprint_steps.hpp"

#include <cmath>

#include "events/footsteps.hpp"
#include "events/handler_state.hpp"
#include "events/sound_scope.hpp"
#include "events/surface_memory.hpp"
#include "host/host_game.hpp"

namespace tessaline {

namespace {

constexpr float kSprintMarks[2] = {0.0f, 0.5f};

// The first sprint animation the player is blended into by more than half, or 0.
uint32_t SprintCandidate(HostGame& host, uint32_t player) {
  uint32_t clump = CharacterClump(host, player);
  uint32_t flags = CharacterStateFlags(host, player);
  if (clump == 0 || (flags & (kStateOnGround | kStateBit100 | kStateBit200)) != kStateOnGround) {
    return 0;
  }
  for (const char* name : kSprintAnimations) {
    uint32_t association = host.FindAnimation(clump, name);
    if (association != 0 && host.ReadF32(association + kAnimBlendAmount) > 0.5f) {
      return association;
    }
  }
  return 0;
}

void SprintTick(const SoundScope& scope, HostGame& host) {
  HandlerState& engine = scope.engine();
  SprintTracking& t = engine.sprint;
  uint32_t player = PlayerCharacter(host);
  if (player == 0 || !engine.audioReady.load()) {
    t.trackedSprint.store(0, std::memory_order_relaxed);
    return;
  }
  uint32_t candidate = SprintCandidate(host, player);
  if (candidate == 0) {
    t.trackedSprint.store(0, std::memory_order_relaxed);
    return;
  }
  uint32_t hierarchy = host.ReadU32(candidate + kAnimHierarchy);
  if (hierarchy == 0) return;
  float duration = host.ReadF32(hierarchy + kHierarchyDuration);
  // Written as "not above" so that a NaN duration is refused like 0.
  if (!(duration > 0.0f)) return;
  float ratio = host.ReadF32(candidate + kAnimCurrentTime) / duration;
  float c = static_cast<float>(std::fmod(static_cast<double>(ratio), 1.0));

  if (candidate == t.trackedSprint.load(std::memory_order_relaxed) &&
      !IsInWater(engine, host, player, -1)) {
    float p = t.lastSprintPhase.load(std::memory_order_relaxed);
    for (float mark : kSprintMarks) {
      if (!SprintMarkCrossed(p, c, mark)) continue;
      // One atomic flip per step, so steps made at once still alternate.
      int foot = t.sprintFoot.fetch_xor(1, std::memory_order_relaxed) ^ 1;
      // Never quieter than a run.
      float curve = StepVolumeFor(scope.settings(), GroundSpeed(host, player));
      float run = scope.settings().Run;
      float volume = run < curve ? curve : run;
      if (SoundDecision* d = scope.decision()) d->event = kEventSprintStep;
      PlayStep(scope, host, player, foot, -1, kSprint, volume);
    }
  }
  t.trackedSprint.store(candidate, std::memory_order_relaxed);
  t.lastSprintPhase.store(c, std::memory_order_relaxed);
}

}  // namespace

bool SprintMarkCrossed(float p, float c, float m) {
  if (c >= p) return p < m && m <= c;
  return m > p || m <= c;
}

void CheckSprintSteps(HandlerState& engine, HostGame& host) noexcept {
  try {
    SoundScope scope(engine, kEventStep);
    SprintTick(scope, host);
  } catch (...) {
    // Nothing may unwind into the host's routine; this call simply makes no step.
  }
}

}  // namespace tessaline
