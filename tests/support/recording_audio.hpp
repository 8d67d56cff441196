// An audio library for tests: the six entry points record every call in one global log.
// Samples are numbered from 1 in load order; channels from 1000 in request order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_library.hpp"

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

struct RecordingAudioOptions {
  bool refuseChannels = false;  // SampleGetChannel answers 0
  uint8_t refuseFirstByte = 0;  // SampleLoad refuses data beginning with this byte (0: none)
  int32_t initResult = 1;       // what BASS_Init answers
  int32_t errorCode = 0;        // what BASS_ErrorGetCode answers
};

// Resets the log and the options, and returns a table pointing at the recorder.
AudioLibrary RecordingAudio(const RecordingAudioOptions& options = {});
RecordingAudioOptions& RecordingOptions();
std::vector<AudioCall> RecordedCalls();
// The calls grouped into sounds, in order.
std::vector<PlayedSound> PlayedSounds();
void ClearRecording();

// A table whose entry points do nothing but answer success (for benchmarks and stress).
AudioLibrary NoOpAudio();

}  // namespace tessaline::test
