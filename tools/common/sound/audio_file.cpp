#include "audio_file.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "byte_order.hpp"
#include "vorbis.hpp"
#include "wav_format.hpp"

namespace tessaline {

namespace {

using tools::Be16;
using tools::Be32;
using tools::Le16;
using tools::Le32;

bool Tag(const uint8_t* p, const char* tag) {
  return std::memcmp(p, tag, 4) == 0;
}

// A file cut inside its signature still shows what it was meant to be.
bool StartsLike(const uint8_t* bytes, size_t size, const char* tag) {
  size_t n = size < 4 ? size : 4;
  return std::memcmp(bytes, tag, n) == 0;
}

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagMpeg = 0x0050;
constexpr uint16_t kTagMpegLayer3 = 0x0055;
constexpr uint16_t kTagExtensible = 0xFFFE;

bool IsVorbisTag(uint16_t tag) {
  return tag == 0x674F || tag == 0x6750 || tag == 0x6751 || tag == 0x676F || tag == 0x6770 ||
         tag == 0x6771;
}

// How one sample is stored, for the one decoding loop every PCM and float layout shares.
struct SampleLayout {
  bool isFloat = false;
  bool bigEndian = false;
  bool unsigned8 = false;  // WAV's 8-bit samples are unsigned, AIFF's are signed
  uint16_t bytes = 0;      // per sample
  uint16_t channels = 0;
};

float ReadSample(const uint8_t* p, const SampleLayout& layout, bool& fullScale) {
  uint8_t b[8];
  for (uint16_t i = 0; i < layout.bytes; ++i) {
    b[i] = layout.bigEndian ? p[layout.bytes - 1 - i] : p[i];
  }
  if (layout.isFloat) {
    double value;
    if (layout.bytes == 4) {
      float f;
      std::memcpy(&f, b, 4);
      value = f;
    } else {
      std::memcpy(&value, b, 8);
    }
    // A NaN or infinity would poison every level measured from the file.
    if (!std::isfinite(value)) value = 0.0;
    fullScale = std::fabs(value) >= 1.0;
    return static_cast<float>(value);
  }
  if (layout.bytes == 1) {
    int v = layout.unsigned8 ? static_cast<int>(b[0]) - 128 : static_cast<int8_t>(b[0]);
    fullScale = v == 127 || v == -128;
    return static_cast<float>(v) / 128.0f;
  }
  // Sign-extend from the top byte: the value as a 32-bit integer, scaled to full scale.
  uint32_t raw = 0;
  for (uint16_t i = 0; i < layout.bytes; ++i) raw |= static_cast<uint32_t>(b[i]) << (8 * i);
  raw <<= 8 * (4 - layout.bytes);
  int32_t v = static_cast<int32_t>(raw);
  int32_t step = 1 << (8 * (4 - layout.bytes));
  fullScale = v == INT32_MIN || v > INT32_MAX - step;
  return static_cast<float>(static_cast<double>(v) / 2147483648.0);
}

// What the caller asked to be decoded: how much, and whether channels stay apart.
struct DecodeLimit {
  uint64_t maxFrames = 0;
  bool interleave = false;
};

void Decode(const uint8_t* data, uint64_t frames, const SampleLayout& layout,
            const DecodeLimit& limit, AudioFileInfo& info) {
  uint64_t decoded = frames < limit.maxFrames ? frames : limit.maxFrames;
  size_t perFrame = limit.interleave ? layout.channels : 1;
  info.samples.resize(static_cast<size_t>(decoded) * perFrame);
  size_t frameBytes = static_cast<size_t>(layout.bytes) * layout.channels;
  std::vector<uint32_t> run(layout.channels, 0);
  float peak = 0.0f;
  for (uint64_t f = 0; f < decoded; ++f) {
    const uint8_t* frame = data + f * frameBytes;
    double sum = 0.0;
    for (uint16_t c = 0; c < layout.channels; ++c) {
      bool fullScale = false;
      float v = ReadSample(frame + c * layout.bytes, layout, fullScale);
      sum += v;
      if (limit.interleave) info.samples[static_cast<size_t>(f) * perFrame + c] = v;
      float magnitude = std::fabs(v);
      if (magnitude > peak) peak = magnitude;
      if (fullScale) {
        if (++run[c] == 3) ++info.clippedRuns;
      } else {
        run[c] = 0;
      }
    }
    if (!limit.interleave)
      info.samples[static_cast<size_t>(f)] = static_cast<float>(sum / layout.channels);
  }
  info.peak = peak;
}

AudioFileInfo Verdict(AudioVerdict verdict, AudioFileInfo info = {}) {
  info.verdict = verdict;
  info.samples.clear();
  info.frames = 0;
  info.streamOffset = 0;
  info.streamSize = 0;
  return info;
}

// One MPEG audio frame header at p (four bytes): the sample rate and channels it gives and
// the frame's length in bytes (0 for a free-format frame, whose length no header gives), or
// false when the bytes are no valid header.
bool ReadMpegHeader(const uint8_t* p, uint32_t& rate, uint16_t& channels, uint32_t& frameBytes) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  unsigned version = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
  unsigned layer = (p[1] >> 1) & 3;    // 0: reserved, 1: III, 2: II, 3: I
  unsigned bitrateIndex = p[2] >> 4;   // 0: free format, 15: invalid
  unsigned rateIndex = (p[2] >> 2) & 3;
  if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
  static const uint32_t kRates[3] = {44100, 48000, 32000};
  rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  channels = (p[3] >> 6) == 3 ? 1 : 2;
  // kbit/s by [MPEG-1 or not][layer I, II, III][index].
  static const uint16_t kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  bool mpeg1 = version == 3;
  unsigned layerRow = 3 - layer;  // 0: I, 1: II, 2: III
  uint32_t bitsPerSecond = 1000u * kBitrates[mpeg1 ? 0 : 1][layerRow][bitrateIndex];
  uint32_t padding = (p[2] >> 1) & 1;
  if (layerRow == 0) {
    frameBytes = (12 * bitsPerSecond / rate + padding) * 4;
  } else {
    uint32_t perFrame = layerRow == 2 && !mpeg1 ? 72 : 144;
    frameBytes = perFrame * bitsPerSecond / rate + padding;
  }
  return true;
}

// An MPEG audio stream at bytes + pos plays only when a second frame header follows the
// first one exactly where its length says: a lone sync word is common in any binary data.
AudioFileInfo ProbeMpegFrames(const uint8_t* bytes, size_t size, size_t pos, AudioFileInfo info) {
  uint32_t frameBytes = 0;
  if (size - pos < 4 || !ReadMpegHeader(bytes + pos, info.sampleRate, info.channels, frameBytes)) {
    return Verdict(size - pos < 4 ? AudioVerdict::kTruncated : AudioVerdict::kNoSignature,
                   size - pos < 4 ? info : AudioFileInfo{});
  }
  if (frameBytes == 0) return Verdict(AudioVerdict::kUndecodable, info);
  uint64_t next = static_cast<uint64_t>(pos) + frameBytes;
  if (next + 4 > size) return Verdict(AudioVerdict::kTruncated, info);
  uint32_t nextRate = 0, nextBytes = 0;
  uint16_t nextChannels = 0;
  if (!ReadMpegHeader(bytes + next, nextRate, nextChannels, nextBytes) ||
      nextRate != info.sampleRate) {
    return Verdict(AudioVerdict::kUndecodable, info);
  }
  info.streamOffset = pos;
  info.streamSize = size - pos;
  info.verdict = AudioVerdict::kPlayableOpaque;
  return info;
}

// Bare MPEG audio: an optional ID3v2 tag, then a frame header.
AudioFileInfo ProbeMpeg(const uint8_t* bytes, size_t size) {
  AudioFileInfo info;
  info.container = AudioContainer::kMp3;
  info.encoding = AudioEncoding::kMpeg;
  size_t pos = 0;
  if (size >= 3 && std::memcmp(bytes, "ID3", 3) == 0) {
    if (size < 10) return Verdict(AudioVerdict::kTruncated, info);
    // The tag's length is "sync-safe": seven bits in each of four bytes.
    uint32_t tagSize = (bytes[6] & 0x7Fu) << 21 | (bytes[7] & 0x7Fu) << 14 |
                       (bytes[8] & 0x7Fu) << 7 | (bytes[9] & 0x7Fu);
    uint64_t end = 10ull + tagSize + ((bytes[5] & 0x10) ? 10 : 0);
    if (end + 4 > size) return Verdict(AudioVerdict::kTruncated, info);
    pos = static_cast<size_t>(end);
  }
  return ProbeMpegFrames(bytes, size, pos, info);
}

// An Ogg Vorbis stream at bytes + offset counts only when its headers and first audio
// decode, as they must for the library to play anything.
AudioFileInfo CheckVorbis(const uint8_t* bytes, uint64_t offset, uint64_t size,
                          AudioFileInfo info) {
  info.container = AudioContainer::kOgg;
  info.encoding = AudioEncoding::kOggVorbis;
  switch (tools::CheckOggVorbis(bytes + offset, static_cast<size_t>(size))) {
    case tools::VorbisCheck::kDecodes:
      break;
    case tools::VorbisCheck::kCutShort:
      return Verdict(AudioVerdict::kTruncated, info);
    case tools::VorbisCheck::kDoesNotDecode:
      return Verdict(AudioVerdict::kUndecodable, info);
  }
  info.streamOffset = offset;
  info.streamSize = size;
  info.verdict = AudioVerdict::kPlayableOpaque;
  return info;
}

// An Ogg stream: its first page must hold the identification header of a codec the library
// decodes, which for Ogg is Vorbis alone.
AudioFileInfo ProbeOgg(const uint8_t* bytes, size_t size) {
  AudioFileInfo info;
  info.container = AudioContainer::kOgg;
  if (size < 27) return Verdict(AudioVerdict::kTruncated, info);
  size_t segments = bytes[26];
  size_t packet = 27 + segments;
  if (packet > size) return Verdict(AudioVerdict::kTruncated, info);
  size_t available = size - packet;
  const uint8_t* p = bytes + packet;
  if (available >= 7 && p[0] == 1 && std::memcmp(p + 1, "vorbis", 6) == 0) {
    if (available < 16) return Verdict(AudioVerdict::kTruncated, info);
    info.encoding = AudioEncoding::kOggVorbis;
    info.channels = p[11];
    info.sampleRate = Le32(p + 12);
    if (info.channels == 0 || info.sampleRate == 0) return Verdict(AudioVerdict::kBadFormat, info);
    return CheckVorbis(bytes, 0, size, info);
  }
  // Opus, FLAC or anything else in Ogg needs an add-on the module does not load.
  if (available < 8) return Verdict(AudioVerdict::kTruncated, info);
  return Verdict(AudioVerdict::kNoDecoder, info);
}

// The format and sound-data chunks of a RIFF or FORM file, found by walking its chunks.
struct Chunks {
  const uint8_t* format = nullptr;
  uint32_t formatSize = 0;
  const uint8_t* data = nullptr;
  uint64_t dataSize = 0;
  bool dataCut = false;  // the sound data stops before the size its header gives
};

// Walks the chunks after the 12-byte file header; once both chunks are found the rest is not
// looked at. kPlayable when nothing is wrong with the walk itself (either chunk may still be
// missing).
AudioVerdict WalkChunks(const uint8_t* bytes, size_t size, bool bigEndian, const char* formatTag,
                        const char* dataTag, Chunks& out) {
  AudioVerdict verdict = AudioVerdict::kPlayable;
  IffWalk walked = WalkIffChunks(
      bytes, size,
      [&](const IffChunk& chunk) {
        bool isFormat = chunk.Is(formatTag) && out.format == nullptr;
        bool isData = chunk.Is(dataTag) && out.data == nullptr;
        // A writer that cannot seek back (a pipe) leaves the data size at its largest value,
        // meaning "to the end of the file".
        if (isData && !bigEndian && chunk.size == 0xFFFFFFFFu) {
          out.data = chunk.body;
          out.dataSize = chunk.left;
          return false;
        }
        if (chunk.size > chunk.left) {
          // A format header or sound data that stops short is a cut file; any other chunk
          // whose size overshoots hides whatever should follow it.
          if (isFormat) {
            verdict = AudioVerdict::kTruncated;
          } else if (!isData) {
            verdict = AudioVerdict::kChunkPastEnd;
          } else {
            // Its format is still worth reading so that the report says what it was.
            out.data = chunk.body;
            out.dataSize = chunk.left;
            out.dataCut = true;
          }
          return false;
        }
        if (isFormat) {
          out.format = chunk.body;
          out.formatSize = chunk.size;
        } else if (isData) {
          out.data = chunk.body;
          out.dataSize = chunk.size;
        }
        return out.format == nullptr || out.data == nullptr;
      },
      bigEndian ? IffOrder::kBigEndian : IffOrder::kLittleEndian);
  return walked == IffWalk::kHeaderCut ? AudioVerdict::kTruncated : verdict;
}

AudioFileInfo ProbeRiff(const uint8_t* bytes, size_t size, const DecodeLimit& limit) {
  AudioFileInfo info;
  info.container = AudioContainer::kRiffWave;
  if (size < 12) return Verdict(AudioVerdict::kTruncated, info);

  Chunks chunks;
  AudioVerdict walked = WalkChunks(bytes, size, false, "fmt ", "data", chunks);
  if (walked != AudioVerdict::kPlayable) return Verdict(walked, info);
  const uint8_t* format = chunks.format;
  const uint8_t* data = chunks.data;
  if (format == nullptr || chunks.formatSize < 16) return Verdict(AudioVerdict::kTruncated, info);

  uint16_t tag = Le16(format);
  info.formatTag = tag;
  info.channels = Le16(format + 2);
  info.sampleRate = Le32(format + 4);
  uint16_t blockAlign = Le16(format + 12);
  info.bitsPerSample = Le16(format + 14);
  uint16_t validBits = info.bitsPerSample;
  if (tag == kTagExtensible) {
    info.extensible = true;
    if (chunks.formatSize < 40 || Le16(format + 16) < 22)
      return Verdict(AudioVerdict::kTruncated, info);
    validBits = Le16(format + 18);
    // The sub-format is a GUID whose first two bytes are the format tag and whose rest is
    // the fixed tail {xxxxxxxx-0000-0010-8000-00AA00389B71}.
    static const uint8_t kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    tag = Le16(format + 24);
    info.formatTag = tag;
    if (std::memcmp(format + 26, kTail, sizeof kTail) != 0) {
      return Verdict(AudioVerdict::kNoDecoder, info);
    }
  }

  // Compressed data in a WAV wrapper plays as the stream it holds.
  bool oggData = data != nullptr && chunks.dataSize >= 4 && Tag(data, "OggS");
  if (IsVorbisTag(tag) || oggData) {
    info.container = AudioContainer::kOgg;
    info.encoding = AudioEncoding::kOggVorbis;
    if (data == nullptr || chunks.dataSize == 0 || chunks.dataCut)
      return Verdict(AudioVerdict::kTruncated, info);
    return CheckVorbis(bytes, static_cast<uint64_t>(data - bytes), chunks.dataSize, info);
  }
  if (tag == kTagMpeg || tag == kTagMpegLayer3) {
    info.container = AudioContainer::kMp3;
    info.encoding = AudioEncoding::kMpeg;
    if (data == nullptr || chunks.dataSize == 0 || chunks.dataCut)
      return Verdict(AudioVerdict::kTruncated, info);
    // The frames are looked for in the data chunk alone, with the wrapper's fields kept.
    size_t start = static_cast<size_t>(data - bytes);
    AudioFileInfo frames =
        ProbeMpegFrames(bytes, start + static_cast<size_t>(chunks.dataSize), start, info);
    if (frames.verdict == AudioVerdict::kNoSignature)
      return Verdict(AudioVerdict::kUndecodable, info);
    frames.channels = info.channels;
    frames.sampleRate = info.sampleRate;
    return frames;
  }

  SampleLayout layout;
  layout.channels = info.channels;
  if (tag == kTagPcm) {
    info.encoding = AudioEncoding::kPcmInt;
    if (info.bitsPerSample != 8 && info.bitsPerSample != 16 && info.bitsPerSample != 24 &&
        info.bitsPerSample != 32) {
      return Verdict(AudioVerdict::kNoDecoder, info);
    }
    layout.unsigned8 = true;
  } else if (tag == kTagFloat) {
    info.encoding = AudioEncoding::kPcmFloat;
    if (info.bitsPerSample != 32 && info.bitsPerSample != 64) {
      return Verdict(AudioVerdict::kNoDecoder, info);
    }
    layout.isFloat = true;
  } else {
    return Verdict(AudioVerdict::kNoDecoder, info);
  }
  layout.bytes = info.bitsPerSample / 8;
  if (info.channels == 0 || info.sampleRate == 0 ||
      blockAlign != static_cast<uint32_t>(info.channels) * layout.bytes || validBits == 0 ||
      validBits > info.bitsPerSample) {
    return Verdict(AudioVerdict::kBadFormat, info);
  }
  if (data == nullptr || chunks.dataCut || chunks.dataSize < blockAlign) {
    return Verdict(AudioVerdict::kTruncated, info);
  }
  info.frames = chunks.dataSize / blockAlign;
  Decode(data, info.frames, layout, limit, info);
  info.verdict = AudioVerdict::kPlayable;
  return info;
}

// The 80-bit extended float AIFF stores its sample rate in.
uint32_t ExtendedToRate(const uint8_t* p) {
  int exponent = (Be16(p) & 0x7FFF) - 16383 - 63;
  uint64_t mantissa = static_cast<uint64_t>(Be32(p + 2)) << 32 | Be32(p + 6);
  if ((p[0] & 0x80) || mantissa == 0 || exponent > 0 || exponent < -63) return 0;
  double rate = std::ldexp(static_cast<double>(mantissa), exponent);
  return rate >= 4294967295.0 ? 0 : static_cast<uint32_t>(std::lround(rate));
}

AudioFileInfo ProbeAiff(const uint8_t* bytes, size_t size, const DecodeLimit& limit) {
  AudioFileInfo info;
  info.container = AudioContainer::kAiff;
  info.encoding = AudioEncoding::kPcmInt;
  if (size < 12) return Verdict(AudioVerdict::kTruncated, info);
  bool aifc = Tag(bytes + 8, "AIFC");
  Chunks chunks;
  AudioVerdict walked = WalkChunks(bytes, size, true, "COMM", "SSND", chunks);
  if (walked != AudioVerdict::kPlayable) return Verdict(walked, info);
  const uint8_t* common = chunks.format;
  const uint8_t* sound = chunks.data;
  if (common == nullptr || chunks.formatSize < (aifc ? 22u : 18u)) {
    return Verdict(AudioVerdict::kTruncated, info);
  }
  info.channels = Be16(common);
  uint32_t declaredFrames = Be32(common + 2);
  info.bitsPerSample = Be16(common + 6);
  info.sampleRate = ExtendedToRate(common + 8);
  SampleLayout layout;
  layout.channels = info.channels;
  layout.bigEndian = true;
  if (aifc) {
    const uint8_t* compression = common + 18;
    if (Tag(compression, "sowt")) {
      layout.bigEndian = false;
    } else if (Tag(compression, "fl32") || Tag(compression, "FL32")) {
      layout.isFloat = true;
      info.bitsPerSample = 32;
    } else if (Tag(compression, "fl64") || Tag(compression, "FL64")) {
      layout.isFloat = true;
      info.bitsPerSample = 64;
    } else if (!Tag(compression, "NONE") && !Tag(compression, "twos")) {
      return Verdict(AudioVerdict::kNoDecoder, info);
    }
  }
  if (layout.isFloat) info.encoding = AudioEncoding::kPcmFloat;
  if (info.bitsPerSample == 0 || (info.bitsPerSample > 32 && !layout.isFloat)) {
    return Verdict(AudioVerdict::kNoDecoder, info);
  }
  layout.bytes = static_cast<uint16_t>((info.bitsPerSample + 7) / 8);
  if (info.channels == 0 || info.sampleRate == 0) return Verdict(AudioVerdict::kBadFormat, info);
  if (sound == nullptr || chunks.dataSize < 8) return Verdict(AudioVerdict::kTruncated, info);
  uint64_t offset = Be32(sound);
  uint64_t frameBytes = static_cast<uint64_t>(layout.bytes) * layout.channels;
  uint64_t available = chunks.dataSize - 8 > offset ? chunks.dataSize - 8 - offset : 0;
  uint64_t wanted = static_cast<uint64_t>(declaredFrames) * frameBytes;
  if (chunks.dataCut && available < wanted) return Verdict(AudioVerdict::kTruncated, info);
  info.frames = (available < wanted ? available : wanted) / frameBytes;
  if (info.frames == 0) return Verdict(AudioVerdict::kTruncated, info);
  Decode(sound + 8 + offset, info.frames, layout, limit, info);
  info.verdict = AudioVerdict::kPlayable;
  return info;
}

AudioFileInfo Probe(const uint8_t* bytes, size_t size, const DecodeLimit& limit) {
  if (bytes == nullptr || size == 0) return Verdict(AudioVerdict::kEmpty);
  if (StartsLike(bytes, size, "RIFF") && (size <= 8 || StartsLike(bytes + 8, size - 8, "WAVE"))) {
    return ProbeRiff(bytes, size, limit);
  }
  if (StartsLike(bytes, size, "FORM") && (size <= 8 || StartsLike(bytes + 8, size - 8, "AIFF") ||
                                          StartsLike(bytes + 8, size - 8, "AIFC"))) {
    return ProbeAiff(bytes, size, limit);
  }
  if (StartsLike(bytes, size, "OggS")) return ProbeOgg(bytes, size);
  if (size >= 4 && (std::memcmp(bytes, "ID3", 3) == 0 || bytes[0] == 0xFF)) {
    return ProbeMpeg(bytes, size);
  }
  return Verdict(AudioVerdict::kNoSignature);
}

}  // namespace

AudioFileInfo ProbeAudioFile(const uint8_t* bytes, size_t size, uint64_t maxFrames) {
  return Probe(bytes, size, DecodeLimit{maxFrames, false});
}

AudioFileInfo ProbeAudioFileChannels(const uint8_t* bytes, size_t size, uint64_t maxFrames) {
  return Probe(bytes, size, DecodeLimit{maxFrames, true});
}

const char* AudioVerdictText(AudioVerdict verdict) {
  switch (verdict) {
    case AudioVerdict::kPlayable:
      return "plays";
    case AudioVerdict::kPlayableOpaque:
      return "plays, but cannot be looked inside";
    case AudioVerdict::kEmpty:
      return "empty file";
    case AudioVerdict::kTruncated:
      return "truncated";
    case AudioVerdict::kNoSignature:
      return "no audio signature";
    case AudioVerdict::kChunkPastEnd:
      return "a chunk size runs past the end of the file";
    case AudioVerdict::kNoDecoder:
      return "no decoder for this format";
    case AudioVerdict::kBadFormat:
      return "format fields that describe no sound";
    case AudioVerdict::kUndecodable:
      return "the sound stream does not decode";
  }
  return "unknown";
}

std::string AudioFormatText(const AudioFileInfo& info) {
  char text[64];
  switch (info.encoding) {
    case AudioEncoding::kOggVorbis:
      return "Ogg Vorbis";
    case AudioEncoding::kMpeg:
      return "MP3";
    case AudioEncoding::kPcmInt:
    case AudioEncoding::kPcmFloat: {
      const char* kind = info.encoding == AudioEncoding::kPcmInt ? "PCM" : "float";
      if (info.container == AudioContainer::kAiff) {
        std::snprintf(text, sizeof text, "AIFF %u-bit%s", info.bitsPerSample,
                      info.encoding == AudioEncoding::kPcmFloat ? " float" : "");
      } else {
        std::snprintf(text, sizeof text, "%u-bit %s%s", info.bitsPerSample, kind,
                      info.extensible ? " (extensible)" : "");
      }
      return text;
    }
    case AudioEncoding::kUnknown:
      break;
  }
  if (info.container == AudioContainer::kRiffWave && info.formatTag != 0) {
    std::snprintf(text, sizeof text, "format tag 0x%04X", info.formatTag);
    return text;
  }
  return "unknown format";
}

}  // namespace tessaline
