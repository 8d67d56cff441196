// The decoder against files exported the way editors write them: every channel as written,
// refusals with their reason, and no decode past its bound.
#include "audio_decode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/doubles/audio_fixtures.hpp"

namespace tessaline::tools {
namespace {

// A stereo export whose right channel is the left one negated and halved, so that a mix-down
// or a swap of channels shows.
std::vector<float> StereoTone(uint32_t rate) {
  std::vector<float> left = Tone(rate, 0.05, 0.6, 500.0);
  std::vector<float> frames;
  for (float v : left) {
    frames.push_back(v);
    frames.push_back(-0.5f * v);
  }
  return frames;
}

TEST(AudioDecode, EveryUncompressedKindKeepsItsChannels) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t rate;
    double tolerance;
    const char* format;
  };
  const Case cases[] = {
      {"pcm8", BuildWavFile({1, 8, 2, 22050, false}, StereoTone(22050)), 22050, 1.0 / 128,
       "WAV 8-bit PCM"},
      {"pcm16", BuildWavFile({1, 16, 2, 44100, false}, StereoTone(44100)), 44100, 1.0 / 32768,
       "WAV 16-bit PCM"},
      {"pcm24 extensible", BuildWavFile({1, 24, 2, 48000, true}, StereoTone(48000)), 48000, 1e-6,
       "WAV 24-bit PCM"},
      {"pcm32", BuildWavFile({1, 32, 2, 96000, false}, StereoTone(96000)), 96000, 1e-7,
       "WAV 32-bit PCM"},
      {"float32", BuildWavFile({3, 32, 2, 44100, false}, StereoTone(44100)), 44100, 0.0,
       "WAV 32-bit float"},
      {"float64 extensible", BuildWavFile({3, 64, 2, 48000, true}, StereoTone(48000)), 48000, 0.0,
       "WAV 64-bit float"},
      {"aiff24", BuildAiffFile(24, 2, 32000, StereoTone(32000)), 32000, 1e-6, "AIFF 24-bit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedAudio audio = DecodeAudio(c.file.data(), c.file.size());
    ASSERT_TRUE(audio.ok) << audio.reason;
    EXPECT_EQ(audio.sampleRate, static_cast<int>(c.rate));
    EXPECT_EQ(audio.channels, 2);
    EXPECT_STREQ(audio.format, c.format);
    std::vector<float> expected = StereoTone(c.rate);
    ASSERT_EQ(audio.samples.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_NEAR(audio.samples[i], expected[i], c.tolerance + 1e-7) << "sample " << i;
    }
  }
}

// The Ogg fixture is a 440 Hz sine at 0.5 left and 0.25 right: lossy, so it is compared with
// the sine it was made from, after the encoder's short fade-in.
TEST(AudioDecode, OggVorbisBareAndInsideAWav) {
  const std::vector<uint8_t>& ogg = EncodedOggVorbis(2);
  const std::vector<uint8_t> files[] = {ogg, WrapInWav(0x6771, 2, 48000, ogg),
                                        WrapInWav(1, 2, 48000, ogg)};
  for (const std::vector<uint8_t>& file : files) {
    DecodedAudio audio = DecodeAudio(file.data(), file.size());
    ASSERT_TRUE(audio.ok) << audio.reason;
    EXPECT_STREQ(audio.format, "Ogg Vorbis");
    EXPECT_EQ(audio.sampleRate, 48000);
    ASSERT_EQ(audio.channels, 2);
    ASSERT_EQ(audio.samples.size(), 2u * 12000);
    double error[2] = {0, 0}, power[2] = {0, 0};
    for (size_t f = 2000; f < 12000; ++f) {
      double sine = std::sin(2.0 * 3.14159265358979 * 440.0 * f / 48000.0);
      for (int c = 0; c < 2; ++c) {
        double want = (c == 0 ? 0.5 : 0.25) * sine;
        double e = audio.samples[2 * f + c] - want;
        error[c] += e * e;
        power[c] += want * want;
      }
    }
    for (int c = 0; c < 2; ++c) {
      EXPECT_GT(10.0 * std::log10(power[c] / error[c]), 20.0) << "channel " << c;
    }
  }
}

TEST(AudioDecode, RefusesWithTheReason) {
  std::vector<uint8_t> pcm = BuildWavFile({1, 16, 1, 44100, false}, Tone(44100, 0.1, 0.5));
  std::vector<uint8_t> cut(pcm.begin(), pcm.begin() + 44);
  std::vector<uint8_t> oggCut(EncodedOggVorbis(1).begin(), EncodedOggVorbis(1).begin() + 1000);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", {}, "empty file"},
      {"cut pcm", cut, "truncated"},
      {"ogg headers cut", oggCut, "truncated"},
      {"mp3", BuildMp3Frames(44100, 2, 3), "MP3: cannot look inside"},
      {"adpcm", BuildWavFile({2, 4, 1, 44100, false}, Tone(44100, 0.1, 0.5)),
       "no decoder for this format (format tag 0x0002)"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "no audio signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedAudio audio = DecodeAudio(c.file.data(), c.file.size());
    EXPECT_FALSE(audio.ok);
    EXPECT_EQ(audio.reason.rfind(c.reason, 0), 0u) << audio.reason;
    EXPECT_TRUE(audio.samples.empty());
  }
}

TEST(AudioDecode, ASoundOverTheBoundIsRefusedUnread) {
  // 8-bit mono: one byte per sample, so the bound plus one sample costs only that many bytes.
  std::vector<uint8_t> header = BuildWavFile({1, 8, 1, 44100, false}, std::vector<float>(1, 0.0f));
  std::vector<uint8_t> file(header.begin(), header.begin() + 44);  // up to the data
  file.resize(file.size() + kMaxDecodedSamples + 1, 128);
  uint32_t dataSize = static_cast<uint32_t>(kMaxDecodedSamples + 1);
  for (int i = 0; i < 4; ++i) file[40 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
  DecodedAudio audio = DecodeAudio(file.data(), file.size());
  EXPECT_FALSE(audio.ok);
  EXPECT_EQ(audio.reason.rfind("too long", 0), 0u) << audio.reason;
  file.resize(file.size() - 1);
  for (int i = 0; i < 4; ++i) file[40 + i] = static_cast<uint8_t>((dataSize - 1) >> (8 * i));
  EXPECT_TRUE(DecodeAudio(file.data(), file.size()).ok);
}

}  // namespace
}  // namespace tessaline::tools
