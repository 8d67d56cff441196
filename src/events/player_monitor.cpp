#include "events/player_monitor.hpp"

#include "audio/playback.hpp"
#include "audio/sound_bank.hpp"
#include "events/landing.hpp"
#include "events/surface_memory.hpp"
#include "host/host_game.hpp"
#include "host/step_engine.hpp"

namespace tessaline {

void PlayJump(StepEngine& engine, HostGame& host, uint32_t character) {
  uint32_t surface = RecallSurface(engine, host, character);
  uint8_t category = engine.surfaceMap[surface & 0xFFu];
  if (category >= kCategoryCount) category = 0;
  SoundBank* bank = &engine.categoryBanks[category].jump;
  if (bank->samples.empty()) bank = &engine.categoryBanks[0].jump;
  float volume = engine.settings.Jump * SoundCategoryTable[category].volumeFactor;
  PlayBankSound(engine, host, *bank, volume, character);
}

namespace {

void MonitorTick(StepEngine& engine, HostGame& host, PlayerMonitor& m) {
  uint32_t player = PlayerCharacter(host);
  // A pause changes nothing, so its time counts toward the flight and landing delays.
  if (player == 0 || AnySuspendFlag(host)) return;

  uint32_t flags = CharacterStateFlags(host, player);
  float v = host.ReadF32(player + kCharacterVelocity + 8) * 50.0f;
  bool airborne = (flags & (kStateBit100 | kStateBit200)) == kStateBit200;
  uint64_t now = engine.platform->TickMs();

  if (airborne) {
    ForgetSurface(engine, player);
    if (!m.wasAirborne) {
      m.airborneSince = now;
      m.landingAt = 0;
      m.peakFallSpeed = 0.0f;
      m.jumped = v > kJumpSpeed;
      if (m.jumped) PlayJump(engine, host, player);
    } else if (-v > m.peakFallSpeed) {
      m.peakFallSpeed = -v;
    }
  } else {
    if (m.wasAirborne && (flags & kStateBit100) == 0 &&
        (m.jumped || now - m.airborneSince > kLongFlightMs)) {
      m.landingAt = now;
    }
    if (m.landingAt != 0 && now - m.landingAt >= kLandingDelayMs) {
      m.landingAt = 0;
      // Only the surfaces decide here; a swimming animation does not silence the landing.
      if ((flags & kStateOnGround) != 0 &&
          !IsWaterSurface(engine, CharacterContactSurface(host, player)) &&
          !IsWaterSurface(engine, RecallSurface(engine, host, player))) {
        PlayLanding(engine, host, player, m.peakFallSpeed, true);
      }
    }
  }
  m.wasAirborne = airborne;
}

}  // namespace

void PlayerMonitorPass(StepEngine& engine, HostGame& host, PlayerMonitor& monitor) noexcept {
  try {
    engine.platform->SleepMs(kMonitorPeriodMs);
    MonitorTick(engine, host, monitor);
  } catch (...) {
    // The worker must not end by an exception: that would terminate the host process.
  }
}

void RunPlayerMonitor(StepEngine& engine, HostGame& host) {
  PlayerMonitor monitor;
  for (;;) PlayerMonitorPass(engine, host, monitor);
}

}  // namespace tessaline
