// The measure against recordings, on sounds made here: reading and preparing both sides
// alike, the descriptors, and the ratio that says how typical a take is.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "soundgen/balance.hpp"
#include "soundgen/realism_features.hpp"
#include "soundgen/references.hpp"

namespace tessaline::test {
namespace {

using namespace soundgen;
constexpr double kPi = 3.14159265358979323846;

// A decaying tone at hz, starting after silenceS of silence, at rate.
std::vector<float> Ping(double hz, double tauS, double silenceS, int rate, double seconds = 0.5) {
  std::vector<float> x(static_cast<size_t>(seconds * rate), 0.0f);
  size_t start = static_cast<size_t>(silenceS * rate);
  for (size_t i = start; i < x.size(); ++i) {
    double t = static_cast<double>(i - start) / rate;
    x[i] = static_cast<float>(0.5 * std::exp(-t / tauS) * std::sin(2 * kPi * hz * t));
  }
  return x;
}

TEST(Realism, ReadsAnyRateAsMonoAt44100AndPreparesBothSidesAlike) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / "realism_test_22k.wav";
  std::vector<float> ping = Ping(440, 0.05, 0.1, 22050);
  std::vector<float> stereo;
  for (float v : ping) stereo.insert(stereo.end(), {v, v});
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  sf_writef_float(file, stereo.data(), static_cast<sf_count_t>(ping.size()));
  sf_close(file);

  std::vector<float> mono;
  std::string error;
  ASSERT_TRUE(ReadComparable(path.string(), mono, &error)) << error;
  std::filesystem::remove(path);
  EXPECT_NEAR(static_cast<double>(mono.size()), 2.0 * ping.size(), 64);
  std::vector<float> prepared = Prepare(mono);
  // The leading 100 ms of silence is gone, the peak is at full scale.
  EXPECT_LT(prepared.size(), mono.size() - 4000);
  float peak = 0;
  for (float v : prepared) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 1.0f, 1e-6);
  // And the tone is still at 440 Hz, not an octave off.
  EXPECT_NEAR(Describe(prepared).centroidHz, 440, 60);

  EXPECT_FALSE(ReadComparable("/nonexistent/take.ogg", mono, &error));
  EXPECT_FALSE(error.empty());
}

TEST(Realism, DescriptorsFollowTheSound) {
  Descriptors low = Describe(Prepare(Ping(120, 0.02, 0, 44100)));
  Descriptors high = Describe(Prepare(Ping(6000, 0.2, 0, 44100)));
  EXPECT_GT(low.lowShare, 0.9);
  EXPECT_GT(high.highShare, 0.9);
  // 30 dB is 3.45 time constants: about 70 ms at 20 ms, all of the half second at 200 ms.
  EXPECT_NEAR(low.decay30Ms, 70, 15);
  EXPECT_GT(high.decay30Ms, 400);
  EXPECT_EQ(low.transients, 1);
  // Three separate hits are three transients.
  std::vector<float> hits = Ping(800, 0.01, 0, 44100);
  for (double at : {0.1, 0.2}) {
    std::vector<float> again = Ping(800, 0.01, at, 44100);
    for (size_t i = 0; i < hits.size(); ++i) hits[i] += again[i];
  }
  EXPECT_EQ(Describe(Prepare(hits)).transients, 3);
}

TEST(Realism, RatioGrowsWithDistanceAndMaterialsApartAreSeparated) {
  // Two materials of five takes each: tones around 300 Hz and around 3 kHz.
  std::vector<std::vector<double>> rows;
  std::vector<std::string> material;
  for (int i = 0; i < 5; ++i) {
    rows.push_back(RealismFeatures(Prepare(Ping(300 * (1 + 0.05 * i), 0.05 + 0.01 * i, 0, 44100))));
    material.push_back("low");
    rows.push_back(
        RealismFeatures(Prepare(Ping(3000 * (1 + 0.05 * i), 0.05 + 0.01 * i, 0, 44100))));
    material.push_back("high");
  }
  RecordedSet set(rows, material);
  EXPECT_EQ(set.Materials(), (std::vector<std::string>{"high", "low"}));
  std::vector<double> near = RealismFeatures(Prepare(Ping(315, 0.065, 0, 44100)));
  std::vector<double> far = RealismFeatures(Prepare(Ping(3100, 0.065, 0, 44100)));
  EXPECT_LT(set.Ratio(near, {"low"}), 1.5);
  EXPECT_GT(set.Ratio(far, {"low"}), 3 * set.Ratio(near, {"low"}));
  EXPECT_LT(set.Ratio(far, {"high"}), 1.5);
  EXPECT_LT(set.Ratio(near, {"none"}), 0);
  EXPECT_TRUE(set.Separates({"low"}, {"high"}));
  EXPECT_FALSE(set.Separates({"low"}, {"low", "high"}));
}

// White noise has 1 dB more in each third-octave band than in the one below (the bands widen
// by a third of an octave each), which the balance must show.
TEST(Realism, BalanceFollowsWhereTheEnergyIs) {
  std::vector<float> noise(44100);
  uint32_t state = 12345;
  for (float& v : noise) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<float>((state >> 8) / 16777216.0 - 0.5);
  }
  Balance white = MeasureBalance(Prepare(noise));
  double slope = (white[20] - white[0]) / 20;
  EXPECT_NEAR(slope, 1.0, 0.15);
  // A tone's energy is all in its band.
  Balance tone = MeasureBalance(Prepare(Ping(1000, 0.2, 0, 44100)));
  EXPECT_EQ(std::max_element(tone.begin(), tone.end()) - tone.begin(), 10);
  EXPECT_GT(tone[10], -0.5);
  EXPECT_LT(tone[6], -40);
  // The gap: the same shape is 0 apart; shifted 3 dB in one band, it is that band.
  BalanceGap same = CompareBalance(white, white);
  EXPECT_NEAR(same.rmsDb, 0, 1e-9);
  Balance louder = white;
  louder[12] += 9;
  BalanceGap gap = CompareBalance(louder, white);
  EXPECT_EQ(gap.worstBand, 12);
  EXPECT_NEAR(gap.worstDb, 9, 1e-9);
  EXPECT_NEAR(gap.rmsDb, 9 / std::sqrt(21.0), 1e-9);
  // A band outside 125 Hz - 8 kHz counts in the RMS but is not the worst a target holds.
  louder = white;
  louder[20] += 12;
  louder[5] += 2;
  EXPECT_EQ(CompareBalance(louder, white).worstBand, 5);
  EXPECT_NEAR(BandCentreHz(0), 100, 1e-9);
  EXPECT_NEAR(BandCentreHz(20), 10000, 1e-6);
}

// A click of 2 ms (broadband) then a low thump, and a second click at a known spacing: the
// attack sees the click's top and counts heel and toe.
TEST(Realism, AttackSeesTheClicksOfHeelAndToe) {
  auto step = [](double toeS, double clickGain) {
    std::vector<float> x(22050, 0.0f);
    uint32_t state = 99;
    auto click = [&](size_t at, double gain) {
      for (size_t i = 0; i < 88 && at + i < x.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        double noise = (state >> 8) / 8388608.0 - 1.0;
        x[at + i] += static_cast<float>(gain * noise * std::exp(-static_cast<double>(i) / 20));
      }
    };
    for (size_t i = 0; i < x.size(); ++i) {
      double t = static_cast<double>(i) / 44100;
      x[i] += static_cast<float>(0.8 * std::exp(-t / 0.04) * std::sin(2 * kPi * 90 * t));
    }
    if (clickGain > 0) {
      click(0, clickGain);
      click(static_cast<size_t>(toeS * 44100), 0.5 * clickGain);
    }
    return x;
  };
  Attack clicked = MeasureAttack(Prepare(step(0.08, 0.8)));
  Attack dull = MeasureAttack(Prepare(step(0.08, 0)));
  EXPECT_GT(clicked.highShare, 0.005);
  EXPECT_LT(dull.highShare, 0.0005);
  EXPECT_EQ(clicked.clicks, 2);
  EXPECT_NEAR(clicked.spacingMs, 80, 2);
  EXPECT_EQ(dull.clicks, 0);
  EXPECT_EQ(MeasureAttack(Prepare(step(0.12, 0.8))).clicks, 2);
  EXPECT_NEAR(MeasureAttack(Prepare(step(0.12, 0.8))).spacingMs, 120, 2);
}

// Under one step's envelope: an even hiss, the same hiss broken into a dense crackle of 1 ms
// slips of random sizes, and the even hiss with a pop every 50 ms. Only the crackle has a
// grain: the pops leap out of an even bed, which stays even between them.
TEST(Realism, TextureTellsADenseCrackleFromAnEvenHissWithPops) {
  uint32_t state = 7;
  auto uniform = [&] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  auto take = [&](int kind) {
    std::vector<float> x(static_cast<size_t>(0.4 * 44100));
    double slip = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      double t = static_cast<double>(i) / 44100, gain = std::exp(-t / 0.15);
      if (kind == 1) {
        slip *= std::exp(-1.0 / 44);
        if (uniform() < 400.0 / 44100) slip += std::exp(2.5 * (uniform() - 0.5) * 2);
        gain *= slip;
      }
      if (kind == 2 && std::fmod(t, 0.05) < 0.003) gain *= 6;
      x[i] = static_cast<float>(0.3 * gain * (2 * uniform() - 1));
    }
    return MeasureTexture(Prepare(x)).grainDb;
  };
  double even = take(0), crackle = take(1), pops = take(2);
  EXPECT_LT(even, 1.0);
  EXPECT_GT(crackle, 3.5);
  EXPECT_LT(pops, 1.5);
}

TEST(Realism, RatioAgainstAHalfUsesThatHalfsTakes) {
  // One material, two halves: tones near 300 Hz in half 0 and near 600 Hz in half 1.
  std::vector<std::vector<double>> rows;
  std::vector<std::string> material;
  std::vector<int> half;
  for (int i = 0; i < 4; ++i) {
    double hz = (i % 2 ? 600 : 300) * (1 + 0.03 * i);
    rows.push_back(RealismFeatures(Prepare(Ping(hz, 0.05 + 0.01 * i, 0, 44100))));
    material.push_back("m");
    half.push_back(i % 2);
  }
  RecordedSet set(rows, material, half);
  std::vector<double> low = RealismFeatures(Prepare(Ping(310, 0.06, 0, 44100)));
  EXPECT_LT(set.Ratio(low, {"m"}, 0), set.Ratio(low, {"m"}, 1));
  EXPECT_GT(set.Ratio(low, {"m"}, 1), 0);
  EXPECT_LT(set.Ratio(low, {"m"}, 0), 0.8 * set.Ratio(low, {"m"}));
}

TEST(Realism, RecordedFileNamesGiveTheirMaterial) {
  EXPECT_EQ(RecordedMaterial("stone3.ogg"), "stone");
  EXPECT_EQ(RecordedMaterial("linoleum.ogg"), "linoleum");
  EXPECT_EQ(RecordedMaterial("README"), "");
}

}  // namespace
}  // namespace tessaline::test
