#include "events/player_monitor.hpp"

#include "audio/playback.hpp"
#include "audio/sound_bank.hpp"
#include "events/landing.hpp"
#include "events/surface_memory.hpp"
#include "host/host_game.hpp"
#include "host/runtime.hpp"
#include "host/sound_path.hpp"
#include "host/step_engine.hpp"

namespace tessaline {

namespace {

template <typename Path>
void PlayJumpOn(const Path& path, HostGame& host, uint32_t character) {
  StepEngine& engine = path.engine;
  uint32_t surface = RecallSurface(engine, host, character);
  uint8_t category = engine.surfaceMap[surface & 0xFFu];
  if (category >= kCategoryCount) category = 0;
  SoundBank* bank = &path.Banks(category).jump;
  if (bank->samples.empty()) bank = &path.Banks(0).jump;
  float volume = path.Settings().Jump * SoundCategoryTable[category].volumeFactor;
  if constexpr (Path::kTraced) {
    if (SoundDecision* d = path.decision) {
      d->event = kEventJump;
      d->isPlayer = 1;
      d->surfaceUsed = surface & 0xFFu;
      d->category = category;
      d->slot = kJumpSlot;
    }
  }
  PlayBankSoundOn(path, host, *bank, volume, character);
}

}  // namespace

void PlayJump(StepEngine& engine, HostGame& host, uint32_t character) {
  PlayJumpOn(PlainPath{engine}, host, character);
}

namespace {

template <typename Path>
void MonitorTick(const Path& path, HostGame& host, PlayerMonitor& m) {
  StepEngine& engine = path.engine;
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
      if (m.jumped) PlayJumpOn(path, host, player);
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
        PlayLandingOn(path, host, player, m.peakFallSpeed, true);
      }
    }
  }
  m.wasAirborne = airborne;
}

}  // namespace

void PlayerMonitorPass(StepEngine& engine, HostGame& host, PlayerMonitor& monitor) noexcept {
  try {
    engine.platform->SleepMs(kMonitorPeriodMs);
    uint32_t options = engine.options.load(std::memory_order_relaxed);
    if (options == 0) return MonitorTick(PlainPath{engine}, host, monitor);
    NoteMonitorPass(engine, engine.platform->TickMs());
    SoundDecision decision;
    TracedScope scope(engine, options, &decision);
    MonitorTick(scope.path(), host, monitor);
  } catch (...) {
    // The worker must not end by an exception: that would terminate the host process.
  }
}

void RunPlayerMonitor(StepEngine& engine, HostGame& host) {
  PlayerMonitor monitor;
  for (;;) PlayerMonitorPass(engine, host, monitor);
}

}  // namespace tessaline
