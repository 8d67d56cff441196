// The audio exports of a fake bass.dll, each forwarding to the front end the DLL gives with
// fake::Exported(). A variant built with FAKE_AUDIO_WITHOUT_PLAY or FAKE_AUDIO_WITHOUT_FREE
// lacks that entry point, as an old or damaged library would.
#include <type_traits>

#include "fake_audio.hpp"

#if defined(_WIN32)
#define FAKE_AUDIO_EXPORT extern "C"  // names and decoration come from the .def file
#else
#define FAKE_AUDIO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
using Exports =
    tessaline::fake::EntryPoints<tessaline::fake::FakeAudio, &tessaline::fake::Exported>;
}  // namespace

FAKE_AUDIO_EXPORT int32_t TESSALINE_STDCALL BASS_Init(int32_t device, uint32_t freq, uint32_t flags,
                                                      void* window, const void* clsid) {
  return Exports::Init(device, freq, flags, window, clsid);
}
FAKE_AUDIO_EXPORT uint32_t TESSALINE_STDCALL BASS_SampleLoad(int32_t mem, const void* file,
                                                             uint64_t offset, uint32_t length,
                                                             uint32_t max, uint32_t flags) {
  return Exports::SampleLoad(mem, file, offset, length, max, flags);
}
FAKE_AUDIO_EXPORT uint32_t TESSALINE_STDCALL BASS_SampleGetChannel(uint32_t sample,
                                                                   int32_t onlyNew) {
  return Exports::SampleGetChannel(sample, onlyNew);
}
FAKE_AUDIO_EXPORT int32_t TESSALINE_STDCALL BASS_ChannelSetAttribute(uint32_t channel,
                                                                     uint32_t attrib, float value) {
  return Exports::ChannelSetAttribute(channel, attrib, value);
}
#if !defined(FAKE_AUDIO_WITHOUT_PLAY)
FAKE_AUDIO_EXPORT int32_t TESSALINE_STDCALL BASS_ChannelPlay(uint32_t channel, int32_t restart) {
  return Exports::ChannelPlay(channel, restart);
}
static_assert(std::is_same_v<decltype(&BASS_ChannelPlay), tessaline::BassChannelPlayFn>);
#endif
FAKE_AUDIO_EXPORT int32_t TESSALINE_STDCALL BASS_ErrorGetCode() {
  return Exports::ErrorGetCode();
}
#if !defined(FAKE_AUDIO_WITHOUT_FREE)
FAKE_AUDIO_EXPORT int32_t TESSALINE_STDCALL BASS_SampleFree(uint32_t sample) {
  return Exports::SampleFree(sample);
}
#endif

// The exports are the module's own entry point types.
static_assert(std::is_same_v<decltype(&BASS_Init), tessaline::BassInitFn>);
static_assert(std::is_same_v<decltype(&BASS_SampleLoad), tessaline::BassSampleLoadFn>);
static_assert(std::is_same_v<decltype(&BASS_SampleGetChannel), tessaline::BassSampleGetChannelFn>);
static_assert(
    std::is_same_v<decltype(&BASS_ChannelSetAttribute), tessaline::BassChannelSetAttributeFn>);
static_assert(std::is_same_v<decltype(&BASS_ErrorGetCode), tessaline::BassErrorGetCodeFn>);
