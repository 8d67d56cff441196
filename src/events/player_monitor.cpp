/*
 * Polls the player and turns changes of the airborne state into jump and landing sounds.
 * RunPlayerMonitor keeps one PlayerMonitor across its endless passes; each pass sleeps, opens a
 * fresh SoundScope and runs MonitorTick, which compares the current flags with those of the last
 * tick it did not skip. The peak fall speed gathered in flight is handed to PlayLanding.
 */
#include "events/player_monitor.hpp"

#include "audio/sound_bank.hpp"
#include "events/handler_state.hpp"
#include "events/landing.hpp"
#include "events/sound_scope.hpp"
#include "events/surface_memory.hpp"
#include "host/host_game.hpp"

namespace tessaline {

namespace {

void PlayJump(const SoundScope& scope, HostGame& host, uint32_t character) {
  HandlerState& engine = scope.engine();
  uint32_t surface = RecallSurface(engine, host, character);
  uint8_t category = engine.surfaceMap[surface & 0xFFu];
  if (category >= kCategoryCount) category = kFallbackGround;
  SoundBank* bank = &scope.BankFor(category, kJumpSlot);
  float volume = scope.settings().Jump * scope.settings().Grounds[category];
  if (SoundDecision* d = scope.decision()) {
    d->event = kEventJump;
    d->isPlayer = 1;
    d->surfaceUsed = surface & 0xFFu;
    d->category = category;
    d->slot = kJumpSlot;
  }
  scope.Play(host, *bank, volume, character);
}

void MonitorTick(const SoundScope& scope, HostGame& host, PlayerMonitor& m) {
  HandlerState& engine = scope.engine();
  uint32_t player = PlayerCharacter(host);
  // A pause changes nothing, so its time counts toward the flight and landing delays.
  if (player == 0 || AnySuspendFlag(host)) return;

  uint32_t flags = CharacterStateFlags(host, player);
  // Vertical speed, positive upward, scaled by 50 like GroundSpeed's horizontal one.
  float v = host.ReadF32(player + kCharacterVelocity + 8) * 50.0f;
  // With both bits set the player is not airborne, yet the touch-down test below arms no landing
  // either, since it needs kStateBit100 clear.
  bool airborne = (flags & (kStateBit100 | kStateBit200)) == kStateBit200;
  uint64_t now = engine.platform->TickMs();

  if (airborne) {
    ForgetSurface(engine, player);
    if (!m.wasAirborne) {
      m.airborneSince = now;
      // Drops a landing still waiting out its delay, so taking off again within 40 ms of
      // touch-down silences it.
      m.landingAt = 0;
      m.peakFallSpeed = 0.0f;
      m.jumped = v > kJumpSpeed;
      if (m.jumped) PlayJump(scope, host, player);
    } else if (-v > m.peakFallSpeed) {
      m.peakFallSpeed = -v;
    }
  } else {
    // Without a jump the flight must exceed 350 ms: one of exactly 350 arms nothing, one of 360
    // does.
    if (m.wasAirborne && (flags & kStateBit100) == 0 &&
        (m.jumped || now - m.airborneSince > kLongFlightMs)) {
      m.landingAt = now;
    }
    // Armed at tick 1000, the landing is due at the first unskipped tick from 1040 on. It is
    // cleared before the surface checks, so a landing they refuse is not tried again.
    if (m.landingAt != 0 && now - m.landingAt >= kLandingDelayMs) {
      m.landingAt = 0;
      // Only the surfaces decide here; a swimming animation does not silence the landing.
      if ((flags & kStateOnGround) != 0 &&
          !IsWaterSurface(engine, CharacterContactSurface(host, player)) &&
          !IsWaterSurface(engine, RecallSurface(engine, host, player))) {
        PlayLanding(scope, host, player, m.peakFallSpeed, true);
      }
    }
  }
  m.wasAirborne = airborne;
}

}  // namespace

void NoteMonitorPass(HandlerState& engine, uint64_t now) noexcept {
  if (RuntimeLink* link = engine.runtime) link->MonitorPassed(now);
}

void PlayerMonitorPass(HandlerState& engine, HostGame& host, PlayerMonitor& monitor) noexcept {
  try {
    engine.platform->SleepMs(kMonitorPeriodMs);
    if (engine.options.load(std::memory_order_relaxed) != 0) {
      NoteMonitorPass(engine, engine.platform->TickMs());
    }
    // Opened after the sleep, so a ticket is held only while the tick runs.
    SoundScope scope(engine, kEventStep);
    MonitorTick(scope, host, monitor);
  } catch (...) {
    // The worker must not end by an exception: that would terminate the host process.
  }
}

void RunPlayerMonitor(HandlerState& engine, HostGame& host) {
  PlayerMonitor monitor;
  for (;;) PlayerMonitorPass(engine, host, monitor);
}

}  // namespace tessaline
