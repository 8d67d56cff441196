// What the two run-time keys add: the log (Log=1, 2) and the live reload (LiveReload=1).
// None of it exists while both keys are off: engine.runtime stays null and no thread starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/sound_path.hpp"
#include "platform/os.hpp"
#include "surfaces/settings.hpp"

namespace tessaline {

struct StepEngine;
struct SoundBank;

using BassSampleFreeFn = int32_t(TESSALINE_STDCALL*)(uint32_t sample);

// A bounded multi-producer, single-consumer ring of decisions (per-cell sequence numbers):
// Push never blocks and never allocates; on a full ring it drops the record and counts it.
class DecisionRing {
 public:
  // capacity: a power of two. firstPosition lets a test start the counters near their wrap.
  explicit DecisionRing(uint32_t capacity, uint32_t firstPosition = 0);
  bool Push(const SoundDecision& decision) noexcept;
  bool Pop(SoundDecision& out) noexcept;  // the one consumer only
  uint32_t TakeDropped() noexcept { return dropped_.exchange(0, std::memory_order_relaxed); }
  uint32_t capacity() const { return mask_ + 1; }

 private:
  struct alignas(64) Cell {
    std::atomic<uint32_t> sequence{0};
    SoundDecision data;
  };
  std::unique_ptr<Cell[]> cells_;
  uint32_t mask_;
  alignas(64) std::atomic<uint32_t> enqueue_;
  alignas(64) uint32_t dequeue_;
  std::atomic<uint32_t> dropped_{0};
};

// The log file, capped: text that would take it past the cap first moves it to path + ".1"
// (replacing the one before), and writing goes on in a fresh file. Every failure is silent.
class LogFile {
 public:
  LogFile(Platform& platform, std::string path, uint64_t cap);
  // A new run: the last run's log becomes path + ".1".
  void Begin();
  void Write(const std::string& text);
  const std::string& path() const { return path_; }

 private:
  Platform& platform_;
  std::string path_;
  uint64_t cap_;
  uint64_t size_ = 0;
};

constexpr uint64_t kLogFileCap = 4u << 20;
constexpr uint32_t kRingCapacity = 4096;
constexpr uint32_t kWatchPeriodMs = 500;
constexpr uint64_t kSampleFreeDelayMs = 2000;

struct RuntimeState {
  // ringCapacity: a power of two; only the benchmarks ask for another than the module's.
  RuntimeState(Platform& platform, uint32_t options, const std::string& moduleDirectory,
               uint32_t ringCapacity = kRingCapacity);

  uint32_t options;
  uint64_t startTick;
  DecisionRing ring;
  LogFile log;

  // Start-up facts and reload reports with their ticks, in order; written to the log by the
  // runtime thread.
  std::mutex factsLock;
  std::vector<std::pair<uint64_t, std::string>> facts;
  std::atomic<uint32_t> refusedChannels{0};
  // File names below sounds\ by id (id - 1); they only grow, so an id in a decision still
  // names its file after the bank it came from was reloaded away.
  std::mutex namesLock;
  std::vector<std::string> names;
  uint64_t lastChannelReport = 0;
  // The monitor's longest interval between passes since the last report (ms).
  std::atomic<uint64_t> lastMonitorPass{0};
  std::atomic<uint32_t> longestMonitorGap{0};
  uint32_t longestMonitorGapEver = 0;

  // Live reload: the current settings and banks (null: the engine's own from start-up) and
  // the readers in flight, counted by the parity of the generation they entered in.
  std::atomic<const EngineSettings*> liveSettings{nullptr};
  std::atomic<BankSet*> liveBanks{nullptr};
  std::atomic<uint32_t> generation{0};
  std::atomic<uint32_t> inflight[2] = {0, 0};
  std::atomic<BassSampleFreeFn> sampleFree{nullptr};  // bound by the worker when present
  std::atomic<bool> audioBound{false};
  struct Retired {
    BankSet* banks;  // null: the engine's own start-up banks
    uint64_t freeAt;
  };
  std::vector<Retired> retired;  // runtime thread only
  uint64_t nextWatch = 0;
  uint64_t iniStamp = 0, soundsStamp = 0;
  bool told = false;  // the missing BASS_SampleFree was reported
  std::atomic<uint32_t> settingsReloads{0}, soundReloads{0};
};

// Reads the two keys from moduleDirectory's Tessaline.ini; when either is set, makes
// engine.runtime and sets engine.options. Otherwise changes nothing at all.
void SetUpRuntime(StepEngine& engine, const std::string& moduleDirectory);
void DeleteRuntime(StepEngine& engine);

// Start-up facts (nothing when engine.runtime is null).
void NoteFact(StepEngine& engine, std::string text);
void NoteSettings(StepEngine& engine, const EngineSettings& settings, const bool* fromFile,
                  const char* heading);
void NoteSurfaceCounts(StepEngine& engine);
void NoteUnreadFile(StepEngine& engine, const std::string& path);
void NoteRefusedFile(StepEngine& engine, const std::string& name, int32_t errorCode);
void NoteRefusedChannel(StepEngine& engine) noexcept;
void NoteBankCounts(StepEngine& engine, const std::array<CategoryBanks, 13>& banks,
                    const SoundBank& damage, const char* heading);
// A hook as attach left it: installed (the expected bytes), chained (another patch's jump,
// kept) or refused, with the bytes found.
void NoteHook(StepEngine& engine, const char* name, uint32_t site, const uint8_t* found,
              const uint8_t* expected, size_t length, bool accepted);
void NoteMonitorPass(StepEngine& engine, uint64_t now) noexcept;
std::string NameBelowSounds(const StepEngine& engine, const std::string& path);
void NameTake(SoundDecision& decision, const SoundBank& bank, size_t index) noexcept;
// The id of a file name (1 up; 0 when it cannot be kept), and the name of an id ("?": none).
uint16_t InternName(StepEngine& engine, const std::string& name);
std::string NameOf(StepEngine& engine, uint16_t id);

// One round of the runtime thread: the log written, the files checked, reloads made, old
// samples freed when due. The thread runs it every 100 ms.
void RuntimePass(StepEngine& engine) noexcept;
// Starts the runtime thread when engine.runtime exists.
void StartRuntime(StepEngine& engine);

// A reload as the watcher makes it, callable directly (tests).
void ReloadSettings(StepEngine& engine);
bool ReloadSounds(StepEngine& engine);
// Frees retired samples whose delay is over (all of them when everything is true).
void FreeRetiredBanks(StepEngine& engine, bool everything);

// The text of one decision, as the log writes it.
std::string FormatDecision(const SoundDecision& decision, uint64_t startTick,
                           const std::string& file);

}  // namespace tessaline
