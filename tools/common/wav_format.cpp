/*
 * Parses a WAV file in memory and builds plain PCM ones. ParseWav walks the chunks until it has a
 * format and a data chunk, then checks the format fields and returns a view into the caller's
 * bytes without copying the sound. BuildPcmWav writes a header of fixed layout, so its fields go
 * to constant offsets.
 */
#include "wav_format.hpp"

#include <cstring>

namespace tessaline {

namespace {

// Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would not
// fit an int. The bytes 44 AC 00 00 give 44100.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool MatchesPrefix(const uint8_t* bytes, size_t available, const char* tag) {
  size_t n = available < 4 ? available : 4;
  return std::memcmp(bytes, tag, n) == 0;
}

}  // namespace

WavStatus ParseWav(const uint8_t* bytes, size_t size, WavFile& out) {
  out = WavFile{};
  if (bytes == nullptr || size == 0) return WavStatus::kEmpty;
  // A file cut inside its first twelve bytes is truncated only if what is there fits.
  if (!MatchesPrefix(bytes, size, "RIFF")) return WavStatus::kNotRiffWave;
  if (size > 8 && !MatchesPrefix(bytes + 8, size - 8, "WAVE")) return WavStatus::kNotRiffWave;
  if (size < 12) return WavStatus::kTruncated;

  // The RIFF length is often wrong in files written by streaming tools, so the walk is
  // bounded by the real size only.
  const uint8_t* formatChunk = nullptr;
  uint32_t formatSize = 0;
  const uint8_t* dataChunk = nullptr;
  uint32_t dataSize = 0;
  size_t pos = 12;
  // Stops as soon as both chunks are known, so damage after them does not matter.
  while (pos < size && (formatChunk == nullptr || dataChunk == nullptr)) {
    if (size - pos < 8) return WavStatus::kTruncated;
    const uint8_t* header = bytes + pos;
    uint32_t chunkSize = Le32(header + 4);
    size_t body = pos + 8;
    // Compared with the bytes left instead of adding chunkSize to the position, a sum that could
    // wrap where size_t has 32 bits. The header check above keeps the subtraction from going below
    // zero.
    if (chunkSize > size - body) return WavStatus::kTruncated;
    if (std::memcmp(header, "fmt ", 4) == 0 && formatChunk == nullptr) {
      formatChunk = bytes + body;
      formatSize = chunkSize;
    } else if (std::memcmp(header, "data", 4) == 0 && dataChunk == nullptr) {
      dataChunk = bytes + body;
      dataSize = chunkSize;
    }
    // Chunks are padded to an even length; a missing pad byte at the very end is tolerated.
    pos = body + chunkSize + (chunkSize & 1u);
  }

  if (formatChunk == nullptr) return WavStatus::kNoFormatChunk;
  // The last field read below ends at byte 15.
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
  // Only 1, 2 or 4 passes as block align, so the division for frameCount never meets zero.
  if (format.sampleRate == 0 || format.blockAlign != format.channels * (format.bitsPerSample / 8)) {
    return WavStatus::kBadFormat;
  }
  if (dataChunk == nullptr || dataSize == 0) return WavStatus::kNoDataChunk;

  out.format = format;
  out.data = dataChunk;
  out.dataSize = dataSize;
  out.frameCount = dataSize / format.blockAlign;
  return WavStatus::kAccepted;
}

std::vector<uint8_t> BuildPcmWav(const WavFormat& format, const uint8_t* data, size_t size) {
  uint32_t dataSize = static_cast<uint32_t>(size);
  // The 44 bytes are 12 of RIFF header, 24 of fmt chunk and 8 of data chunk header. Zero filling
  // also supplies the pad byte for an odd size: 3 data bytes give a 48-byte file, with a RIFF
  // length of 40 and a data size of 3.
  std::vector<uint8_t> file(44 + size + (size & 1u), 0);
  uint8_t* p = file.data();
  auto put16 = [&](size_t at, uint32_t v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  // Low half first, which with put16 makes the whole field little-endian.
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFFu);
    put16(at + 2, v >> 16);
  };
  std::memcpy(p, "RIFF", 4);
  put32(4, static_cast<uint32_t>(file.size() - 8));
  std::memcpy(p + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, format.channels);
  put32(24, format.sampleRate);
  put32(28, format.sampleRate * format.blockAlign);
  put16(32, format.blockAlign);
  put16(34, format.bitsPerSample);
  std::memcpy(p + 36, "data", 4);
  put32(40, dataSize);
  // The guard lets data be null when size is 0.
  if (size > 0) std::memcpy(p + 44, data, size);
  return file;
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
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new status has no text.
  return "unknown";
}

}  // namespace tessaline
