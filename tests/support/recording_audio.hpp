// An audio library for tests: the unchecked recorder, one for the program, taking every call
// as valid and recording it. Samples are numbered from 1 in load order; channels from 1000 in
// request order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_library.hpp"
#include "common/doubles/fake_recorder.hpp"

namespace tessaline::test {

struct AudioCall {
  std::string name;       // "SampleLoad", "GetChannel", "SetAttribute", "Play", "Init", "Error"
  uint32_t handle = 0;    // sample (GetChannel) or channel (SetAttribute, Play)
  uint32_t attrib = 0;    // SetAttribute's attribute
  float value = 0;        // SetAttribute's value
  uint32_t length = 0;    // SampleLoad's length
  uint32_t max = 0;       // SampleLoad's max
  uint32_t flags = 0;     // SampleLoad's flags
  uint8_t firstByte = 0;  // SampleLoad's first data byte
};

// One sound as it reached the library: the sample, then the three attributes and the play.
struct PlayedSound {
  uint32_t sample = 0;
  float volume = -1, pan = -9, frequency = -1;
  bool played = false;
};

// refuseChannels and refuseFirstByte are the ones a test sets; RecordingAudio makes the rest
// the unchecked recorder's.
using RecordingAudioOptions = fake::RecorderOptions;

// Resets the log and the options, and returns a table pointing at the recorder.
AudioLibrary RecordingAudio(const RecordingAudioOptions& options = {});
// Changed between calls, never while another thread calls the library.
RecordingAudioOptions& RecordingOptions();
std::vector<AudioCall> RecordedCalls();
// The calls grouped into sounds, in order.
std::vector<PlayedSound> PlayedSounds();
void ClearRecording();

// A table whose entry points do nothing but answer success (for benchmarks and stress).
AudioLibrary NoOpAudio();

}  // namespace tessaline::test
