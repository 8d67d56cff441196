// What the two run-time keys add: the log (Log=1, 2) and the live reload (LiveReload=1).
// None of it exists while both keys are off: engine.runtime stays null and no thread starts.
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
#include "events/step_engine.hpp"
#include "module/decision_ring.hpp"
#include "module/facts.hpp"
#include "module/log_file.hpp"
#include "module/reload.hpp"
#include "platform/os.hpp"

namespace tessaline {

using BassSampleFreeFn = int32_t(TESSALINE_STDCALL*)(uint32_t sample);

constexpr uint32_t kWatchPeriodMs = 500;
constexpr uint32_t kIniSettleMs = 100;
constexpr uint64_t kSampleFreeDelayMs = 2000;

struct RuntimeState final : RuntimeLink {
  // ringCapacity: a power of two; only the benchmarks ask for another than the module's.
  RuntimeState(Platform& platform, uint32_t options, const std::string& moduleDirectory,
               uint32_t ringCapacity = kRingCapacity);
  // Memory only: at the process's end the audio library may already be gone, and its
  // samples go with the process anyway.
  ~RuntimeState() override;
  void Commit(const SoundDecision& decision) noexcept override { ring.Push(decision); }

  uint64_t startTick;
  DecisionRing ring;
  LogFile log;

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

// The module's run-time state of the engine; null while both keys are off.
inline RuntimeState* RuntimeOf(const StepEngine& engine) {
  return static_cast<RuntimeState*>(engine.runtime);
}

// Reads the two keys from moduleDirectory's Tessaline.ini; when either is set, makes
// engine.runtime and sets engine.options. Otherwise changes nothing at all.
void SetUpRuntime(StepEngine& engine, const std::string& moduleDirectory);
void DeleteRuntime(StepEngine& engine);

// One round of the runtime thread: the log written, the files checked, reloads made, old
// samples freed when due. The thread runs it every 100 ms.
void RuntimePass(StepEngine& engine) noexcept;
// Starts the runtime thread when engine.runtime exists.
void StartRuntime(StepEngine& engine);

}  // namespace tessaline
