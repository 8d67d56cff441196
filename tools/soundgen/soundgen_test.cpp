// The generator's parts: the measures the pack is judged by, the mastering that brings a
// take to the bars, the pack's layout and encoding, and thread-independent generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/sound_bank.hpp"
#include "catalog/sound_categories.hpp"
#include "common/sound/wav_format.hpp"
#include "platform/wildcard.hpp"
#include "soundgen/balance.hpp"
#include "soundgen/generate.hpp"
#include "soundgen/measure.hpp"
#include "soundgen/models.hpp"
#include "soundgen/pack.hpp"
#include "soundgen/realism_features.hpp"
#include "soundgen/synth.hpp"

namespace tessaline::test {
namespace {

using namespace soundgen;
constexpr double kPi = 3.14159265358979323846;

std::vector<float> Sine(double hz, double amplitude, double seconds, double phase = 0) {
  std::vector<float> x(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * i / kRate + phase));
  return x;
}

TEST(Measure, MomentaryLoudnessOfASineFollowsTheStandard) {
  // EBU Tech 3341: a 997 Hz sine at -20 dBFS peak reads -23.0 LUFS.
  EXPECT_NEAR(MaxMomentaryLufs(Sine(997, 0.1, 2.0)), -23.0, 0.2);
  // A clip shorter than the window counts whole: 200 ms fill half of it, 3 dB less.
  EXPECT_NEAR(MaxMomentaryLufs(Sine(997, 0.1, 0.2)), -26.0, 0.3);
  EXPECT_TRUE(std::isinf(MaxMomentaryLufs(std::vector<float>(4410, 0.0f))));
}

TEST(Measure, TruePeakSeesBetweenTheSamples) {
  // A quarter-rate sine sampled 45 degrees off its crests: samples reach 0.707, the wave 1.
  std::vector<float> x = Sine(kRate / 4.0, 0.5, 0.1, kPi / 4);
  EXPECT_NEAR(TruePeakDb(x), 20 * std::log10(0.5), 0.3);
  EXPECT_GT(TruePeakDb(x), 20 * std::log10(0.5 * 0.7072) + 2.5);
}

TEST(Measure, OnsetAndTail) {
  std::vector<float> x(200, 0.0f);
  x.insert(x.end(), 441, 0.02f);
  x.resize(x.size() + 441, 0.0f);
  EXPECT_NEAR(OnsetMs(x, -40), 200.0 * 1000 / kRate, 0.01);
  EXPECT_EQ(OnsetMs(x, -20), -1);
  EXPECT_LT(TailDb(x, 5), -100);
  EXPECT_NEAR(TailDb(std::vector<float>(441, 0.1f), 5), -20, 0.01);
}

TEST(Measure, BrightnessAndTimingTellSoundsApart) {
  Shape low = MeasureShape(Sine(200, 0.5, 0.3)), high = MeasureShape(Sine(5000, 0.5, 0.3));
  EXPECT_NEAR(high.brightness - low.brightness, std::log2(5000.0 / 200), 0.1);
  EXPECT_GT(high.centroidHz, 4000);
  EXPECT_LT(low.centroidHz, 400);
  std::vector<float> early = Sine(1000, 0.5, 0.1), late(kRate / 5, 0.0f);
  late.insert(late.end(), early.begin(), early.end());
  EXPECT_NEAR(MeasureShape(early).temporalCentroid, 0.05, 0.005);
  EXPECT_NEAR(MeasureShape(late).temporalCentroid, 0.25, 0.005);
}

// A noisy burst that starts late and rings far too long, and a single click: the shapes
// mastering must fix.
std::vector<float> LateLongBurst() {
  std::vector<float> x(1000, 0.0f);
  uint32_t seed = 1;
  for (int i = 0; i < 2 * kRate; ++i) {
    seed = seed * 1664525u + 1013904223u;
    double noise = static_cast<double>(seed >> 8) / (1 << 23) - 1.0;
    x.push_back(static_cast<float>(0.8 * noise * std::exp(-i / (0.08 * kRate))));
  }
  return x;
}

std::vector<float> Click() {
  std::vector<float> x(kRate / 5, 0.0f);
  x[0] = 1.0f;
  for (size_t i = 1; i < x.size(); ++i) x[i] = static_cast<float>(0.002 * std::sin(i * 0.1));
  return x;
}

// A tone that swells slowly out of silence: little crest, so at the pack's level it rises
// from far under -40 dBFS, long after it is within 35 dB of its own peak.
std::vector<float> SlowSwell() {
  std::vector<float> x(kRate / 2);
  for (size_t i = 0; i < x.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    x[i] = static_cast<float>(std::min(1.0, std::exp((t - 0.3) / 0.05)) * std::sin(t * 1800));
  }
  return x;
}

TEST(Master, MeetsTheBarsWhateverComesIn) {
  for (const auto& [name, input, slot] :
       {std::tuple{"late long burst, walk", LateLongBurst(), 0},
        std::tuple{"late long burst, land", LateLongBurst(), 7},
        std::tuple{"slow swell, jump", SlowSwell(), 6}, std::tuple{"click, run", Click(), 2}}) {
    std::vector<float> x = Master(input, slot);
    LengthLimits limits = LimitsFor(slot);
    double seconds = static_cast<double>(x.size()) / kRate;
    EXPECT_LE(seconds, limits.longest) << name;
    EXPECT_GE(seconds, limits.shortest) << name;
    EXPECT_GE(OnsetMs(x, -40), 0) << name;
    EXPECT_LE(OnsetMs(x, -40), 1.0) << name;
    EXPECT_EQ(x.back(), 0.0f) << name;
    EXPECT_LE(TruePeakDb(x), kPeakCeiling + 0.01) << name;
    if (std::string(name).rfind("click", 0) != 0) {
      EXPECT_NEAR(MaxMomentaryLufs(x), kLoudnessTarget, 0.3) << name;
    } else {
      // A lone click cannot reach the target under the ceiling without being squashed flat;
      // it stays under the ceiling, as loud as the limiter allows.
      EXPECT_LT(MaxMomentaryLufs(x), kLoudnessTarget + 0.3) << name;
    }
  }
  EXPECT_TRUE(Master({}, 0).empty());
  EXPECT_TRUE(Master(std::vector<float>(100, 0.0f), 0).empty());
}

TEST(Layout, EveryPatternOfEveryFolderWithItsTakes) {
  std::vector<PackEntry> layout = PackLayout(6);
  // Every bank of every ground folder, but of water only the jump: the game plays its own
  // steps and landings in water.
  ASSERT_EQ(layout.size(), (kCategoryCount - 1u) * kSlotCount * 6 + 1 * 6 + 6);
  std::set<std::string> paths;
  for (const PackEntry& e : layout) {
    if (e.folder == "water") EXPECT_EQ(e.slot, kJumpSlot) << e.name;
    EXPECT_TRUE(paths.insert(e.folder + "/" + e.name).second) << e.name;
    const char* pattern = e.slot == kDamageSlot ? "land_*.wav" : kBankPatterns[e.slot];
    EXPECT_TRUE(WildcardMatch(pattern, e.name.c_str())) << e.folder << "/" << e.name;
    EXPECT_EQ(e.slot == kDamageSlot, e.folder == "damage") << e.name;
  }
  EXPECT_EQ(layout.front().name, "walk_l_01.wav");
  EXPECT_EQ(layout.back().folder + "/" + layout.back().name, "damage/land_06.wav");
}

TEST(Layout, EncodedFilesAreWhatTheModuleReads) {
  std::vector<uint8_t> bytes = EncodeWav({0.0f, 0.5f, -2.0f, 2.0f}, "grass/walk_l_01");
  WavFile wav;
  ASSERT_EQ(ParseWav(bytes.data(), bytes.size(), wav), WavStatus::kAccepted);
  EXPECT_EQ(wav.format.sampleRate, 44100u);
  EXPECT_EQ(wav.format.channels, 1);
  EXPECT_EQ(wav.format.bitsPerSample, 16);
  ASSERT_EQ(wav.frameCount, 4u);
  auto sample = [&](int i) {
    return static_cast<int16_t>(wav.data[2 * i] | wav.data[2 * i + 1] << 8);
  };
  EXPECT_EQ(sample(1), 16384);
  EXPECT_EQ(sample(2), -32767);  // clipped, not wrapped
  EXPECT_EQ(sample(3), 32767);
}

TEST(Synthesis, UnknownCategoryOrSlotGivesNoSound) {
  EXPECT_TRUE(Synthesize("stone", 0, 0).empty());
  EXPECT_TRUE(Synthesize("grass", kDamageSlot, 0).empty());
  EXPECT_TRUE(Synthesize("damage", 0, 0).empty());
  EXPECT_TRUE(Synthesize("grass", -1, 0).empty());
  EXPECT_FALSE(Synthesize("damage", kDamageSlot, 0).empty());
}

TEST(Synthesis, EveryCategoryHasItsMaterialInTheModulesOrder) {
  EXPECT_TRUE(MaterialsFollowTheCategoryTable());
  for (const SoundCategory& c : SoundCategoryTable) EXPECT_FALSE(Synthesize(c.name, 0, 0).empty());
}

TEST(Synthesis, AVoicingChangesTheSoundAndTheMaterialsOwnIsTheDefault) {
  std::optional<Voicing> own = MaterialVoicing("concrete");
  ASSERT_TRUE(own.has_value());
  EXPECT_FALSE(MaterialVoicing("stone").has_value());
  EXPECT_EQ(Synthesize("concrete", kWalkLeft, 1, &*own), Synthesize("concrete", kWalkLeft, 1));
  Voicing softer = *own;
  softer.contactScale *= 2;
  EXPECT_NE(Synthesize("concrete", kWalkLeft, 1, &softer), Synthesize("concrete", kWalkLeft, 1));
}

// A hard sole on a hard floor clicks at the heel and again, smaller, at the toe; a soft one
// on rubber does not: the click is the share of the opening above 2 kHz.
TEST(Synthesis, HardFloorsClickAtHeelAndToe) {
  for (int take = 0; take < 4; ++take) {
    Attack concrete = MeasureAttack(Prepare(Synthesize("concrete", kWalkLeft, take)));
    Attack rubber = MeasureAttack(Prepare(Synthesize("rubber", kWalkLeft, take)));
    EXPECT_GE(concrete.clicks, 2) << take;
    EXPECT_GE(concrete.spacingMs, 20) << take;
    EXPECT_LE(concrete.spacingMs, 150) << take;
    EXPECT_GT(concrete.highShare, 4 * rubber.highShare) << take;
  }
}

// Glass is its own model: after the click its pane rings in a few bright modes for tens of
// milliseconds, lines in its spectrum where tile and metal floors are noisy.
TEST(Synthesis, GlassRingsInBrightModesUnlikeTileAndMetal) {
  for (int take = 0; take < 4; ++take) {
    Shape glass = MeasureShape(Synthesize("glass", kWalkLeft, take));
    EXPECT_GT(glass.centroidHz, 1500) << take;
    EXPECT_LT(glass.centroidHz, 8000) << take;
    EXPECT_GT(glass.decay20, 0.05) << take;
    for (const char* other : {"tile", "metal"})
      EXPECT_LT(glass.flatness, 0.5 * MeasureShape(Synthesize(other, kWalkLeft, take)).flatness)
          << other << " " << take;
  }
}

// A loose ground's rubbing breaks into micro-slips: its walk crackles frame by frame, where
// the same ground rubbed evenly keeps close to its envelope between the grains.
TEST(Synthesis, LooseGroundsCrackleUnderTheSole) {
  for (const char* ground : {"grass", "gravel", "dirt", "mud", "sand"}) {
    Voicing even = *MaterialVoicing(ground);
    ASSERT_GT(even.slipRatePerS, 0) << ground;
    even.slipRatePerS = 0;
    double slipping = 0, rubbing = 0;
    for (int take = 0; take < 4; ++take) {
      slipping += MeasureTexture(Prepare(Synthesize(ground, kWalkLeft, take))).grainDb / 4;
      rubbing += MeasureTexture(Prepare(Synthesize(ground, kWalkLeft, take, &even))).grainDb / 4;
    }
    EXPECT_GT(slipping, rubbing + 0.3) << ground;
  }
}

// Power of x[from, to) at hz, Hann-windowed: enough to find a partial's pitch.
double PowerAt(const Signal& x, size_t from, size_t to, double hz) {
  double re = 0, im = 0;
  for (size_t i = from; i < to; ++i) {
    double w = 0.5 - 0.5 * std::cos(2 * kPi * (i - from) / (to - from));
    re += w * x[i] * std::cos(2 * kPi * hz * i / kRate);
    im += w * x[i] * std::sin(2 * kPi * hz * i / kRate);
  }
  return re * re + im * im;
}

// The same step on the same floor with and without the sole's squeak, the same random
// numbers: what differs is the squeak alone. It must be a pitched partial in 1-3 kHz that
// glides down as the slide slows.
TEST(Synthesis, ARubberSoleSqueaksAsItSlides) {
  Floor bare{
      .modes = {.count = 2, .lowHz = 300, .highHz = 600, .tauS = 0.01, .gain = 0.6},
      .thump = {.count = 2, .lowHz = 60, .highHz = 120, .tauS = 0.03, .gain = 0.1},
      .shoe = {.contactS = 0.004, .noise = 1, .noiseTauS = 0.015, .click = 0.1, .clickTopHz = 600},
      .grit = {.gain = 0.05, .lowHz = 600, .highHz = 3000}};
  Floor squeaking = bare;
  squeaking.squeak = Squeak{.hz = 1400,
                            .endRatio = 0.7,
                            .jitter = 0.03,
                            .qHz = 500,
                            .onsetS = 0.01,
                            .lengthS = 0.08,
                            .gain = 0.8};
  for (int take = 0; take < 4; ++take) {
    Rng a(Seed("rubber", kWalkLeft, take)), b(Seed("rubber", kWalkLeft, take));
    Plan pa = MakePlan(kWalkLeft, 1, 1, a), pb = MakePlan(kWalkLeft, 1, 1, b);
    Signal plain = SolidStep(bare, pa, {}, a), with = SolidStep(squeaking, pb, {}, b);
    ASSERT_EQ(plain.size(), with.size());
    Signal squeak(with.size());
    double loudest = 0;
    for (size_t i = 0; i < with.size(); ++i) {
      squeak[i] = with[i] - plain[i];
      loudest = std::max(loudest, std::fabs(squeak[i]));
    }
    ASSERT_GT(loudest, 0) << take;
    size_t first = 0, last = squeak.size();
    while (std::fabs(squeak[first]) < 0.01 * loudest) ++first;
    while (std::fabs(squeak[last - 1]) < 0.01 * loudest) --last;
    ASSERT_GT(last - first, static_cast<size_t>(0.03 * kRate)) << take;

    // Most of its energy between 1 and 3 kHz, and a line there, not a band of noise.
    double inBand = 0, total = 0;
    std::vector<double> line;
    for (double hz = 100; hz < 10000; hz += 25) {
      double power = PowerAt(squeak, first, last, hz);
      total += power;
      if (hz >= 900 && hz <= 3000) inBand += power, line.push_back(power);
    }
    EXPECT_GT(inBand / total, 0.7) << take;
    std::sort(line.begin(), line.end());
    EXPECT_GT(line.back(), 8 * line[line.size() / 2]) << take;

    // Its pitch in the first half of the slide above the pitch in the second.
    auto pitch = [&](size_t from, size_t to) {
      double best = 0, at = 0;
      for (double hz = 700; hz < 2500; hz += 10) {
        double power = PowerAt(squeak, from, to, hz);
        if (power > best) best = power, at = hz;
      }
      return at;
    };
    size_t middle = (first + last) / 2;
    EXPECT_GT(pitch(first, middle), 1.08 * pitch(middle, last)) << take;
  }
}

TEST(Synthesis, ThreadsChangeNoByte) {
  // A slice of the pack: each kind of model, several takes.
  std::vector<PackEntry> slice;
  for (const PackEntry& e : PackLayout(2))
    if (e.folder == "metal_grate" || e.folder == "gravel" || e.folder == "water" ||
        e.folder == "mud" || e.folder == "damage")
      if (e.slot % 3 == 0 || e.slot == kDamageSlot) slice.push_back(e);
  std::vector<std::vector<uint8_t>> alone = MakePack(slice, 1), shared = MakePack(slice, 4);
  ASSERT_EQ(alone.size(), slice.size());
  for (size_t i = 0; i < slice.size(); ++i) {
    EXPECT_FALSE(alone[i].empty());
    EXPECT_TRUE(alone[i] == shared[i]) << slice[i].folder << "/" << slice[i].name;
  }
}

}  // namespace
}  // namespace tessaline::test
