// The slicer on recordings shaped as real steps are: a heel and a toe, a cloud of grains, a
// step far quieter than the one before, a noise floor to end in, a rustle that is no step;
// and the label track an author edits, read back as the cuts.
#include "slicer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "labels.hpp"

namespace tessaline::tools {
namespace {

constexpr int kRate = 48000;

struct Burst {
  double at;            // seconds
  double peakDb;        // dBFS of its envelope's peak
  double decayMs;       // exponential decay
  double lengthMs = 0;  // 0: until it is 80 dB down
};

// Noise bursts with a 0.5 ms attack over a noise floor: each one a heel, a toe or a grain.
std::vector<float> Recording(double seconds, double floorDb, const std::vector<Burst>& bursts,
                             unsigned seed = 3) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<float> mono(static_cast<size_t>(seconds * kRate));
  const double floor = std::pow(10.0, floorDb / 20.0);
  for (float& v : mono) v = static_cast<float>(floor * noise(random));
  for (const Burst& b : bursts) {
    const double peak = std::pow(10.0, b.peakDb / 20.0) / 3.0;
    size_t start = static_cast<size_t>(b.at * kRate);
    for (size_t i = start; i < mono.size(); ++i) {
      double ms = 1000.0 * static_cast<double>(i - start) / kRate;
      if ((b.lengthMs > 0 && ms > b.lengthMs) || ms > 18.4 * b.decayMs) break;
      double envelope = std::min(1.0, ms / 0.5) * std::exp(-ms / b.decayMs);
      mono[i] += static_cast<float>(peak * envelope * noise(random));
    }
  }
  return mono;
}

// A gravel step: a heel, then grains every 25-60 ms over 400 ms, each a few dB apart, with
// gaps between them down to the floor.
std::vector<Burst> GravelStep(double at, double peakDb, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> gap(0.025, 0.06), level(-14.0, -2.0);
  std::vector<Burst> grains = {{at, peakDb, 15.0}};
  for (double t = at + gap(random); t < at + 0.4; t += gap(random))
    grains.push_back({t, peakDb + level(random), 6.0});
  return grains;
}

double Seconds(size_t samples) {
  return static_cast<double>(samples) / kRate;
}

TEST(Slicer, OneTakePerStepAtItsOnset) {
  struct Case {
    const char* name;
    double floorDb;
    std::vector<Burst> bursts;
    std::vector<double> onsets;  // the steps' true onsets
  };
  std::vector<Burst> gravel;
  for (int k = 0; k < 5; ++k) {
    std::vector<Burst> step = GravelStep(0.3 + 0.75 * k, -8.0 - 4.0 * (k % 2), 10 + k);
    gravel.insert(gravel.end(), step.begin(), step.end());
  }
  const Case cases[] = {
      // A heel and its toe 90 ms later are one step.
      {"heel and toe",
       -70,
       {{0.3, -6, 20}, {0.39, -10, 25}, {0.9, -6, 20}, {0.99, -9, 25}, {1.5, -7, 20}},
       {0.3, 0.9, 1.5}},
      {"grains of gravel over 400 ms", -60, gravel, {0.3, 1.05, 1.8, 2.55, 3.3}},
      // The quiet step starts where it starts, not where it reaches a level set by the
      // loud one: a threshold from the loudest would find it milliseconds late.
      {"a step 12 dB quieter than the one before",
       -90,
       {{0.2, -3, 60}, {0.8, -15, 60, 400}, {1.4, -3, 60}, {2.0, -15, 40}},
       {0.2, 0.8, 1.4, 2.0}},
      // Overlapping: the next step comes before the last has decayed into the floor, once
      // it has fallen far below its peak.
      {"steps over the last one's tail",
       -90,
       {{0.2, -6, 40}, {0.55, -6, 40}, {0.9, -8, 40}},
       {0.2, 0.55, 0.9}},
      // A scuff 50 dB under the heel rises out of a -90 floor 10 ms before it: the step is
      // heard from the heel, and the take never starts in the floor before the scuff.
      {"a faint scuff before the heel",
       -90,
       {{0.29, -56, 20, 10}, {0.3, -6, 40}, {0.89, -56, 20, 10}, {0.9, -6, 40}},
       {0.3, 0.9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> mono = Recording(c.onsets.back() + 1.0, c.floorDb, c.bursts);
    Slicing s = SliceRecording(mono, kRate, {});
    ASSERT_EQ(s.takes.size(), c.onsets.size());
    EXPECT_TRUE(s.quiet.empty());
    for (size_t k = 0; k < s.takes.size(); ++k) {
      const TakeSpan& span = s.takes[k].span;
      EXPECT_NEAR(Seconds(span.onset), c.onsets[k], 0.001) << "take " << k;
      EXPECT_LE(span.begin, span.onset);
      if (k > 0) {
        EXPECT_GE(span.begin, s.takes[k - 1].span.end);
      }
    }
  }
}

// A take ends where its step has decayed into the floor: a 40 ms decay from -15.5 dBFS (RMS)
// comes within 6 dB of a -60 dBFS floor 38.5 dB down, after 180 ms; on a -90 floor the step
// ends 60 dB below its peak instead, after 280 ms; never at the longest take.
TEST(Slicer, ATakeEndsWhereItsStepMeetsTheFloor) {
  struct Case {
    double floorDb;
    double endMs;
  };
  for (const Case& c : {Case{-60, 180}, Case{-90, 280}}) {
    SCOPED_TRACE(c.floorDb);
    std::vector<float> mono = Recording(2.0, c.floorDb, {{0.3, -6, 40}});
    Slicing s = SliceRecording(mono, kRate, {});
    ASSERT_EQ(s.takes.size(), 1u);
    double length = 1000.0 * Seconds(s.takes[0].span.end - s.takes[0].span.onset);
    EXPECT_NEAR(length, c.endMs, 25.0);
  }
}

TEST(Slicer, ARustleFarBelowTheStepsIsLeftOutUnlessKept) {
  // Three steps, and between them a rustle 30 dB below them.
  std::vector<float> mono =
      Recording(3.0, -90, {{0.2, -6, 30}, {0.9, -6, 30}, {1.5, -36, 30}, {2.1, -6, 30}});
  Slicing s = SliceRecording(mono, kRate, {});
  ASSERT_EQ(s.takes.size(), 3u);
  ASSERT_EQ(s.quiet.size(), 1u);
  EXPECT_NEAR(Seconds(s.quiet[0].span.onset), 1.5, 0.002);
  EXPECT_GT(s.medianLufs - s.quiet[0].loudnessLufs, kNotAStepGainDb);
  SliceSettings keep;
  keep.keepQuiet = true;
  EXPECT_EQ(SliceRecording(mono, kRate, keep).takes.size(), 4u);
}

TEST(Slicer, OptionsChangeWhatCountsAsAStep) {
  // Two steps 180 ms apart: closer than the default least gap, apart with --min-gap 150.
  std::vector<float> close = Recording(1.5, -80, {{0.2, -6, 10}, {0.38, -6, 10}});
  EXPECT_EQ(SliceRecording(close, kRate, {}).takes.size(), 1u);
  SliceSettings gap;
  gap.minGapMs = 150;
  EXPECT_EQ(SliceRecording(close, kRate, gap).takes.size(), 2u);
  // A step 12 dB over the floor: found only with --threshold under that.
  std::vector<float> faint = Recording(1.5, -50, {{0.3, -28, 40}, {0.9, -28, 40}});
  EXPECT_EQ(SliceRecording(faint, kRate, {}).takes.size(), 0u);
  SliceSettings threshold;
  threshold.thresholdDb = 8;
  EXPECT_EQ(SliceRecording(faint, kRate, threshold).takes.size(), 2u);
  // --one-take: the whole file, less the floor before the first step and after the last.
  std::vector<float> three = Recording(2.5, -80, {{0.3, -6, 30}, {1.0, -6, 30}, {1.7, -6, 30}});
  SliceSettings one;
  one.oneTake = true;
  Slicing s = SliceRecording(three, kRate, one);
  ASSERT_EQ(s.takes.size(), 1u);
  EXPECT_NEAR(Seconds(s.takes[0].span.onset), 0.3, 0.001);
  EXPECT_GT(Seconds(s.takes[0].span.end), 1.8);
  EXPECT_LT(Seconds(s.takes[0].span.end), 2.2);
}

// Clicks every 0.25 s for 5 minutes at 1000 Hz: more steps than any bank needs, refused
// whole; steady noise has no step at all.
TEST(Slicer, ARecordingOfEndlessStepsOrOfNoiseGivesNone) {
  const int rate = 1000;
  std::vector<float> clicks(300 * rate, 0.0f);
  for (size_t i = 0; i < clicks.size(); i += rate / 4) clicks[i] = 0.9f;
  Slicing s = SliceRecording(clicks, rate, {});
  EXPECT_TRUE(s.tooMany);
  EXPECT_TRUE(s.takes.empty());
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
  std::vector<float> noise(300 * rate);
  for (float& v : noise) v = uniform(random);
  Slicing none = SliceRecording(noise, rate, {});
  EXPECT_TRUE(none.takes.empty());
  EXPECT_FALSE(none.silent);
  EXPECT_TRUE(SliceRecording(std::vector<float>(rate, 0.0f), rate, {}).silent);
}

TEST(Labels, TheCutsGoOutAndComeBackAsTheyWere) {
  std::vector<float> mono =
      Recording(3.0, -90, {{0.2, -6, 30}, {0.9, -6, 30}, {1.5, -36, 30}, {2.1, -6, 30}});
  Slicing s = SliceRecording(mono, kRate, {});
  std::string text = FormatLabels(s, kRate);
  EXPECT_NE(text.find("\ttake 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("\t") + kNotAStepLabel + "\n"), std::string::npos) << text;
  std::vector<LabelSpan> labels;
  std::string why;
  ASSERT_TRUE(ParseLabels(text, labels, why)) << why;
  ASSERT_EQ(labels.size(), 3u);  // the rustle stays out
  Slicing back = SliceAtLabels(mono, kRate, labels);
  ASSERT_EQ(back.takes.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(back.takes[k].span.begin, s.takes[k].span.begin);
    EXPECT_EQ(back.takes[k].span.end, s.takes[k].span.end);
    EXPECT_EQ(back.takes[k].name, "take " + std::to_string(k + 1));
  }
}

TEST(Labels, WhatEditorsWriteIsRead) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<double> starts, ends;
  };
  const Case cases[] = {
      // An editor's spectral label adds a line of its frequencies; CRLF; out of order.
      {"1.5\t1.9\tsecond\r\n\\\t100.0\t8000.0\r\n0.25\t0.6\tfirst\r\n",
       true,
       {0.25, 1.5},
       {0.6, 1.9}},
      // A decimal comma, a point label (an onset only), a label without a name.
      {"0,5\t0,5\tonset\n1.25\t1.75\n", true, {0.5, 1.25}, {0.5, 1.75}},
      {"0.5 0.9 spaces, not tabs\n", false, {}, {}},
      {"0.5\tlater\tname\n", false, {}, {}},
      {"-1\t0.5\tbefore the start\n", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<LabelSpan> labels;
    std::string why;
    ASSERT_EQ(ParseLabels(c.text, labels, why), c.ok) << why;
    if (!c.ok) {
      EXPECT_NE(why.find("line 1"), std::string::npos) << why;
      continue;
    }
    ASSERT_EQ(labels.size(), c.starts.size());
    for (size_t k = 0; k < labels.size(); ++k) {
      EXPECT_DOUBLE_EQ(labels[k].start, c.starts[k]);
      EXPECT_DOUBLE_EQ(labels[k].end, c.ends[k]);
    }
  }
  // A point label's take runs to the next label, a span past the end is cut at it, and one
  // wholly past the end is left out.
  std::vector<float> mono(kRate * 2, 0.1f);
  Slicing s = SliceAtLabels(mono, kRate, {{0.5, 0.5, "a"}, {0.8, 3.0, "b"}, {2.5, 2.9, "c"}});
  ASSERT_EQ(s.takes.size(), 2u);
  EXPECT_EQ(s.takes[0].span.end, static_cast<size_t>(0.8 * kRate));
  EXPECT_EQ(s.takes[1].span.end, mono.size());
}

}  // namespace
}  // namespace tessaline::tools
