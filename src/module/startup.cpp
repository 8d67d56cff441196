/*
 * Takes an engine from empty to ready for sound in two stages. InitializeEngine comes first and
 * sets the mod directory, the settings and the surface map; WorkerStartUp then reads the sounds
 * from that directory, waits for the player, binds the library and publishes readiness.
 * engine.runtime, when attached beforehand, adds detail for the log and the live reload to both
 * stages.
 */
#include "module/startup.hpp"

#include "audio/audio_library.hpp"
#include "audio/sound_bank.hpp"
#include "catalog/builtin_surfaces.hpp"
#include "catalog/settings.hpp"
#include "catalog/surface_file.hpp"
#include "events/handler_state.hpp"
#include "host/host_game.hpp"
#include "module/facts.hpp"
#include "module/runtime_state.hpp"
#include "module/sound_load.hpp"
#include "platform/os.hpp"

namespace tessaline {

namespace {
constexpr uint32_t kPlayerPollMs = 50;
}  // namespace

HandlerState& ModuleEngine() {
  // The built-in names must exist before the engine, and be destroyed after it.
  (void)&BuiltInSurfaceNames;
  static HandlerState engine;
  return engine;
}

std::string DirectoryOf(const std::string& fileName) {
  size_t separator = fileName.find_last_of("\\/");
  // "C:\Game\mods\a.dll" gives "C:\Game\mods", without the closing separator, so callers add their
  // own.
  return separator == std::string::npos ? std::string() : fileName.substr(0, separator);
}

std::string ModuleDirectory(void* module) {
  return DirectoryOf(ModuleFileName(module));
}

void InitializeEngine(HandlerState& engine, const std::string& moduleDirectory,
                      const std::string& hostDirectory) {
  engine.modDir = moduleDirectory;
  std::string ini = moduleDirectory + "\\Tessaline.ini";
  if (engine.runtime != nullptr) {
    SettingsFromFile fromFile{};
    GroundsFromFile grounds{};
    ReadSettingsInto(*engine.platform, ini, engine.settings, &fromFile, &grounds);
    NoteSettings(engine, engine.settings, fromFile, grounds, "settings:");
  } else {
    ReadSettingsFile(engine, ini);
  }
  // Cleared before the read, so a refused file leaves zeros and no entries of an earlier map.
  engine.surfaceMap.fill(0);
  std::string surfaces = hostDirectory + "\\data\\surfaud.dat";
  if (ReadSurfaceFile(engine, surfaces) == FileRead::tooLarge && engine.runtime != nullptr) {
    uint64_t size = 0;
    // Asked only for the message; size stays 0 if the file can no longer be asked.
    engine.platform->FileStampOf(surfaces, &size, nullptr);
    NoteFact(engine, "data\\surfaud.dat not read (" + std::to_string(size) + " bytes: over the " +
                         std::to_string(kMaxSurfaceFileBytes >> 20) +
                         " MiB it may have): every surface sounds as concrete");
  }
  NoteSurfaceCounts(engine);
}

namespace {

// BASS_SampleFree is bound only for the live reload; without it sounds never reload.
void BindSampleFree(HandlerState& engine, const char* libraryName) {
  RuntimeState* state = RuntimeOf(engine);
  if (state == nullptr || (state->options & kOptionLiveReload) == 0) return;
  void* library = engine.platform->LoadSharedLibrary(libraryName);
  auto sampleFree =
      reinterpret_cast<BassSampleFreeFn>(engine.platform->FindSymbol(library, "BASS_SampleFree"));
  // A null is stored too, and stands for sounds that do not reload.
  state->sampleFree.store(sampleFree);
  NoteFact(engine, sampleFree != nullptr
                       ? "BASS_SampleFree found: sounds reload while the game runs"
                       : "BASS_SampleFree not found: sounds do not reload, settings still do");
}

}  // namespace

bool WorkerStartUp(HandlerState& engine, HostGame& host, const char* libraryName) {
  // LoadBankSet calls this lambda on the same thread once the files are read, so the worker stays
  // here until a player exists.
  BankSetLoad load =
      LoadBankSet(engine, engine.categoryBanks, engine.damageBank, [&]() -> const AudioLibrary* {
        while (PlayerCharacter(host) == 0) engine.platform->SleepMs(kPlayerPollMs);
        NoteFact(engine, "the player exists: binding the audio library");
        AudioBinding binding = BindAudioLibrary(engine, libraryName);
        NoteBinding(engine, libraryName, binding);
        if (!binding.usable()) {
          NoteFact(engine, "no sounds: the host keeps its own");
          return nullptr;
        }
        BindSampleFree(engine, libraryName);
        return &engine.audio;
      });
  // Without a library audioReady is left as it was.
  if (!load.sampled) return false;
  // Stored after the banks are filled and sampled, so a thread that reads true finds them
  // complete.
  engine.audioReady.store(load.ready, std::memory_order_seq_cst);
  if (RuntimeState* state = RuntimeOf(engine)) {
    NoteBankCounts(engine, engine.categoryBanks, engine.damageBank, "takes per bank:");
    NoteFact(engine, load.ready
                         ? "sounds ready"
                         : "not ready: no concrete run_l take; the host keeps its own sounds");
    // Holds readiness, not the binding alone: a bound library without a concrete run_l take leaves
    // it false.
    state->audioBound.store(load.ready);
  }
  return load.ready;
}

}  // namespace tessaline
