// Sound files as audio editors export them, built in memory: the tests of the file judge,
// of the doctor and of the preview make their packs from these instead of shipping files.
#pragma once

#include <cstdint>
#include <vector>

namespace tessaline {

struct WavExport {
  uint16_t formatTag = 1;  // 1 integer PCM, 3 float; any other tag gets 16-bit PCM bytes
  uint16_t bits = 16;
  uint16_t channels = 1;
  uint32_t rate = 44100;
  bool extensible = false;  // tag 0xFFFE with formatTag as the sub-format
};

// A RIFF/WAVE file holding interleaved samples (1.0 is full scale; integer PCM is rounded
// and clamped, float is written as it is).
std::vector<uint8_t> BuildWavFile(const WavExport& format, const std::vector<float>& interleaved);

// A FORM/AIFF file of big-endian integer PCM (8, 16, 24 or 32 bits).
std::vector<uint8_t> BuildAiffFile(uint16_t bits, uint16_t channels, uint32_t rate,
                                   const std::vector<float>& interleaved);

// The first page of an Ogg Vorbis stream: its identification header, with a valid checksum.
std::vector<uint8_t> BuildOggVorbisStart(uint16_t channels, uint32_t rate);

// A complete Ogg Vorbis file of 0.25 s: a 440 Hz sine of peak 0.5 (and for stereo, a right
// channel of the same sine at half that), encoded once at 44100 Hz mono (11025 frames) or
// 48000 Hz stereo (12000 frames); its header is then made to say rate (the decoded samples
// stay the same). Channels other than 1 give the stereo file.
std::vector<uint8_t> BuildOggVorbisFile(uint16_t channels, uint32_t rate);
// The encoded files behind it, as they were written.
const std::vector<uint8_t>& EncodedOggVorbis(uint16_t channels);

// count MPEG-1 Layer III frames at 128 kbit/s (silent payload), after an ID3v2 tag if asked.
std::vector<uint8_t> BuildMp3Frames(uint32_t rate, uint16_t channels, int count,
                                    bool id3Tag = false);

// payload as the data chunk of a RIFF/WAVE file whose format chunk gives formatTag.
std::vector<uint8_t> WrapInWav(uint16_t formatTag, uint16_t channels, uint32_t rate,
                               const std::vector<uint8_t>& payload);

// A sine of the given peak amplitude, after leadingSilence seconds of digital silence.
std::vector<float> Tone(uint32_t rate, double seconds, double amplitude, double frequency = 440.0,
                        double leadingSilence = 0.0);

// Each sample repeated channels times, as identical interleaved channels.
std::vector<float> Spread(const std::vector<float>& mono, uint16_t channels);

}  // namespace tessaline
