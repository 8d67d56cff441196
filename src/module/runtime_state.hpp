// What the two run-time keys add: the log (Log=1, 2) and the live reload (LiveReload=1), as
// one record. None of it exists while both keys are off: engine.runtime stays null.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_bank.hpp"
#include "audio/take_names.hpp"
#include "catalog/settings.hpp"
#include "events/handler_state.hpp"
#include "module/decision_ring.hpp"
#include "module/log_file.hpp"
#include "platform/os.hpp"

namespace tessaline {

using BassSampleFreeFn = int32_t(TESSALINE_STDCALL*)(uint32_t sample);

struct RuntimeState final : RuntimeLink {
  // ringCapacity: a power of two; only the benchmarks ask for another than the module's.
  RuntimeState(Platform& platform, uint32_t options, const std::string& moduleDirectory,
               uint32_t ringCapacity = kRingCapacity);
  // Memory only: at the process's end the audio library may already be gone, and its
  // samples go with the process anyway.
  ~RuntimeState() override;
  CallReads Enter() noexcept override;
  void Leave(uint32_t ticket) noexcept override;
  void Commit(const SoundDecision& decision) noexcept override { ring.Push(decision); }
  void MonitorPassed(uint64_t now) noexcept override;

  uint64_t startTick;
  DecisionRing ring;
  LogFile log;

  // Live reload: the current settings and banks (null: the engine's own from start-up) and
  // the calls reading them, counted by the parity of the generation they entered in.
  std::atomic<const EngineSettings*> liveSettings{nullptr};
  std::atomic<BankSet*> liveBanks{nullptr};
  std::atomic<uint32_t> generation{0};
  std::atomic<uint32_t> inflight[2] = {0, 0};
  std::atomic<uint32_t> refusedChannels{0};
  // The monitor's longest interval between passes since the last report (ms).
  std::atomic<uint64_t> lastMonitorPass{0};
  std::atomic<uint32_t> longestMonitorGap{0};

  // Start-up facts and reload reports with their ticks, in order; written to the log by the
  // runtime thread.
  std::mutex factsLock;
  std::vector<std::pair<uint64_t, std::string>> facts;
  // File names below sounds\ by id, for the decisions that name their take.
  TakeNames names;
  uint64_t lastChannelReport = 0;
  uint32_t longestMonitorGapEver = 0;

  std::atomic<BassSampleFreeFn> sampleFree{nullptr};  // bound by the worker when present
  std::atomic<bool> audioBound{false};
  struct Retired {
    BankSet* banks;  // null: the engine's own start-up banks
    uint64_t freeAt;
  };
  std::vector<Retired> retired;  // runtime thread only
  uint64_t nextWatch = 0;
  uint64_t iniStamp = 0, soundsStamp = 0;
  // A changed Tessaline.ini waits until a second look finds it at the same stamp (iniSeen),
  // kIniSettleMs after the first: an editor's save may truncate it first.
  uint64_t iniSeen = 0, iniLookAt = 0;
  bool iniPending = false;
  bool told = false;  // the missing BASS_SampleFree was reported
  std::atomic<uint32_t> settingsReloads{0}, soundReloads{0};
};

// After liveSettings or liveBanks was swapped: once this returns, no call still reads what
// was swapped out. platform: where it sleeps while it waits.
void WaitForReaders(RuntimeState& state, Platform& platform);

// The module's run-time state of the engine; null while both keys are off.
inline RuntimeState* RuntimeOf(const HandlerState& engine) {
  return static_cast<RuntimeState*>(engine.runtime);
}

// Gives the engine its run-time state (null: none), and its sounds the state's count of
// refused channels. Only before any hook runs, or after the last has ended.
inline void AttachRuntime(HandlerState& engine, RuntimeState* state) {
  engine.runtime = state;
  engine.output.refusedChannels = state != nullptr ? &state->refusedChannels : nullptr;
}

}  // namespace tessaline
