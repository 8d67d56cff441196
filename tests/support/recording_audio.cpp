/*
 * Offers two audio libraries for tests: one that records calls and one that only answers success.
 * The recording table leads to a single recorder, whose raw records AsCall turns into named calls
 * and PlayedSounds then groups into sounds. Since that recorder is shared, a new RecordingAudio
 * call discards what earlier users recorded.
 */
#include "support/recording_audio.hpp"

#include <atomic>

#include "common/doubles/fake_recorder.hpp"

namespace tessaline::test {

namespace {

using fake::Record;

fake::Recorder& Instance() {
  static fake::Recorder recorder;
  return recorder;
}

// The tests' names of the calls, by kind.
constexpr const char* kCallNames[fake::kCallKinds] = {
    "", "Init", "SampleLoad", "GetChannel", "SetAttribute", "Play", "Error", "SampleFree"};

AudioCall AsCall(const Record& r) {
  // A kind beyond the name table gets an empty name instead of an index past its end.
  AudioCall call{r.call < fake::kCallKinds ? kCallNames[r.call] : ""};
  call.handle = r.handle;
  if (r.call == fake::kCallSampleLoad) {
    // A load has no handle going in; the sample it produced is the record's result.
    call.handle = r.result;
    call.length = r.arg;
    call.max = r.arg2;
    call.flags = r.flags;
    call.firstByte = static_cast<uint8_t>(r.detail);
  } else if (r.call == fake::kCallSampleGetChannel) {
    call.value = static_cast<float>(r.result);
  } else if (r.call == fake::kCallChannelSetAttribute) {
    call.attrib = r.arg;
    call.value = r.value;
  }
  return call;
}

// Answers success and records nothing, for benchmarks and stress: no lock, no allocation.
struct NoOp {
  int32_t Init(int32_t, uint32_t, uint32_t) { return 1; }
  uint32_t SampleLoad(int32_t, const void*, uint64_t, uint32_t, uint32_t, uint32_t) {
    // Atomic, so that threads loading at once get different handles without a lock.
    return next++;
  }
  uint32_t SampleGetChannel(uint32_t sample, int32_t) { return sample + 1000; }
  int32_t ChannelSetAttribute(uint32_t, uint32_t, float) { return 1; }
  int32_t ChannelPlay(uint32_t, int32_t) { return 1; }
  int32_t ErrorGetCode() { return 0; }
  int32_t SampleFree(uint32_t) { return 1; }
  std::atomic<uint32_t> next{1};
};

NoOp& NoOpInstance() {
  static NoOp noOp;
  return noOp;
}

}  // namespace

AudioLibrary RecordingAudio(const RecordingAudioOptions& options) {
  RecordingAudioOptions unchecked = options;
  // These four override whatever the caller passed; its other options are kept.
  unchecked.unchecked = true;
  unchecked.firstSample = 1;
  unchecked.firstChannel = 1000;
  unchecked.logFromEnvironment = false;
  Instance().Reset(unchecked);
  return fake::EntryPoints<fake::Recorder, &Instance>::Library();
}

RecordingAudioOptions& RecordingOptions() {
  return Instance().Options();
}

std::vector<AudioCall> RecordedCalls() {
  std::vector<AudioCall> calls;
  for (const Record& r : Instance().Records()) calls.push_back(AsCall(r));
  return calls;
}

void ClearRecording() {
  Instance().ClearRecords();
}

// GetChannel opens a new sound, and the attributes and play that follow go to the latest one.
// Channel numbers are not compared, so the calls of different sounds must not interleave. A value
// that was not set keeps its impossible default, such as volume -1.
std::vector<PlayedSound> PlayedSounds() {
  std::vector<PlayedSound> sounds;
  for (const AudioCall& call : RecordedCalls()) {
    if (call.name == "GetChannel") {
      sounds.push_back({});
      sounds.back().sample = call.handle;
    } else if (call.name == "SetAttribute" && !sounds.empty()) {
      if (call.attrib == kBassAttribVol) sounds.back().volume = call.value;
      if (call.attrib == kBassAttribPan) sounds.back().pan = call.value;
      if (call.attrib == kBassAttribFreq) sounds.back().frequency = call.value;
    } else if (call.name == "Play" && !sounds.empty()) {
      sounds.back().played = true;
    }
  }
  return sounds;
}

AudioLibrary NoOpAudio() {
  return fake::EntryPoints<NoOp, &NoOpInstance>::Library();
}

}  // namespace tessaline::test
