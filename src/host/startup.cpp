#include "host/startup.hpp"

#include "audio/audio_library.hpp"
#include "audio/sound_bank.hpp"
#include "host/host_game.hpp"
#include "host/step_engine.hpp"
#include "platform/os.hpp"
#include "surfaces/settings.hpp"
#include "surfaces/surface_file.hpp"

namespace tessaline {

namespace {
constexpr uint32_t kPlayerPollMs = 50;
}  // namespace

std::string DirectoryOf(const std::string& fileName) {
  size_t separator = fileName.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : fileName.substr(0, separator);
}

std::string ModuleDirectory(void* module) {
  return DirectoryOf(ModuleFileName(module));
}

void InitializeEngine(StepEngine& engine, const std::string& moduleDirectory,
                      const std::string& hostDirectory) {
  engine.modDir = moduleDirectory;
  ReadSettingsFile(engine, moduleDirectory + "\\Tessaline.ini");
  engine.surfaceMap.fill(0);
  ReadSurfaceFile(engine, hostDirectory + "\\data\\surfaud.dat");
}

bool WorkerStartUp(StepEngine& engine, HostGame& host, const char* libraryName) {
  LoadAllBanks(engine);
  while (PlayerCharacter(host) == 0) engine.platform->SleepMs(kPlayerPollMs);
  if (!BindAudioLibrary(engine, libraryName)) return false;
  return CreateAllSamples(engine);
}

}  // namespace tessaline
