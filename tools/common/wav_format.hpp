// Reading the RIFF/WAVE files the sound folders hold: which ones are plain PCM that a
// player can take, where their sound data lies, and why a file is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaline {

enum class WavStatus : uint32_t {
  kAccepted = 0,
  kEmpty,                // no bytes at all
  kNotRiffWave,          // does not begin with "RIFF" ... "WAVE"
  kNoFormatChunk,        // no "fmt " chunk before the end
  kNotPcm,               // format tag other than 1
  kUnsupportedBits,      // bits per sample other than 8 or 16
  kUnsupportedChannels,  // neither mono nor stereo
  kBadFormat,            // sample rate 0, or block align not channels x bytes per sample
  kNoDataChunk,          // no "data" chunk, or one with no bytes
  kTruncated,            // a header or chunk runs past the end of the bytes
};

struct WavFormat {
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 0;
  uint16_t blockAlign = 0;  // bytes per frame
};

struct WavFile {
  WavFormat format;
  const uint8_t* data = nullptr;  // points into the parsed bytes; valid only as long as they are
  uint32_t dataSize = 0;
  uint32_t frameCount = 0;  // whole frames in data; a trailing partial frame is ignored
};

// Parses size bytes at bytes. On kAccepted, out describes the file; otherwise out is left
// as default. The first "fmt " and the first "data" chunk count; whatever follows once
// both are found is not looked at, so a damaged trailing chunk does no harm.
WavStatus ParseWav(const uint8_t* bytes, size_t size, WavFile& out);

// A minimal PCM file: RIFF header, a 16-byte fmt chunk (blockAlign taken from format as
// given, so inconsistent files can be made too), and one data chunk holding the bytes.
std::vector<uint8_t> BuildPcmWav(const WavFormat& format, const uint8_t* data, size_t size);

// A short English reason, e.g. "not PCM"; "accepted" for kAccepted.
const char* WavStatusText(WavStatus status);

}  // namespace tessaline
