// The module's one central state record. The module has a single static instance
// (ModuleEngine); tests build a fresh one for every case.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>

#include "audio/audio_library.hpp"
#include "audio/sound_bank.hpp"
#include "events/sprint_steps.hpp"
#include "events/surface_memory.hpp"
#include "platform/os.hpp"
#include "surfaces/settings.hpp"
#include "surfaces/sound_categories.hpp"
#include "surfaces/surface_file.hpp"

namespace tessaline {

struct RuntimeState;

struct StepEngine {
  // Seeds random from the system's random source; never throws.
  StepEngine() noexcept;
  // A known seed and platform, for tests and tools.
  explicit StepEngine(uint32_t seed, Platform* platform = &SystemPlatform()) noexcept;
  StepEngine(const StepEngine&) = delete;
  StepEngine& operator=(const StepEngine&) = delete;
  ~StepEngine();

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
  // handler on its plain path. Loaded relaxed at the top of each handler.
  std::atomic<uint32_t> options{0};
  // The log's ring and facts and the reload state; made only when options is not 0.
  RuntimeState* runtime = nullptr;
};

// The module's own engine, constructed at load after BuiltInSurfaceNames.
StepEngine& ModuleEngine();

}  // namespace tessaline
