/*
 * Builds sound files as byte vectors, either from float samples where 1.0 is full scale or from
 * fixed header fields. Builders append fields in file order through small big-endian and
 * little-endian writers, then go back to patch a size or checksum once the bytes it covers exist.
 * WAV layout is left to EncodeSamples and BuildWav, while the AIFF, Ogg page and MP3 headers are
 * laid out by hand. Tone and Spread make interleaved input for the sample-based builders.
 */
#include "audio_fixtures.hpp"

#include <cmath>
#include <cstring>

#include "common/sound/wav_format.hpp"

namespace tessaline {

namespace {

void Put(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}
void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PutBe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void SetLe32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

int64_t IntegerSample(float value, uint16_t bits) {
  double scale = std::ldexp(1.0, bits - 1);
  double v = std::round(static_cast<double>(value) * scale);
  if (v > scale - 1) v = scale - 1;
  if (v < -scale) v = -scale;
  return static_cast<int64_t>(v);
}

// The Ogg variant of CRC-32 goes high bit first, starts at zero and has no final inversion, so a
// common zlib-style CRC would not match. The page's own checksum field must be zero when this
// runs.
uint32_t OggCrc(const std::vector<uint8_t>& page) {
  uint32_t crc = 0;
  for (uint8_t byte : page) {
    crc ^= static_cast<uint32_t>(byte) << 24;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

}  // namespace

std::vector<uint8_t> BuildWavFile(const WavExport& format, const std::vector<float>& interleaved) {
  bool isFloat = format.formatTag == 3;
  bool isPcm = format.formatTag == 1;
  uint16_t bits = isFloat || isPcm ? format.bits : 16;
  std::vector<uint8_t> data =
      EncodeSamples(interleaved, isFloat ? SampleCoding::kFloat : SampleCoding::kPcm, bits);
  // The block size rounds the bits up to whole bytes, so 24-bit stereo gives 2 * 3 = 6 bytes a
  // frame.
  WavFormat header{format.channels, format.rate, bits,
                   static_cast<uint16_t>(format.channels * ((bits + 7) / 8))};
  WavExtras extras;
  extras.formatTag = format.formatTag;
  extras.extensible = format.extensible;
  return BuildWav(header, data.data(), data.size(), extras);
}

// The channel count must not be zero, as the frame count is divided by it, and bits must be a
// multiple of 8 for the samples to be written whole.
std::vector<uint8_t> BuildAiffFile(uint16_t bits, uint16_t channels, uint32_t rate,
                                   const std::vector<float>& interleaved) {
  std::vector<uint8_t> out;
  Put(out, "FORM");
  // A placeholder for the FORM size, which is filled in at the end.
  PutBe(out, 0, 4);
  Put(out, "AIFF");
  Put(out, "COMM");
  PutBe(out, 18, 4);
  PutBe(out, channels, 2);
  PutBe(out, interleaved.size() / channels, 4);
  PutBe(out, bits, 2);
  // The rate as an 80-bit extended float: exponent, then the mantissa with its top bit set.
  int exponent = 0;
  while ((static_cast<uint64_t>(rate) >> exponent) > 1) ++exponent;
  // For 44100 the highest set bit is bit 15, so the exponent field is 16398 and the mantissa is
  // 44100 shifted left by 48.
  PutBe(out, 16383 + exponent, 2);
  PutBe(out, static_cast<uint64_t>(rate) << (63 - exponent), 8);
  std::vector<uint8_t> sound;
  // The cast to unsigned keeps the two's complement pattern and PutBe writes just its low bytes,
  // so -1 at 16 bits becomes FF FF.
  for (float v : interleaved) PutBe(sound, static_cast<uint64_t>(IntegerSample(v, bits)), bits / 8);
  Put(out, "SSND");
  PutBe(out, sound.size() + 8, 4);
  PutBe(out, 0, 8);  // offset and block size
  out.insert(out.end(), sound.begin(), sound.end());
  // Chunks take an even number of bytes. The pad is left out of the SSND size but counted in the
  // FORM size: three 8-bit mono samples give an SSND size of 11, a file of 58 bytes and a FORM
  // size of 50.
  if (sound.size() & 1) out.push_back(0);
  uint32_t formSize = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(formSize >> (8 * (3 - i)));
  return out;
}

std::vector<uint8_t> BuildOggVorbisStart(uint16_t channels, uint32_t rate) {
  std::vector<uint8_t> packet = {1, 'v', 'o', 'r', 'b', 'i', 's'};
  PutLe(packet, 0, 4);  // version
  packet.push_back(static_cast<uint8_t>(channels));
  PutLe(packet, rate, 4);
  PutLe(packet, 0, 4);       // maximum bitrate
  PutLe(packet, 128000, 4);  // nominal bitrate
  PutLe(packet, 0, 4);       // minimum bitrate
  packet.push_back(0xB8);    // block sizes 256 and 2048
  packet.push_back(1);       // framing bit
  std::vector<uint8_t> page;
  Put(page, "OggS");
  page.push_back(0);  // version
  page.push_back(2);  // first page of the stream
  PutLe(page, 0, 8);  // granule position
  PutLe(page, 1, 4);  // stream serial number
  PutLe(page, 0, 4);  // page sequence number
  PutLe(page, 0, 4);  // checksum, filled below
  page.push_back(1);  // one segment
  // The packet is 30 bytes long. A segment length below 255 also marks the end of the packet, so
  // one entry is enough.
  page.push_back(static_cast<uint8_t>(packet.size()));
  page.insert(page.end(), packet.begin(), packet.end());
  SetLe32(page, 22, OggCrc(page));
  return page;
}

std::vector<uint8_t> BuildOggVorbisFile(uint16_t channels, uint32_t rate) {
  std::vector<uint8_t> file = EncodedOggVorbis(channels);
  // The identification header is the first page's one packet; its rate is at byte 12.
  size_t segments = file[26];
  // A page has 27 fixed bytes, then one length byte per segment, then the packet data. Adding up
  // those lengths finds where the first page ends.
  size_t packet = 27 + segments;
  size_t pageEnd = packet;
  for (size_t i = 0; i < segments; ++i) pageEnd += file[27 + i];
  SetLe32(file, packet + 12, rate);
  SetLe32(file, 22, 0);  // the checksum is taken with its own field at zero
  // Only the first page is summed, because each page carries its own checksum and the later ones
  // are unchanged.
  SetLe32(file, 22, OggCrc({file.begin(), file.begin() + static_cast<long>(pageEnd)}));
  return file;
}

std::vector<uint8_t> BuildMp3Frames(uint32_t rate, uint16_t channels, int count, bool id3Tag) {
  std::vector<uint8_t> out;
  if (id3Tag) {
    // An ID3v2.4 header whose tag holds ten bytes of padding.
    out = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  }
  int rateIndex = rate == 48000 ? 1 : rate == 32000 ? 2 : 0;
  // The division drops the fraction, which fits frames whose padding bit is clear: 417 bytes at
  // 44100, 384 at 48000 and 576 at 32000. Any other rate is written as 44100.
  size_t frameBytes = 144 * 128000 / (rate == 48000 ? 48000 : rate == 32000 ? 32000 : 44100);
  for (int i = 0; i < count; ++i) {
    size_t start = out.size();
    out.push_back(0xFF);
    out.push_back(0xFB);                                         // MPEG-1, Layer III, no CRC
    out.push_back(static_cast<uint8_t>(0x90 | rateIndex << 2));  // 128 kbit/s
    out.push_back(channels == 1 ? 0xC0 : 0x00);
    out.resize(start + frameBytes, 0);
  }
  return out;
}

std::vector<uint8_t> WrapInWav(uint16_t formatTag, uint16_t channels, uint32_t rate,
                               const std::vector<uint8_t>& payload) {
  // Foreign data has no frames of its own: one byte a block, no bits per sample.
  WavExtras extras;
  extras.formatTag = formatTag;
  return BuildWav(WavFormat{channels, rate, 0, 1}, payload.data(), payload.size(), extras);
}

std::vector<float> Tone(uint32_t rate, double seconds, double amplitude, double frequency,
                        double leadingSilence) {
  // Silence and tone are rounded to whole samples separately, and the sine starts at phase zero on
  // the first sample after the silence.
  size_t silent = static_cast<size_t>(std::lround(leadingSilence * rate));
  size_t sounding = static_cast<size_t>(std::lround(seconds * rate));
  std::vector<float> samples(silent + sounding, 0.0f);
  const double kTwoPi = 6.283185307179586;
  for (size_t i = 0; i < sounding; ++i) {
    samples[silent + i] = static_cast<float>(amplitude * std::sin(kTwoPi * frequency * i / rate));
  }
  return samples;
}

std::vector<float> Spread(const std::vector<float>& mono, uint16_t channels) {
  std::vector<float> out;
  out.reserve(mono.size() * channels);
  for (float v : mono) out.insert(out.end(), channels, v);
  return out;
}

}  // namespace tessaline
