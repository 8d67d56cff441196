// import's own decoders of IMA ADPCM, u-law, A-law and RF64 against libsndfile: the same
// files written by libsndfile, read by both, sample for sample.
#include "wav_codecs.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tessaline::tools {
namespace {

namespace fs = std::filesystem;

// Steps of decaying noise over a faint floor, on each channel a little apart.
std::vector<float> Recording(int rate, int channels, double seconds) {
  // The seed is fixed, so the noise does not change from run to run and a failure can be repeated.
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0.0, 1.0);
  size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<float> out(frames * channels);
  for (size_t f = 0; f < frames; ++f) {
    // Time wraps every half second, so the 1.3 s used below holds bursts starting at 0, 0.5 and
    // 1.0 s.
    double t = std::fmod(static_cast<double>(f) / rate, 0.5);
    // The envelope starts at 0.601 and falls by a factor e every 40 ms. After 0.4 s the burst is
    // down to about 0.00003, so the 0.001 floor dominates and the decoders are also compared on
    // very quiet samples.
    double envelope = 0.6 * std::exp(-t / 0.04) + 1e-3;
    for (int c = 0; c < channels; ++c)
      out[f * channels + c] = static_cast<float>(envelope * noise(random) / (3.0 + c));
  }
  return out;
}

// What Write returns. Both vectors stay empty when libsndfile cannot open the file for writing.
struct Oracle {
  std::vector<uint8_t> bytes;  // the file libsndfile wrote
  std::vector<float> samples;  // what libsndfile reads back from it
  int rate = 0;
  int channels = 0;
};

// The process id, format and channel count in the name keep test processes that run at once, and
// the cases within one, from sharing a file. The file is removed before a normal return.
Oracle Write(int format, int rate, int channels, const std::vector<float>& samples) {
  fs::path path = fs::temp_directory_path() /
                  ("tessaline-codec-" + std::to_string(getpid()) + "-" + std::to_string(format) +
                   "-" + std::to_string(channels) + ".wav");
  Oracle oracle;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    ADD_FAILURE() << sf_strerror(nullptr);
    return oracle;
  }
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
  // Closing flushes the samples and completes the header, so this must come before the file is
  // read back.
  sf_close(file);
  // libsndfile wants the format field zero when it opens a file for reading; the braces see to
  // that.
  SF_INFO read{};
  file = sf_open(path.c_str(), SFM_READ, &read);
  // Sized by what libsndfile reports, not by the input: a block codec such as IMA ADPCM may fill
  // up its last block and give back more frames than were written.
  oracle.samples.resize(static_cast<size_t>(read.frames) * read.channels);
  sf_readf_float(file, oracle.samples.data(), read.frames);
  sf_close(file);
  oracle.rate = read.samplerate;
  oracle.channels = read.channels;
  std::ifstream in(path, std::ios::binary);
  oracle.bytes.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(path);
  return oracle;
}

TEST(WavCodecs, DecodeAsLibsndfileDoes) {
  struct Case {
    const char* name;
    int format;
    int channels;
    const char* ours;
    double tolerance;  // largest difference allowed, full scale 1
  };
  const Case cases[] = {
      {"IMA ADPCM mono", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, "WAV IMA ADPCM", 1e-6},
      {"IMA ADPCM stereo", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, "WAV IMA ADPCM", 1e-6},
      {"u-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 2, "WAV u-law", 1e-6},
      {"A-law", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, "WAV A-law", 1e-6},
      {"RF64 16-bit", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, "RF64 PCM", 1e-6},
      {"RF64 24-bit", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2, "RF64 PCM", 1e-6},
      {"RF64 8-bit", SF_FORMAT_RF64 | SF_FORMAT_PCM_U8, 1, "RF64 PCM", 1e-6},
      {"RF64 float", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 1, "RF64 float", 0.0},
      {"RF64 u-law", SF_FORMAT_RF64 | SF_FORMAT_ULAW, 1, "RF64 u-law", 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Oracle oracle = Write(c.format, 48000, c.channels, Recording(48000, c.channels, 1.3));
    // Empty samples mean that Write failed, so there is nothing to compare with.
    ASSERT_FALSE(oracle.samples.empty());
    DecodedAudio ours = DecodeRecording(oracle.bytes.data(), oracle.bytes.size());
    ASSERT_TRUE(ours.ok) << ours.reason;
    EXPECT_STREQ(ours.format, c.ours);
    EXPECT_EQ(ours.sampleRate, 48000);
    EXPECT_EQ(ours.channels, c.channels);
    // This has to stop the test on a mismatch, because the loop below uses one index for both
    // vectors.
    ASSERT_EQ(ours.samples.size(), oracle.samples.size());
    double worst = 0.0, energy = 0.0;
    for (size_t i = 0; i < ours.samples.size(); ++i) {
      worst = std::max(worst, std::fabs(double(ours.samples[i]) - oracle.samples[i]));
      energy += double(oracle.samples[i]) * oracle.samples[i];
    }
    // The rms is printed, not checked. It shows that the compared signal was not silence, where a
    // small difference would say little.
    std::printf("%-17s %7zu samples, rms %.4f, largest difference %.2e\n", c.name,
                ours.samples.size(), std::sqrt(energy / ours.samples.size()), worst);
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(WavCodecs, FlacAndMp3AreRefusedWithTheWayThatWorks) {
  // The path ends in .wav, but the format makes libsndfile write a FLAC container. DecodeRecording
  // sees only the bytes, so the refusal must come from them.
  Oracle flac = Write(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, Recording(44100, 1, 0.3));
  DecodedAudio refused = DecodeRecording(flac.bytes.data(), flac.bytes.size());
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.reason.find("FLAC: "), std::string::npos) << refused.reason;
  EXPECT_NE(refused.reason.find("export it as WAV or Ogg"), std::string::npos);
  // A cut RF64 file is truncated, not undecodable.
  Oracle rf64 = Write(SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, 1, Recording(44100, 1, 0.3));
  // Half of the roughly 26 KB keeps the header and cuts inside the samples, so the sizes in the
  // header promise more than is there.
  rf64.bytes.resize(rf64.bytes.size() / 2);
  EXPECT_EQ(DecodeRecording(rf64.bytes.data(), rf64.bytes.size()).reason, "truncated");
}

}  // namespace
}  // namespace tessaline::tools
