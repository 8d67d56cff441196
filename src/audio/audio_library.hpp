// The six entry points of the BASS audio library, bound at run time from "bass.dll".
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>

#include "platform/os.hpp"

namespace tessaline {

using BassInitFn = int32_t(TESSALINE_STDCALL*)(int32_t device, uint32_t freq, uint32_t flags,
                                               void* window, const void* clsid);
using BassSampleLoadFn = uint32_t(TESSALINE_STDCALL*)(int32_t mem, const void* file,
                                                      uint64_t offset, uint32_t length,
                                                      uint32_t max, uint32_t flags);
using BassSampleGetChannelFn = uint32_t(TESSALINE_STDCALL*)(uint32_t sample, int32_t onlyNew);
using BassChannelSetAttributeFn = int32_t(TESSALINE_STDCALL*)(uint32_t channel, uint32_t attrib,
                                                              float value);
using BassChannelPlayFn = int32_t(TESSALINE_STDCALL*)(uint32_t channel, int32_t restart);
using BassErrorGetCodeFn = int32_t(TESSALINE_STDCALL*)();

constexpr uint32_t kBassAttribFreq = 1;
constexpr uint32_t kBassAttribVol = 2;
constexpr uint32_t kBassAttribPan = 3;
constexpr uint32_t kBassSampleOverPos = 0x20000;
constexpr int32_t kBassErrorAlready = 14;

// Null until BindAudioLibrary resolves them; never changed after audioReady is set.
struct AudioLibrary {
  BassInitFn BASS_Init = nullptr;
  BassSampleLoadFn BASS_SampleLoad = nullptr;
  BassSampleGetChannelFn BASS_SampleGetChannel = nullptr;
  BassChannelSetAttributeFn BASS_ChannelSetAttribute = nullptr;
  BassChannelPlayFn BASS_ChannelPlay = nullptr;
  BassErrorGetCodeFn BASS_ErrorGetCode = nullptr;
};

// Each entry point: its export name and its field of AudioLibrary.
struct AudioEntryPoint {
  const char* name;
  void (*store)(AudioLibrary& audio, void* address);
  bool (*bound)(const AudioLibrary& audio);
};

namespace audio_entry {
template <auto Field>
void Store(AudioLibrary& audio, void* address) {
  audio.*Field = reinterpret_cast<std::remove_reference_t<decltype(audio.*Field)>>(address);
}
template <auto Field>
bool Bound(const AudioLibrary& audio) {
  return audio.*Field != nullptr;
}
}  // namespace audio_entry

#define TESSALINE_AUDIO_ENTRY(field)                     \
  AudioEntryPoint {                                      \
#field, &audio_entry::Store < &AudioLibrary::field>, \
        &audio_entry::Bound < &AudioLibrary::field>      \
  }
constexpr AudioEntryPoint kAudioEntryPoints[] = {
    TESSALINE_AUDIO_ENTRY(BASS_Init),
    TESSALINE_AUDIO_ENTRY(BASS_SampleLoad),
    TESSALINE_AUDIO_ENTRY(BASS_SampleGetChannel),
    TESSALINE_AUDIO_ENTRY(BASS_ChannelSetAttribute),
    TESSALINE_AUDIO_ENTRY(BASS_ChannelPlay),
    TESSALINE_AUDIO_ENTRY(BASS_ErrorGetCode),
};
#undef TESSALINE_AUDIO_ENTRY
constexpr size_t kAudioEntryPointCount = std::size(kAudioEntryPoints);

// The export names alone, for the tools that look for them.
constexpr std::array<const char*, kAudioEntryPointCount> kBassExportNames = [] {
  std::array<const char*, kAudioEntryPointCount> names{};
  for (size_t i = 0; i < kAudioEntryPointCount; ++i) names[i] = kAudioEntryPoints[i].name;
  return names;
}();

// How binding went.
enum class AudioBindResult : uint8_t {
  bound,               // every entry point found and BASS_Init succeeded
  alreadyInitialised,  // BASS_Init answered "already": usable as it is
  noLibrary,           // the library is not there or not loadable
  missingEntries,      // some entry point is missing (missing names them)
  damagedExports,      // its export table reaches outside its image (damage says how)
  initFailed,          // BASS_Init answered 0 with another error (initError)
};
struct AudioBinding {
  AudioBindResult result = AudioBindResult::noLibrary;
  std::string missing;    // missingEntries: the names not found, each after a space
  int32_t initError = 0;  // BASS_ErrorGetCode after a refused BASS_Init
  std::string damage;     // damagedExports: what reaches outside the image
  bool usable() const {
    return result == AudioBindResult::bound || result == AudioBindResult::alreadyInitialised;
  }
  explicit operator bool() const { return usable(); }
};

// Loads the library, resolves the six names into audio (every pointer is stored, found or
// not) and initialises it. A library whose export table is damaged is left as if missing:
// no name is looked up in it, every pointer stays null. libraryName is "bass.dll" in the module;
// tests name other builds of the stand-in.
AudioBinding BindAudioLibrary(Platform& platform, const char* libraryName, AudioLibrary& audio);

}  // namespace tessaline
