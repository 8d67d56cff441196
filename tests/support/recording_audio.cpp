#include "support/recording_audio.hpp"

#include <atomic>
#include <mutex>

namespace tessaline::test {

namespace {

std::mutex gLock;
std::vector<AudioCall> gCalls;
RecordingAudioOptions gOptions;
uint32_t gNextSample = 1;
uint32_t gNextChannel = 1000;

void Record(const AudioCall& call) {
  std::lock_guard<std::mutex> hold(gLock);
  gCalls.push_back(call);
}

int32_t TESSALINE_STDCALL Init(int32_t, uint32_t, uint32_t, void*, const void*) {
  Record({"Init"});
  return gOptions.initResult;
}

uint32_t TESSALINE_STDCALL SampleLoad(int32_t, const void* file, uint64_t, uint32_t length,
                                      uint32_t max, uint32_t flags) {
  AudioCall call{"SampleLoad"};
  call.length = length;
  call.max = max;
  call.flags = flags;
  call.firstByte = length > 0 ? *static_cast<const uint8_t*>(file) : 0;
  uint32_t handle = 0;
  {
    std::lock_guard<std::mutex> hold(gLock);
    bool refused = length == 0 ||
                   (gOptions.refuseFirstByte != 0 && call.firstByte == gOptions.refuseFirstByte);
    if (!refused) handle = gNextSample++;
  }
  call.handle = handle;
  Record(call);
  return handle;
}

uint32_t TESSALINE_STDCALL GetChannel(uint32_t sample, int32_t) {
  AudioCall call{"GetChannel"};
  call.handle = sample;
  uint32_t channel = 0;
  {
    std::lock_guard<std::mutex> hold(gLock);
    if (!gOptions.refuseChannels) channel = gNextChannel++;
  }
  call.value = static_cast<float>(channel);
  Record(call);
  return channel;
}

int32_t TESSALINE_STDCALL SetAttribute(uint32_t channel, uint32_t attrib, float value) {
  AudioCall call{"SetAttribute"};
  call.handle = channel;
  call.attrib = attrib;
  call.value = value;
  Record(call);
  return 1;
}

int32_t TESSALINE_STDCALL Play(uint32_t channel, int32_t) {
  AudioCall call{"Play"};
  call.handle = channel;
  Record(call);
  return 1;
}

int32_t TESSALINE_STDCALL ErrorGetCode() {
  Record({"Error"});
  return gOptions.errorCode;
}

int32_t TESSALINE_STDCALL NoInit(int32_t, uint32_t, uint32_t, void*, const void*) {
  return 1;
}
uint32_t TESSALINE_STDCALL NoSampleLoad(int32_t, const void*, uint64_t, uint32_t, uint32_t,
                                        uint32_t) {
  static std::atomic<uint32_t> next{1};
  return next++;
}
uint32_t TESSALINE_STDCALL NoGetChannel(uint32_t sample, int32_t) {
  return sample + 1000;
}
int32_t TESSALINE_STDCALL NoSetAttribute(uint32_t, uint32_t, float) {
  return 1;
}
int32_t TESSALINE_STDCALL NoPlay(uint32_t, int32_t) {
  return 1;
}
int32_t TESSALINE_STDCALL NoError() {
  return 0;
}

}  // namespace

AudioLibrary RecordingAudio(const RecordingAudioOptions& options) {
  {
    std::lock_guard<std::mutex> hold(gLock);
    gCalls.clear();
    gOptions = options;
    gNextSample = 1;
    gNextChannel = 1000;
  }
  return AudioLibrary{Init, SampleLoad, GetChannel, SetAttribute, Play, ErrorGetCode};
}

RecordingAudioOptions& RecordingOptions() {
  return gOptions;
}

std::vector<AudioCall> RecordedCalls() {
  std::lock_guard<std::mutex> hold(gLock);
  return gCalls;
}

void ClearRecording() {
  std::lock_guard<std::mutex> hold(gLock);
  gCalls.clear();
}

std::vector<PlayedSound> PlayedSounds() {
  std::vector<PlayedSound> sounds;
  for (const AudioCall& call : RecordedCalls()) {
    if (call.name == "GetChannel") {
      sounds.push_back({});
      sounds.back().sample = call.handle;
    } else if (call.name == "SetAttribute" && !sounds.empty()) {
      if (call.attrib == 2) sounds.back().volume = call.value;
      if (call.attrib == 3) sounds.back().pan = call.value;
      if (call.attrib == 1) sounds.back().frequency = call.value;
    } else if (call.name == "Play" && !sounds.empty()) {
      sounds.back().played = true;
    }
  }
  return sounds;
}

AudioLibrary NoOpAudio() {
  return AudioLibrary{NoInit, NoSampleLoad, NoGetChannel, NoSetAttribute, NoPlay, NoError};
}

}  // namespace tessaline::test
