// The state the handlers of the host's redirected routines act on: what start-up read and
// loaded, the audio library, and what the handlers keep between calls. The module has a
// single static instance (ModuleEngine, module/startup.hpp); tests build a fresh one for
// every case.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/audio_library.hpp"
#include "audio/playback.hpp"
#include "audio/sound_bank.hpp"
#include "audio/sound_decision.hpp"
#include "catalog/settings.hpp"
#include "catalog/sound_categories.hpp"
#include "catalog/surface_file.hpp"
#include "platform/os.hpp"

namespace tessaline {

class HostGame;
class TakeNames;

// What one handler call reads when a reload has replaced the engine's own (null: the
// engine's), and the ticket it gives back when it ends.
struct CallReads {
  const EngineSettings* settings = nullptr;
  BankSet* banks = nullptr;
  uint32_t ticket = kNoTicket;
  static constexpr uint32_t kNoTicket = ~0u;
};

// What the run-time keys add, as the handlers reach it: this call's settings and banks, and
// a place for its decision. The module's run-time state is the one (module/runtime_state.hpp);
// none exists while both keys are off.
struct RuntimeLink {
  explicit RuntimeLink(uint32_t optionBits) : options(optionBits) {}
  virtual ~RuntimeLink() = default;
  RuntimeLink(const RuntimeLink&) = delete;
  RuntimeLink& operator=(const RuntimeLink&) = delete;
  // What this call reads; it stays valid until Leave with the ticket. Never blocks.
  virtual CallReads Enter() noexcept = 0;
  virtual void Leave(uint32_t ticket) noexcept = 0;
  // Hands a finished decision to the log (at Log=2); never blocks, never allocates.
  virtual void Commit(const SoundDecision& decision) noexcept = 0;
  // A pass of the player monitor at now (ms), for the log's longest interval.
  virtual void MonitorPassed(uint64_t now) noexcept = 0;

  uint32_t options;  // kOption* bits
};

// A character's last ground surface and when it was stored (events/surface_memory.hpp).
struct SurfaceMemory {
  uint32_t surface = 0;    // last non-zero contact surface stored
  uint64_t touchedAt = 0;  // tick at which it was stored; 0: nothing stored
};

// Shared between the sprint routine and the footstep routine, which host threads may run at
// once: relaxed atomics, so that sharing them is defined behaviour.
struct SprintTracking {
  std::atomic<uint32_t> trackedSprint{0};    // association tracked at the last call, or 0
  std::atomic<float> lastSprintPhase{0.0f};  // its phase at the last call
  std::atomic<int32_t> sprintFoot{0};        // foot of the last sprint step
};

struct HandlerState {
  // Seeds random from the system's random source; never throws.
  HandlerState() noexcept;
  // A known seed and platform, for tests and tools.
  explicit HandlerState(uint32_t seed, Platform* platform = &SystemPlatform()) noexcept;
  HandlerState(const HandlerState&) = delete;
  HandlerState& operator=(const HandlerState&) = delete;
  ~HandlerState();

  std::string modDir;                                       // InitializeEngine, at attach
  EngineSettings settings;                                  // ReadSettingsFile, at attach
  AudioLibrary audio;                                       // BindAudioLibrary, on the worker
  std::array<CategoryBanks, kCategoryCount> categoryBanks;  // LoadAllBanks/CreateAllSamples
  SoundBank damageBank;                                     // LoadAllBanks/CreateAllSamples
  SurfaceMap surfaceMap{};                                  // ReadSurfaceFile, at attach
  std::atomic<bool> audioReady{false};                      // CreateAllSamples, once
  std::mutex playbackLock;                                  // held by PlayBankSound
  std::mt19937 random;                                      // seeded at construction
  // Touched by HandleStepEvent on host threads, which may run at once: relaxed atomics.
  std::atomic<int32_t> eventIdMin{2147483647};
  std::atomic<int32_t> eventIdMax{-2147483647 - 1};
  std::unordered_map<uint32_t, SurfaceMemory> surfaceMemories;  // under surfaceMemoryLock
  std::mutex surfaceMemoryLock;
  // Sprint-animation tracking, kept here so a fresh engine starts as the module does at load.
  SprintTracking sprint;
  // The operating system as the logic sees it; set by the constructor, swapped by tests.
  Platform* platform;
  // Log and LiveReload as bits (kOption*), set once at attach before any hook: 0 keeps every
  // handler from touching runtime. Loaded relaxed at the top of each handler.
  std::atomic<uint32_t> options{0};
  // Made only when options is not 0; owned by the engine. Set by AttachRuntime
  // (module/runtime_state.hpp).
  RuntimeLink* runtime = nullptr;
  // What the handlers' sounds go out through: the library, lock and generator above, and
  // the run-time state's count of refused channels once it exists (AttachRuntime). Built
  // once, so that no step has to build it.
  SoundOutput output{audio, playbackLock, random};
};

// The engine's operations over its own fields, by the names the module's parts have.
// Overwrites engine.settings from the INI file at path; silent about every failure.
void ReadSettingsFile(HandlerState& engine, const std::string& path);
// Reads the file at path into engine.surfaceMap; a missing file (or one over the cap) leaves
// the map as it is.
FileRead ReadSurfaceFile(HandlerState& engine, const std::string& path,
                         const SurfaceLineObserver& onLine = {});
// Every file of engine.modDir's sounds folder into the engine's banks; names: where the
// takes are named (null: not named). Returns what was taken and left.
BankLoad LoadAllBanks(HandlerState& engine, TakeNames* names = nullptr);
AudioBinding BindAudioLibrary(HandlerState& engine, const char* libraryName = "bass.dll");
// Every bank's samples, then audioReady: true when concrete has running steps to fall back
// on. refused as for CreateSamples.
bool CreateAllSamples(HandlerState& engine, std::vector<RefusedSoundFile>* refused = nullptr);

}  // namespace tessaline
