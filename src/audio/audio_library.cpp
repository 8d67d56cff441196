#include "audio/audio_library.hpp"

#include "catalog/sound_categories.hpp"

namespace tessaline {

AudioBinding BindAudioLibrary(Platform& platform, const char* libraryName, AudioLibrary& audio) {
  AudioBinding binding;
  void* library = platform.LoadSharedLibrary(libraryName);
  if (library == nullptr) return binding;

  // The system's lookup follows the table's offsets unchecked: a damaged one would fault.
  binding.damage = platform.ExportTableDamageOf(library);
  if (!binding.damage.empty()) {
    binding.result = AudioBindResult::damagedExports;
    return binding;
  }
  // The library is never unloaded.
  for (const AudioEntryPoint& entry : kAudioEntryPoints) {
    entry.store(audio, platform.FindSymbol(library, entry.name));
  }
  for (const AudioEntryPoint& entry : kAudioEntryPoints) {
    if (!entry.bound(audio)) binding.missing += std::string(" ") + entry.name;
  }
  if (!binding.missing.empty()) {
    binding.result = AudioBindResult::missingEntries;
    return binding;
  }

  // Already initialised in this process (by the host or another module) is as good.
  if (audio.BASS_Init(-1, static_cast<int>(kPlayRate), 0, nullptr, nullptr) == 0) {
    binding.initError = audio.BASS_ErrorGetCode();
    binding.result = binding.initError == kBassErrorAlready ? AudioBindResult::alreadyInitialised
                                                            : AudioBindResult::initFailed;
    return binding;
  }
  binding.result = AudioBindResult::bound;
  return binding;
}

}  // namespace tessaline
