// The six entry points of the BASS audio library, bound at run time from "bass.dll".
#pragma once

#include <cstdint>

#include "platform/os.hpp"

namespace tessaline {

struct StepEngine;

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

// The export names, in the order the table above resolves them.
constexpr const char* kBassExportNames[6] = {
    "BASS_Init",        "BASS_SampleLoad",  "BASS_SampleGetChannel", "BASS_ChannelSetAttribute",
    "BASS_ChannelPlay", "BASS_ErrorGetCode"};

// Loads the library, resolves the six names into engine.audio and initialises it.
// libraryName is "bass.dll" in the module; tests name other builds of the stand-in.
bool BindAudioLibrary(StepEngine& engine, const char* libraryName = "bass.dll");

}  // namespace tessaline
