// Live reload: Tessaline.ini and the sounds folder watched, read again, and swapped in.
#pragma once

#include <cstdint>

namespace tessaline {

struct HandlerState;

constexpr uint32_t kWatchPeriodMs = 500;
constexpr uint32_t kIniSettleMs = 100;
constexpr uint64_t kSampleFreeDelayMs = 2000;

// A reload as the watcher makes it, callable directly (tests). The settings are applied only
// when Tessaline.ini did not change while it was read (and, when stamp is not 0, is still at
// the stamp the watcher saw); false when the read was thrown away.
bool ReloadSettings(HandlerState& engine, uint64_t stamp = 0);
bool ReloadSounds(HandlerState& engine);
// Frees retired samples whose delay is over (all of them when everything is true).
void FreeRetiredBanks(HandlerState& engine, bool everything);
// One look at the files, at most every kWatchPeriodMs: reloads what changed.
void WatchFiles(HandlerState& engine, uint64_t now);

}  // namespace tessaline
