// Reading the RIFF/WAVE files the sound folders hold: which ones are plain PCM that a
// player can take, where their sound data lies, and why a file is refused. And the one
// writer of RIFF/WAVE files, for the pack, the tools and the tests' fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// What a written file says beyond its WavFormat, and what it carries besides its sound.
struct WavExtras {
  uint16_t formatTag = 1;   // 1 integer PCM, 3 float, or any other tag for foreign data
  bool extensible = false;  // tag 0xFFFE, formatTag as the sub-format, in a 40-byte fmt chunk
  std::string title;        // when not empty: a LIST/INFO chunk whose INAM holds it
};

// A RIFF/WAVE file: the header, the fmt chunk (blockAlign taken from format as given, so
// inconsistent files can be made too), the title's LIST chunk if any, and one data chunk
// holding the bytes, padded to an even length.
std::vector<uint8_t> BuildWav(const WavFormat& format, const uint8_t* data, size_t size,
                              const WavExtras& extras = {});

// Adds a LIST/INFO chunk with an ICMT comment at the end of a RIFF/WAVE file.
void AppendWavInfoComment(std::vector<uint8_t>& wav, const std::string& comment);
// The ICMT comment of a RIFF/WAVE file's LIST/INFO chunk; "" when it has none.
std::string WavInfoComment(const uint8_t* bytes, size_t size);

// The comment import puts into a take cut from where its recording clips, and the number
// of places the doctor reads back from a comment (0 for any other).
std::string ClippedComment(size_t places);
size_t ClippedPlaces(const std::string& comment);

// How samples of 1.0 full scale become a file's sample bytes.
enum class SampleCoding {
  kPcm,           // integer: x 2^(bits-1), rounded, clamped to the codes; 8 bits unsigned
  kPcmSymmetric,  // integer: clipped to [-1, 1], x (2^(bits-1) - 1) in single precision,
                  // rounded, so that +1 and -1 give mirrored codes
  kFloat,         // IEEE 32 or 64-bit float, as it is
};
// bits: 8, 16, 24 or 32 for the integer codings, 32 or 64 for kFloat.
std::vector<uint8_t> EncodeSamples(const std::vector<float>& samples, SampleCoding coding,
                                   uint16_t bits);

// A short English reason, e.g. "not PCM"; "accepted" for kAccepted.
const char* WavStatusText(WavStatus status);

}  // namespace tessaline
