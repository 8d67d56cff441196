#include "audio/audio_library.hpp"

#include <string>

#include "host/runtime.hpp"
#include "host/step_engine.hpp"

namespace tessaline {

namespace {

template <typename Fn>
Fn Resolve(Platform& platform, void* library, const char* name) {
  return reinterpret_cast<Fn>(platform.FindSymbol(library, name));
}

}  // namespace

bool BindAudioLibrary(StepEngine& engine, const char* libraryName) {
  Platform& platform = *engine.platform;
  void* library = platform.LoadSharedLibrary(libraryName);
  if (library == nullptr) {
    if (engine.runtime != nullptr) {
      NoteFact(engine, std::string(libraryName) + " not found or not loadable");
    }
    return false;
  }

  // Every pointer is stored, found or not; the library is never unloaded.
  AudioLibrary& audio = engine.audio;
  audio.BASS_Init = Resolve<BassInitFn>(platform, library, kBassExportNames[0]);
  audio.BASS_SampleLoad = Resolve<BassSampleLoadFn>(platform, library, kBassExportNames[1]);
  audio.BASS_SampleGetChannel =
      Resolve<BassSampleGetChannelFn>(platform, library, kBassExportNames[2]);
  audio.BASS_ChannelSetAttribute =
      Resolve<BassChannelSetAttributeFn>(platform, library, kBassExportNames[3]);
  audio.BASS_ChannelPlay = Resolve<BassChannelPlayFn>(platform, library, kBassExportNames[4]);
  audio.BASS_ErrorGetCode = Resolve<BassErrorGetCodeFn>(platform, library, kBassExportNames[5]);
  if (audio.BASS_Init == nullptr || audio.BASS_SampleLoad == nullptr ||
      audio.BASS_SampleGetChannel == nullptr || audio.BASS_ChannelSetAttribute == nullptr ||
      audio.BASS_ChannelPlay == nullptr || audio.BASS_ErrorGetCode == nullptr) {
    if (engine.runtime != nullptr) {
      std::string missing;
      for (int i = 0; i < 6; ++i) {
        if (platform.FindSymbol(library, kBassExportNames[i]) == nullptr) {
          missing += std::string(" ") + kBassExportNames[i];
        }
      }
      NoteFact(engine, std::string(libraryName) + " found but lacks:" + missing);
    }
    return false;
  }

  // Already initialised in this process (by the host or another module) is as good.
  if (audio.BASS_Init(-1, 44100, 0, nullptr, nullptr) == 0) {
    int32_t error = audio.BASS_ErrorGetCode();
    if (engine.runtime != nullptr) {
      NoteFact(engine, std::string(libraryName) + " found; BASS_Init answered 0, error " +
                           std::to_string(error) +
                           (error == kBassErrorAlready ? " (already initialised: used as it is)"
                                                       : " (not usable)"));
    }
    return error == kBassErrorAlready;
  }
  if (engine.runtime != nullptr) {
    NoteFact(engine, std::string(libraryName) + " found; BASS_Init succeeded");
  }
  return true;
}

}  // namespace tessaline
