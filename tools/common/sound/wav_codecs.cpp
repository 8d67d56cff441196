/*
 * Decodes A-law, u-law and IMA ADPCM recordings, and RF64 files, to interleaved float samples, and
 * passes other input on to DecodeAudio. DecodeRecording refuses FLAC first, then has ReadLayout
 * gather the format fields and the data chunk into a Layout. That Layout goes to DecodeIma for
 * ADPCM and to DecodeSamples for the other tags. Both divide by the channel count, so the check
 * for zero channels must stay ahead of them. They return false for fields they cannot use, and
 * fill in a reason only when the sound is too long.
 */
#include "wav_codecs.hpp"

#include <cmath>
#include <cstring>
#include <string>

#include "byte_order.hpp"
#include "wav_format.hpp"

namespace tessaline::tools {

namespace {

constexpr uint16_t kTagPcm = 0x0001;
constexpr uint16_t kTagFloat = 0x0003;
constexpr uint16_t kTagAlaw = 0x0006;
constexpr uint16_t kTagMulaw = 0x0007;
constexpr uint16_t kTagImaAdpcm = 0x0011;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr const char* kTooLong = "too long: over six minutes of sound; cut it into shorter files";

struct Layout {
  bool rf64 = false;
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
  // 0 when the fmt chunk is too short to give it; DecodeIma then relies on the count it works out
  // from blockAlign.
  uint16_t samplesPerBlock = 0;  // IMA ADPCM
  // Points into the caller's bytes and owns nothing, so a Layout must not outlive them.
  const uint8_t* data = nullptr;
  uint64_t dataSize = 0;
  bool cutShort = false;  // the data chunk runs past the end of the file
};

// The chunks of a RIFF or RF64 WAVE file; false when it is neither or has no fmt and data.
bool ReadLayout(const uint8_t* bytes, size_t size, Layout& out) {
  if (size < 12 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;
  out.rf64 = std::memcmp(bytes, "RF64", 4) == 0;
  if (!out.rf64 && std::memcmp(bytes, "RIFF", 4) != 0) return false;
  uint64_t ds64Data = 0;
  bool format = false;
  bool data = false;
  WalkIffChunks(bytes, size, [&](const IffChunk& chunk) {
    // What a chunk holds within the file: a cut one may still have whole fields.
    const auto holds = [&](size_t n) { return chunk.size >= n && chunk.left >= n; };
    if (chunk.Is("ds64") && holds(16)) {
      // The 64-bit data size follows the 8-byte RIFF size in ds64.
      ds64Data = Le64(chunk.body + 8);
    } else if (chunk.Is("fmt ") && holds(16)) {
      const uint8_t* f = chunk.body;
      out.tag = Le16(f);
      out.channels = Le16(f + 2);
      out.rate = Le32(f + 4);
      out.blockAlign = Le16(f + 12);
      out.bits = Le16(f + 14);
      if (holds(20)) out.samplesPerBlock = Le16(f + 18);
      // An extensible header keeps the real tag in the first two bytes of its subformat GUID, at
      // offset 24. With fewer than 40 bytes the tag stays kTagExtensible, which DecodeSamples
      // refuses.
      if (out.tag == kTagExtensible && holds(40)) out.tag = Le16(f + 24);
      format = true;
    } else if (chunk.Is("data")) {
      uint64_t length = chunk.size;
      // RF64 marks a size too large for 32 bits with all ones. The real one comes from ds64, which
      // must therefore stand before the data chunk; without it the length is 0.
      if (out.rf64 && length == 0xFFFFFFFFu) length = ds64Data;
      out.data = chunk.body;
      out.dataSize = length;
      if (length > chunk.left) {
        out.dataSize = chunk.left;
        out.cutShort = true;
      }
      data = true;
      // The walk ends at the first data chunk, so a fmt chunk placed after it is not seen and
      // ReadLayout returns false.
      return false;
    }
    return true;
  });
  return data && format;
}

// G.711 expansions, to the 16-bit values the standard gives.
int MulawValue(uint8_t byte) {
  // u-law bytes are stored inverted. For 0x80, u is 0x7F: t = 120 + 132 = 252, shifted by 7 to
  // 32256, and taking off the bias of 132 gives 32124. 0xFF gives 0.
  int u = ~byte & 0xFF;
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return (u & 0x80) ? 0x84 - t : t - 0x84;
}

int AlawValue(uint8_t byte) {
  // Every other bit is stored flipped. 0xAA becomes 0xFF: t = 240 + 264 = 504, shifted by 6 to
  // 32256. Here a set top bit means positive, and the smallest magnitude is 8, not 0.
  int a = byte ^ 0x55;
  int t = (a & 0x0F) << 4;
  int segment = (a & 0x70) >> 4;
  if (segment == 0) {
    t += 8;
  } else {
    t += 0x108;
    if (segment > 1) t <<= segment - 1;
  }
  return (a & 0x80) ? t : -t;
}

constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole nibble: magnitudes 0 to 3 shrink the step, 4 to 7 enlarge it, and the
// second half repeats the first because the sign bit plays no part.
constexpr int kImaIndexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int predictor = 0;
  int index = 0;
  int Next(int nibble) {
    int step = kImaSteps[index];
    // Each shift truncates on its own, as IMA ADPCM defines it. With step 7 and nibble 7 the sum
    // is 0 + 1 + 3 + 7 = 11, where a single 15 * 7 / 8 would give 13 and drift away from the
    // encoder.
    int diff = step >> 3;
    if (nibble & 1) diff += step >> 2;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 4) diff += step;
    predictor += (nibble & 8) ? -diff : diff;
    predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
    index += kImaIndexStep[nibble];
    // Keeps the next lookup inside the 89 entries of kImaSteps.
    index = index < 0 ? 0 : index > 88 ? 88 : index;
    return predictor;
  }
};

// Blocks of a 4-byte header per channel (the first sample and the step index), then groups of
// four bytes per channel, eight samples each, low nibble first.
bool DecodeIma(const Layout& wav, DecodedAudio& out) {
  const size_t channels = wav.channels;
  // The block must be a whole number of 4-byte groups per channel, which makes perBlock - 1 a
  // multiple of 8. It also rules out a blockAlign of 0, with which the loop below would not
  // advance.
  if (wav.bits != 4 || wav.blockAlign < 4 * channels || (wav.blockAlign % (4 * channels)) != 0)
    return false;
  // Two samples per byte after the headers, plus the one in the header: a mono block of 1024 bytes
  // holds 1020 * 2 + 1 = 2041.
  size_t perBlock = (wav.blockAlign - 4 * channels) * 2 / channels + 1;
  if (wav.samplesPerBlock != 0 && wav.samplesPerBlock != perBlock) return false;
  std::vector<ImaChannel> state(channels);
  // Each block's header reloads the state, so blocks decode independently. A partial block at the
  // end is dropped.
  for (uint64_t at = 0; at + wav.blockAlign <= wav.dataSize; at += wav.blockAlign) {
    const uint8_t* block = wav.data + at;
    if (out.samples.size() + perBlock * channels > kMaxDecodedSamples) {
      out.reason = kTooLong;
      return false;
    }
    size_t first = out.samples.size();
    out.samples.resize(first + perBlock * channels);
    for (size_t c = 0; c < channels; ++c) {
      state[c].predictor = static_cast<int16_t>(Le16(block + 4 * c));
      // The index byte comes from the file and may exceed the table, so it is clamped before Next
      // uses it.
      state[c].index = block[4 * c + 2] > 88 ? 88 : block[4 * c + 2];
      out.samples[first + c] = static_cast<float>(state[c].predictor / 32768.0);
    }
    const uint8_t* nibbles = block + 4 * channels;
    for (size_t group = 0; group < (perBlock - 1) / 8; ++group) {
      for (size_t c = 0; c < channels; ++c) {
        // In stereo, bytes 0 to 3 are the first channel's, 4 to 7 the second's, and 8 to 11 the
        // first's again.
        const uint8_t* four = nibbles + (group * channels + c) * 4;
        for (size_t k = 0; k < 8; ++k) {
          int nibble = (four[k / 2] >> ((k & 1) * 4)) & 0x0F;
          // Frame 0 was the header's predictor, so the nibbles start at frame 1.
          size_t frame = 1 + group * 8 + k;
          out.samples[first + frame * channels + c] =
              static_cast<float>(state[c].Next(nibble) / 32768.0);
        }
      }
    }
  }
  return true;
}

bool DecodeSamples(const Layout& wav, DecodedAudio& out) {
  const uint8_t* p = wav.data;
  uint64_t count = 0;
  int width = 0;
  switch (wav.tag) {
    case kTagAlaw:
    case kTagMulaw:
      width = 1;
      break;
    case kTagPcm:
      if (wav.bits != 8 && wav.bits != 16 && wav.bits != 24 && wav.bits != 32) return false;
      width = wav.bits / 8;
      break;
    case kTagFloat:
      if (wav.bits != 32 && wav.bits != 64) return false;
      width = wav.bits / 8;
      break;
    default:
      return false;
  }
  // Refuses samples padded to a wider container, such as 24-bit stereo in blocks of 8 bytes
  // instead of 6, since the loop below steps by width alone.
  if (wav.blockAlign != width * wav.channels) return false;
  // Rounds down to whole frames: 10 bytes of 16-bit stereo are 5 samples, of which 4 are kept.
  count = wav.dataSize / static_cast<uint64_t>(width) / wav.channels * wav.channels;
  if (count > kMaxDecodedSamples) {
    out.reason = kTooLong;
    return false;
  }
  out.samples.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < out.samples.size(); ++i, p += width) {
    double v = 0.0;
    if (wav.tag == kTagAlaw) {
      v = AlawValue(*p) / 32768.0;
    } else if (wav.tag == kTagMulaw) {
      v = MulawValue(*p) / 32768.0;
    } else if (wav.tag == kTagFloat) {
      if (width == 4) {
        float f;
        // Copied because p may not be aligned for a float. Values beyond 1.0 pass through
        // unclamped.
        std::memcpy(&f, p, 4);
        v = f;
      } else {
        std::memcpy(&v, p, 8);
      }
    } else if (width == 1) {
      // 8-bit PCM is unsigned around 128: 0 gives -1.0 and 255 gives 127/128.
      v = (*p - 128) / 128.0;
    } else {
      // Little-endian two's complement of width bytes, read as the top bytes of 32 bits.
      uint32_t code = 0;
      // For 16 bits the shifts are 16 and 24, so the bytes 00 40 become 0x40000000, which is 0.5.
      // The sign bit lands in bit 31 at every width.
      for (int b = 0; b < width; ++b) code |= static_cast<uint32_t>(p[b]) << (8 * (4 - width + b));
      v = static_cast<int32_t>(code) / 2147483648.0;
    }
    out.samples[i] = static_cast<float>(v);
  }
  return true;
}

// Float and PCM have only RF64 names because DecodeRecording leaves their RIFF forms to
// DecodeAudio. An unknown tag in an RF64 file is also called PCM.
const char* CodecName(const Layout& wav) {
  switch (wav.tag) {
    case kTagAlaw:
      return wav.rf64 ? "RF64 A-law" : "WAV A-law";
    case kTagMulaw:
      return wav.rf64 ? "RF64 u-law" : "WAV u-law";
    case kTagImaAdpcm:
      return wav.rf64 ? "RF64 IMA ADPCM" : "WAV IMA ADPCM";
    case kTagFloat:
      return "RF64 float";
    default:
      return "RF64 PCM";
  }
}

bool StartsWith(const uint8_t* data, size_t size, const char* magic) {
  size_t n = std::strlen(magic);
  return size >= n && std::memcmp(data, magic, n) == 0;
}

}  // namespace

DecodedAudio DecodeRecording(const uint8_t* data, size_t size) {
  // An ID3 tag may stand before a FLAC stream as before MP3 frames.
  size_t start = 0;
  if (size >= 10 && StartsWith(data, size, "ID3")) {
    // The tag's size has seven bits to a byte and leaves out the 10-byte header: 00 00 02 01 is
    // 257, so start is 267. It serves only the FLAC test; the later steps read from byte 0.
    start = 10 + ((data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 | (data[8] & 0x7F) << 7 |
                  (data[9] & 0x7F));
  }
  if (start < size && StartsWith(data + start, size - start, "fLaC")) {
    return RefusedAudio(
        "FLAC: import cannot read it (no FLAC decoder builds into the Windows tools): export "
        "it as WAV or Ogg",
        "FLAC");
  }
  Layout wav;
  if (!ReadLayout(data, size, wav) ||
      (!wav.rf64 && wav.tag != kTagAlaw && wav.tag != kTagMulaw && wav.tag != kTagImaAdpcm)) {
    return DecodeAudio(data, size);
  }
  DecodedAudio out;
  out.format = CodecName(wav);
  if (wav.channels == 0 || wav.rate == 0) return RefusedAudio("no channels or rate 0", out.format);
  if (wav.rate > kMaxSampleRateHz)
    return RefusedAudio("a sample rate no recording has", out.format);
  // Refused before decoding, although the clipped data might still give samples.
  if (wav.cutShort) return RefusedAudio("truncated", out.format);
  bool decoded = wav.tag == kTagImaAdpcm ? DecodeIma(wav, out) : DecodeSamples(wav, out);
  if (!decoded) {
    return RefusedAudio(out.reason.empty() ? "format fields that describe no sound" : out.reason,
                        out.format);
  }
  // Reached when the data chunk holds less than one whole frame or ADPCM block.
  if (out.samples.empty()) return RefusedAudio("truncated: no audio", out.format);
  out.sampleRate = static_cast<int>(wav.rate);
  out.channels = wav.channels;
  // The extreme codes: G.711's largest values, ADPCM's clamp, integer PCM's top code.
  switch (wav.tag) {
    case kTagMulaw:
      out.fullScale = MulawValue(0x80) / 32768.0f;
      break;
    case kTagAlaw:
      out.fullScale = AlawValue(0xAA) / 32768.0f;
      break;
    case kTagImaAdpcm:
      out.fullScale = 32767.0f / 32768.0f;
      break;
    case kTagPcm:
      // For 16 bits this is 1 - 1/32768, the value DecodeSamples gives the code 32767.
      out.fullScale = static_cast<float>(1.0 - std::ldexp(1.0, 1 - wav.bits));
      break;
    default:
      break;
  }
  out.ok = true;
  return out;
}

}  // namespace tessaline::tools
