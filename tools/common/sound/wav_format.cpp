/*
 * Reads and writes RIFF/WAVE files held in memory. ParseWav and WavInfoComment both hand a visit
 * function to WalkIffChunks, which picks out the chunks they need and ends the walk early by
 * returning false. The writers append little-endian fields to a byte vector and set the RIFF
 * length at offset 4 last, when the total is known. EncodeSamples turns floats into sample bytes
 * of the kind BuildWav wraps, and ClippedComment and ClippedPlaces write and read back one comment
 * text.
 */
#include "wav_format.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "byte_order.hpp"

namespace tessaline {

namespace {

using tools::Le16;
using tools::Le32;

// Compares only the bytes that exist, so a file holding just "RI" matches "RIFF" and ParseWav can
// call it truncated instead of foreign.
bool MatchesPrefix(const uint8_t* bytes, size_t available, const char* tag) {
  size_t n = available < 4 ? available : 4;
  return std::memcmp(bytes, tag, n) == 0;
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}
// Writes the low bytes first and drops whatever lies above them. A negative sample code cast to
// uint64_t therefore comes out in two's complement: -2 in two bytes is FE FF.
void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A LIST/INFO chunk of one string. The string is terminated and padded to an even size; its
// chunk size counts the pad.
void PutInfo(std::vector<uint8_t>& out, const char* id, std::string text) {
  // "abc" becomes 4 bytes with its terminator; "ab" becomes 3 and is padded to 4. Either way the
  // LIST size is 4 for "INFO", 8 for the item header and 4 for the text, 16 in all.
  text.push_back('\0');
  if (text.size() % 2 != 0) text.push_back('\0');
  PutTag(out, "LIST");
  PutLe(out, 4 + 8 + text.size(), 4);
  PutTag(out, "INFO");
  PutTag(out, id);
  PutLe(out, text.size(), 4);
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

// The first failing check decides the status, so the order matters to callers who show the reason:
// a chunk cut short before both wanted chunks are found is reported as truncated, even if the
// format is unsupported too.
WavStatus ParseWav(const uint8_t* bytes, size_t size, WavFile& out) {
  out = WavFile{};
  if (bytes == nullptr || size == 0) return WavStatus::kEmpty;
  // A file cut inside its first twelve bytes is truncated only if what is there fits.
  if (!MatchesPrefix(bytes, size, "RIFF")) return WavStatus::kNotRiffWave;
  if (size > 8 && !MatchesPrefix(bytes + 8, size - 8, "WAVE")) return WavStatus::kNotRiffWave;
  if (size < 12) return WavStatus::kTruncated;

  const uint8_t* formatChunk = nullptr;
  uint32_t formatSize = 0;
  const uint8_t* dataChunk = nullptr;
  uint32_t dataSize = 0;
  IffWalk walked = WalkIffChunks(bytes, size, [&](const IffChunk& chunk) {
    if (chunk.size > chunk.left) return true;  // the walk ends on it: truncated
    // The null checks here and below make the first chunk of each kind win over later duplicates.
    if (chunk.Is("fmt ") && formatChunk == nullptr) {
      formatChunk = chunk.body;
      formatSize = chunk.size;
    } else if (chunk.Is("data") && dataChunk == nullptr) {
      dataChunk = chunk.body;
      dataSize = chunk.size;
    }
    // Returning false once both are found gives kStopped, which the check after the walk does not
    // count as truncation.
    return formatChunk == nullptr || dataChunk == nullptr;
  });
  if (walked == IffWalk::kHeaderCut || walked == IffWalk::kBodyCut) return WavStatus::kTruncated;

  if (formatChunk == nullptr) return WavStatus::kNoFormatChunk;
  // The fields read below reach up to byte 15 of the chunk. A longer chunk is accepted and its
  // remainder ignored.
  if (formatSize < 16) return WavStatus::kTruncated;
  if (Le16(formatChunk) != 1) return WavStatus::kNotPcm;
  WavFormat format;
  format.channels = Le16(formatChunk + 2);
  format.sampleRate = Le32(formatChunk + 4);
  format.blockAlign = Le16(formatChunk + 12);
  format.bitsPerSample = Le16(formatChunk + 14);
  if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
    return WavStatus::kUnsupportedBits;
  }
  if (format.channels != 1 && format.channels != 2) return WavStatus::kUnsupportedChannels;
  // Mono or stereo at 8 or 16 bits allows a block align of 1, 2 or 4 only; 16-bit stereo needs 2 x
  // 2 = 4. This also keeps zero out of the division for frameCount.
  if (format.sampleRate == 0 || format.blockAlign != format.channels * (format.bitsPerSample / 8)) {
    return WavStatus::kBadFormat;
  }
  if (dataChunk == nullptr || dataSize == 0) return WavStatus::kNoDataChunk;

  out.format = format;
  out.data = dataChunk;
  out.dataSize = dataSize;
  // Rounds down: 10 data bytes at 4 bytes per frame give 2 frames, while dataSize stays 10.
  out.frameCount = dataSize / format.blockAlign;
  return WavStatus::kAccepted;
}

std::vector<uint8_t> BuildWav(const WavFormat& format, const uint8_t* data, size_t size,
                              const WavExtras& extras) {
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  PutLe(out, 0, 4);  // the file's length, filled in at the end
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutLe(out, extras.extensible ? 40 : 16, 4);
  PutLe(out, extras.extensible ? 0xFFFE : extras.formatTag, 2);
  PutLe(out, format.channels, 2);
  PutLe(out, format.sampleRate, 4);
  PutLe(out, static_cast<uint64_t>(format.sampleRate) * format.blockAlign, 4);
  PutLe(out, format.blockAlign, 2);
  PutLe(out, format.bitsPerSample, 2);
  if (extras.extensible) {
    // The extension's length: 2 bytes of valid bits, 4 of channel mask and 16 of GUID make 22.
    // With the 16 basic bytes and this 2-byte field, that is the 40 declared above.
    PutLe(out, 22, 2);
    PutLe(out, format.bitsPerSample, 2);          // valid bits
    PutLe(out, format.channels == 2 ? 3 : 4, 4);  // front left and right, or front centre
    PutLe(out, extras.formatTag, 2);              // the sub-format GUID's first two bytes
    static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    out.insert(out.end(), kGuidTail, kGuidTail + sizeof kGuidTail);
  }
  if (!extras.title.empty()) PutInfo(out, "INAM", extras.title);
  PutTag(out, "data");
  // The size leaves out the pad byte, so a reader gets exactly the bytes passed in.
  PutLe(out, size, 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  if (size & 1u) out.push_back(0);
  // The RIFF length does not count its own 8-byte header. A plain file with 4 data bytes is 48
  // bytes long and stores 40.
  uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
  return out;
}

// The new chunk starts where the bytes end, so the file must end on an even chunk boundary, as
// BuildWav leaves it. Anything shorter than a RIFF header is left unchanged.
void AppendWavInfoComment(std::vector<uint8_t>& wav, const std::string& comment) {
  if (wav.size() < 12) return;
  PutInfo(wav, "ICMT", comment);
  uint32_t riffSize = static_cast<uint32_t>(wav.size() - 8);
  for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
}

std::vector<uint8_t> EncodeSamples(const std::vector<float>& samples, SampleCoding coding,
                                   uint16_t bits) {
  std::vector<uint8_t> out;
  out.reserve(samples.size() * (bits / 8));
  // The magnitude of the lowest integer code: 32768 for 16 bits, 128 for 8.
  const double scale = std::ldexp(1.0, bits - 1);
  for (float v : samples) {
    if (coding == SampleCoding::kFloat && bits == 32) {
      uint32_t raw;
      std::memcpy(&raw, &v, 4);
      PutLe(out, raw, 4);
    } else if (coding == SampleCoding::kFloat) {
      double d = v;
      uint64_t raw;
      std::memcpy(&raw, &d, 8);
      PutLe(out, raw, 8);
    } else {
      int64_t code;
      // At 16 bits, +1 and -1 become 32767 and -32767 here. The other branch multiplies by 32768,
      // so -1 gives -32768 and +1 would give 32768, which the clamp lowers to 32767.
      if (coding == SampleCoding::kPcmSymmetric) {
        float clipped = std::clamp(v, -1.0f, 1.0f);
        code = std::lround(clipped * static_cast<float>(scale - 1));
      } else {
        code = static_cast<int64_t>(
            std::clamp(std::round(static_cast<double>(v) * scale), -scale, scale - 1));
      }
      // 8-bit WAV samples are unsigned, centred on 128.
      if (bits == 8) code += 128;
      PutLe(out, static_cast<uint64_t>(code), bits / 8);
    }
  }
  return out;
}

const char* WavStatusText(WavStatus status) {
  switch (status) {
    case WavStatus::kAccepted:
      return "accepted";
    case WavStatus::kEmpty:
      return "empty";
    case WavStatus::kNotRiffWave:
      return "not a RIFF/WAVE file";
    case WavStatus::kNoFormatChunk:
      return "no fmt chunk";
    case WavStatus::kNotPcm:
      return "not PCM";
    case WavStatus::kUnsupportedBits:
      return "unsupported bits per sample";
    case WavStatus::kUnsupportedChannels:
      return "unsupported channel count";
    case WavStatus::kBadFormat:
      return "inconsistent format fields";
    case WavStatus::kNoDataChunk:
      return "no data chunk";
    case WavStatus::kTruncated:
      return "truncated";
  }
  return "unknown";
}

std::string WavInfoComment(const uint8_t* bytes, size_t size) {
  // The length test comes first because the comparisons read up to byte 11.
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return "";
  std::string comment;
  WalkIffChunks(bytes, size, [&](const IffChunk& chunk) {
    if (chunk.size > chunk.left) return false;
    // The walk goes on past a LIST/INFO chunk without a comment, because a file can hold several:
    // BuildWav puts the title in one and AppendWavInfoComment adds another.
    if (!chunk.Is("LIST") || chunk.size < 4 || std::memcmp(chunk.body, "INFO", 4) != 0) return true;
    const size_t length = chunk.size;
    for (size_t item = 4; length - item >= 8;) {
      size_t itemLength = Le32(chunk.body + item + 4);
      if (itemLength > length - item - 8) return false;
      if (std::memcmp(chunk.body + item, "ICMT", 4) == 0) {
        const char* text = reinterpret_cast<const char*>(chunk.body + item + 8);
        // Ends at the terminator or at the item's length, whichever comes first, so text stored
        // without a terminator is not read beyond its item.
        comment.assign(text, strnlen(text, itemLength));
        return false;
      }
      item += 8 + itemLength + (itemLength & 1);
    }
    return true;
  });
  return comment;
}

namespace {
// Both functions below depend on this text. If it changes, ClippedPlaces returns 0 for comments
// already written into files.
constexpr const char* kClippedPrefix = "import: the recording clips in ";
}

std::string ClippedComment(size_t places) {
  return kClippedPrefix + std::to_string(places) + " places here";
}

// Reads the digits right after the prefix, so "import: the recording clips in 3 places here" gives
// 3. A comment shorter than the prefix compares unequal and gives 0.
size_t ClippedPlaces(const std::string& comment) {
  const size_t start = std::strlen(kClippedPrefix);
  if (comment.compare(0, start, kClippedPrefix) != 0) return 0;
  size_t places = 0;
  for (size_t i = start; i < comment.size() && comment[i] >= '0' && comment[i] <= '9'; ++i)
    places = places * 10 + static_cast<size_t>(comment[i] - '0');
  return places;
}

}  // namespace tessaline
