// A sound file's samples as the decoders give them, or why they give none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessaline::tools {

// The most samples (all channels counted) one decode yields: six minutes of 44.1 kHz stereo,
// what the largest sound file read (64 MiB of 16-bit PCM) holds. A longer sound is refused
// rather than held in memory.
constexpr size_t kMaxDecodedSamples = size_t{1} << 25;

// Rates above this (the judge takes any) are refused: no recorder makes them.
constexpr uint32_t kMaxSampleRateHz = 768000;

struct DecodedAudio {
  bool ok = false;
  std::string reason;  // why not, when !ok: "truncated", "MP3: cannot look inside ..."
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved, full scale +-1 (float files may exceed it)
  // The magnitude of the format's extreme codes as read here (32767/32768 for 16-bit PCM,
  // 1 for float and Vorbis): samples at it are at full scale, where a recording clips.
  float fullScale = 1.0f;
  const char* format = "";  // "16-bit PCM", "Ogg Vorbis", ... as the judge names it
};

inline DecodedAudio RefusedAudio(std::string reason, const char* format = "") {
  DecodedAudio out;
  out.reason = std::move(reason);
  out.format = format;
  return out;
}

}  // namespace tessaline::tools
