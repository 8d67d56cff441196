// Reading the RIFF/WAVE files the sound folders hold: which ones are plain PCM that a
// player can take, where their sound data lies, and why a file is refused. And the one
// writer of RIFF/WAVE files, for the pack, the tools and the tests' fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.hpp"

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

// One chunk of a RIFF (or AIFF) file as the walk meets it: its four-letter id, its body, the
// size its header declares, and how many bytes the file holds from the body on (fewer than
// size when the chunk is cut short).
struct IffChunk {
  const uint8_t* id = nullptr;
  const uint8_t* body = nullptr;
  uint32_t size = 0;
  size_t left = 0;
  bool Is(const char* tag) const { return std::memcmp(id, tag, 4) == 0; }
};

enum class IffWalk {
  kEnded,      // every chunk up to the end of the bytes was visited
  kStopped,    // the visit asked to stop
  kHeaderCut,  // fewer than eight bytes left for the next chunk's header
  kBodyCut,    // a chunk runs past the end of the bytes (it was visited first)
};

// How a chunk header stores its size: RIFF (WAV) little-endian, AIFF's FORM big-endian.
enum class IffOrder { kLittleEndian, kBigEndian };

// The one walk over the chunks after a RIFF or FORM file's 12-byte header, for every reader
// of sound files: visit(chunk) for each in order, while it returns true. It is bounded by the
// real size only, as the file's own length is often wrong in files written by streaming
// tools. Chunks are padded to an even length; a missing pad byte at the very end is
// tolerated.
template <typename Visit>
IffWalk WalkIffChunks(const uint8_t* bytes, size_t size, Visit&& visit,
                      IffOrder order = IffOrder::kLittleEndian) {
  for (size_t pos = 12; pos < size;) {
    if (size - pos < 8) return IffWalk::kHeaderCut;
    IffChunk chunk;
    chunk.id = bytes + pos;
    chunk.size =
        order == IffOrder::kBigEndian ? tools::Be32(bytes + pos + 4) : tools::Le32(bytes + pos + 4);
    chunk.body = bytes + pos + 8;
    chunk.left = size - pos - 8;
    if (!visit(chunk)) return IffWalk::kStopped;
    if (chunk.size > chunk.left) return IffWalk::kBodyCut;
    pos += 8 + static_cast<size_t>(chunk.size) + (chunk.size & 1u);
  }
  return IffWalk::kEnded;
}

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
