/*
 * Brings the engine up in two stages. InitializeEngine fills the settings and the surface map from
 * files; WorkerStartUp then loads the banks, waits for the player, binds the audio library and
 * creates the samples. The second stage can block for long, so it needs a thread that may wait.
 * Both record facts when engine.runtime exists, so that must be set before the first stage.
 */
#include "host/startup.hpp"

#include "audio/audio_library.hpp"
#include "audio/sound_bank.hpp"
#include "host/host_game.hpp"
#include "host/runtime.hpp"
#include "host/step_engine.hpp"
#include "platform/os.hpp"
#include "surfaces/settings.hpp"
#include "surfaces/surface_file.hpp"

namespace tessaline {

namespace {
constexpr uint32_t kPlayerPollMs = 50;
}  // namespace

std::string DirectoryOf(const std::string& fileName) {
  // Either slash counts and the last one is dropped: "C:\game\a.dll" gives "C:\game", a bare
  // "a.dll" an empty string.
  size_t separator = fileName.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : fileName.substr(0, separator);
}

std::string ModuleDirectory(void* module) {
  return DirectoryOf(ModuleFileName(module));
}

void InitializeEngine(StepEngine& engine, const std::string& moduleDirectory,
                      const std::string& hostDirectory) {
  engine.modDir = moduleDirectory;
  std::string ini = moduleDirectory + "\\Tessaline.ini";
  if (engine.runtime != nullptr) {
    bool fromFile[11] = {};
    ReadSettingsInto(*engine.platform, ini, engine.settings, fromFile);
    NoteSettings(engine, engine.settings, fromFile, "settings:");
  } else {
    ReadSettingsFile(engine, ini);
  }
  engine.surfaceMap.fill(0);
  ReadSurfaceFile(engine, hostDirectory + "\\data\\surfaud.dat");
  NoteSurfaceCounts(engine);
}

namespace {

// BASS_SampleFree is bound only for the live reload; without it sounds never reload.
void BindSampleFree(StepEngine& engine, const char* libraryName) {
  RuntimeState* state = engine.runtime;
  if (state == nullptr || (state->options & kOptionLiveReload) == 0) return;
  void* library = engine.platform->LoadSharedLibrary(libraryName);
  auto sampleFree =
      reinterpret_cast<BassSampleFreeFn>(engine.platform->FindSymbol(library, "BASS_SampleFree"));
  state->sampleFree.store(sampleFree);
  NoteFact(engine, sampleFree != nullptr
                       ? "BASS_SampleFree found: sounds reload while the game runs"
                       : "BASS_SampleFree not found: sounds do not reload, settings still do");
}

}  // namespace

// The wait for the player has no time limit. A failed bind returns before any sample is created.
bool WorkerStartUp(StepEngine& engine, HostGame& host, const char* libraryName) {
  LoadAllBanks(engine);
  while (PlayerCharacter(host) == 0) engine.platform->SleepMs(kPlayerPollMs);
  bool noted = engine.runtime != nullptr;
  if (noted) NoteFact(engine, "the player exists: binding the audio library");
  if (!BindAudioLibrary(engine, libraryName)) {
    if (noted) NoteFact(engine, "no sounds: the host keeps its own");
    return false;
  }
  BindSampleFree(engine, libraryName);
  bool ready = CreateAllSamples(engine);
  if (engine.runtime != nullptr) {
    NoteBankCounts(engine, engine.categoryBanks, engine.damageBank, "takes per bank:");
    NoteFact(engine, ready ? "sounds ready"
                           : "not ready: no concrete run_l take; the host keeps its own sounds");
    // Stored after BindSampleFree has set sampleFree, so a thread that reads true here also sees
    // that pointer.
    engine.runtime->audioBound.store(ready);
  }
  return ready;
}

}  // namespace tessaline
