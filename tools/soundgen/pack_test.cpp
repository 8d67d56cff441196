// The shipped pack's bars, checked on the files a generator run wrote (the folder comes in
// TESSALINE_TEST_PACK): coverage, format, onset, tail, peak, loudness, length, size,
// determinism, distinctness of materials and of gaits.
#include "soundgen/pack.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio/sound_bank.hpp"
#include "catalog/sound_categories.hpp"
#include "common/report/bank_use.hpp"
#include "common/sound/wav_format.hpp"
#include "platform/wildcard.hpp"
#include "soundgen/generate.hpp"
#include "soundgen/measure.hpp"

namespace tessaline::test {
namespace {

namespace fs = std::filesystem;
using soundgen::kDamageSlot;
using soundgen::kRate;

constexpr int kMinTakes = 6;

struct Take {
  std::string folder, name;
  int slot = 0;
  std::vector<uint8_t> bytes;
  std::vector<float> samples;
};

fs::path PackDir() {
  const char* dir = std::getenv("TESSALINE_TEST_PACK");
  return dir ? fs::path(dir) : fs::path();
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of the pack, by bank, read once for all the tests.
const std::map<std::pair<std::string, int>, std::vector<Take>>& Banks() {
  static std::map<std::pair<std::string, int>, std::vector<Take>> banks = [] {
    std::map<std::pair<std::string, int>, std::vector<Take>> out;
    std::vector<std::pair<std::string, int>> wanted;
    for (int c = 0; c < kCategoryCount; ++c)
      for (int slot = 0; slot < 8; ++slot)
        if (!tools::WhyBankNeverPlays(c, slot))
          wanted.emplace_back(SoundCategoryTable[c].name, slot);
    wanted.emplace_back("damage", kDamageSlot);
    for (const auto& [folder, slot] : wanted) {
      const char* pattern = slot == kDamageSlot ? "land_*.wav" : kBankPatterns[slot];
      std::vector<Take>& takes = out[{folder, slot}];
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(PackDir() / folder, ec)) {
        std::string name = entry.path().filename().string();
        if (!WildcardMatch(pattern, name.c_str())) continue;
        Take take{folder, name, slot, ReadBytes(entry.path()), {}};
        SF_INFO info{};
        SNDFILE* file = sf_open(entry.path().c_str(), SFM_READ, &info);
        if (file) {
          take.samples.resize(static_cast<size_t>(info.frames));
          sf_read_float(file, take.samples.data(), info.frames);
          sf_close(file);
        }
        takes.push_back(std::move(take));
      }
      std::sort(takes.begin(), takes.end(),
                [](const Take& a, const Take& b) { return a.name < b.name; });
    }
    return out;
  }();
  return banks;
}

std::string Id(const Take& t) {
  return t.folder + "/" + t.name;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

class Pack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(PackDir().empty()) << "TESSALINE_TEST_PACK names no folder";
    ASSERT_TRUE(fs::is_directory(PackDir())) << PackDir();
  }
};

TEST_F(Pack, EveryBankHasSeveralTakesAndNoFileIsExtra) {
  size_t counted = 0;
  for (const auto& [bank, takes] : Banks()) {
    EXPECT_GE(takes.size(), static_cast<size_t>(kMinTakes))
        << bank.first << " slot " << bank.second;
    counted += takes.size();
  }
  size_t onDisk = 0;
  for (const auto& entry : fs::recursive_directory_iterator(PackDir()))
    if (entry.is_regular_file()) ++onDisk;
  EXPECT_EQ(onDisk, counted) << "files that no bank reads";
}

TEST_F(Pack, NoTwoTakesAreTheSame) {
  std::map<std::vector<uint8_t>, std::string> seen;
  for (const auto& [bank, takes] : Banks()) {
    for (const Take& t : takes) {
      WavFile wav;
      ASSERT_EQ(ParseWav(t.bytes.data(), t.bytes.size(), wav), WavStatus::kAccepted) << Id(t);
      std::vector<uint8_t> data(wav.data, wav.data + wav.dataSize);
      auto [at, fresh] = seen.emplace(data, Id(t));
      EXPECT_TRUE(fresh) << Id(t) << " is " << at->second;
    }
    // Nor near-copies: two takes of a bank (the left and right feet too) are heard apart.
    for (size_t a = 0; a < takes.size(); ++a) {
      for (size_t b = a + 1; b < takes.size(); ++b) {
        const auto &x = takes[a].samples, &y = takes[b].samples;
        double xy = 0, xx = 1e-20, yy = 1e-20;
        for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) xy += x[i] * y[i];
        for (float v : x) xx += v * v;
        for (float v : y) yy += v * v;
        EXPECT_LT(std::fabs(xy) / std::sqrt(xx * yy), 0.9) << Id(takes[a]) << " " << takes[b].name;
      }
    }
  }
}

TEST_F(Pack, FilesAreSixteenBitMonoAt44100) {
  for (const auto& [bank, takes] : Banks()) {
    for (const Take& t : takes) {
      SF_INFO info{};
      SNDFILE* file = sf_open((PackDir() / t.folder / t.name).c_str(), SFM_READ, &info);
      ASSERT_NE(file, nullptr) << Id(t) << ": " << sf_strerror(nullptr);
      sf_close(file);
      EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16) << Id(t);
      EXPECT_EQ(info.samplerate, 44100) << Id(t);
      EXPECT_EQ(info.channels, 1) << Id(t);
      // The module's own reader takes it as the same sound.
      WavFile wav;
      ASSERT_EQ(ParseWav(t.bytes.data(), t.bytes.size(), wav), WavStatus::kAccepted) << Id(t);
      EXPECT_EQ(wav.frameCount, t.samples.size()) << Id(t);
    }
  }
}

TEST_F(Pack, SoundStartsWithTheFileAndEndsInSilence) {
  for (const auto& [bank, takes] : Banks()) {
    for (const Take& t : takes) {
      ASSERT_FALSE(t.samples.empty()) << Id(t);
      double onset = soundgen::OnsetMs(t.samples, -40);
      EXPECT_GE(onset, 0) << Id(t);
      EXPECT_LE(onset, 2.0) << Id(t);
      // No click at the end: the last sample is silence and the last 5 ms nearly so.
      EXPECT_LE(std::fabs(t.samples.back()), 1.5f / 32768) << Id(t);
      EXPECT_LT(soundgen::TailDb(t.samples, 5), -60) << Id(t);
    }
  }
}

TEST_F(Pack, TruePeakStaysUnderMinusOneDb) {
  double highest = -100;
  for (const auto& [bank, takes] : Banks()) {
    for (const Take& t : takes) {
      double peak = soundgen::TruePeakDb(t.samples);
      EXPECT_LE(peak, -1.0) << Id(t);
      highest = std::max(highest, peak);
    }
  }
  // The loudness target uses the headroom: some file comes close to the ceiling.
  EXPECT_GT(highest, -2.0);
}

TEST_F(Pack, TakesOfABankMatchInLoudnessAndBanksMatchTheTarget) {
  for (const auto& [bank, takes] : Banks()) {
    std::vector<double> loudness;
    for (const Take& t : takes) loudness.push_back(soundgen::MaxMomentaryLufs(t.samples));
    double median = Median(loudness);
    for (size_t i = 0; i < takes.size(); ++i) EXPECT_NEAR(loudness[i], median, 1.0) << Id(takes[i]);
    EXPECT_NEAR(median, soundgen::kLoudnessTarget, 1.5) << bank.first << " slot " << bank.second;
  }
}

TEST_F(Pack, LengthsSuitTheirGait) {
  for (const auto& [bank, takes] : Banks()) {
    int slot = bank.second;
    double shortest = slot <= 1 ? 0.15 : slot <= 5 ? 0.1 : 0.05;
    double longest = slot <= 1 ? 0.6 : slot <= 5 ? 0.5 : slot <= 7 ? 0.8 : 1.2;
    for (const Take& t : takes) {
      double seconds = static_cast<double>(t.samples.size()) / kRate;
      EXPECT_GE(seconds, shortest) << Id(t);
      EXPECT_LE(seconds, longest) << Id(t);
    }
  }
}

TEST_F(Pack, WholePackFitsInTwentyFourMegabytes) {
  uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(PackDir()))
    if (entry.is_regular_file()) total += entry.file_size();
  EXPECT_LE(total, 24u * 1000 * 1000);
}

TEST_F(Pack, RegeneratingGivesTheSameBytes) {
  // Another thread count than the run that wrote the folder: the bytes must not depend on
  // which thread made which file.
  std::vector<soundgen::PackEntry> layout = soundgen::PackLayout(soundgen::kDefaultTakes);
  std::vector<std::vector<uint8_t>> again = soundgen::MakePack(layout, 3);
  ASSERT_EQ(again.size(), layout.size());
  for (size_t i = 0; i < layout.size(); ++i) {
    std::vector<uint8_t> onDisk = ReadBytes(PackDir() / layout[i].folder / layout[i].name);
    EXPECT_TRUE(onDisk == again[i]) << layout[i].folder << "/" << layout[i].name;
  }
}

double Distance(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(d);
}

std::vector<double> Mean(const std::vector<std::vector<double>>& rows) {
  std::vector<double> mean(rows[0].size(), 0.0);
  for (const auto& row : rows)
    for (size_t i = 0; i < row.size(); ++i) mean[i] += row[i] / static_cast<double>(rows.size());
  return mean;
}

// The families recordings tell apart by ear: solid floors, aggregates, liquids. Mud is
// heard with the aggregates (its recorded counterpart is dirt).
enum class Family { kSolid, kAggregate, kLiquid };
struct FamilyOf {
  const char* category;
  Family family;
};
const FamilyOf kFamilies[] = {
    {"concrete", Family::kSolid}, {"tile", Family::kSolid},        {"wood", Family::kSolid},
    {"metal", Family::kSolid},    {"metal_grate", Family::kSolid}, {"glass", Family::kSolid},
    {"rubber", Family::kSolid},   {"gravel", Family::kAggregate},  {"sand", Family::kAggregate},
    {"dirt", Family::kAggregate}, {"grass", Family::kAggregate},   {"mud", Family::kAggregate},
    {"water", Family::kLiquid},
};

// Pairs within a family that recorded footsteps keep apart (`./dev realism` lists them);
// others, such as concrete and tile or wood and rubber, sound alike on recordings too.
const std::pair<const char*, const char*> kSeparatedPairs[] = {
    {"tile", "metal"}, {"tile", "metal_grate"}, {"wood", "metal"}, {"wood", "metal_grate"}};

using Rows = std::vector<std::vector<double>>;

Rows FeaturesOf(const std::string& category, int slot) {
  Rows rows;
  auto bank = Banks().find({category, slot});
  if (bank == Banks().end()) return rows;
  for (const Take& t : bank->second) rows.push_back(soundgen::Features(t.samples));
  return rows;
}

Rows Without(const Rows& rows, size_t held) {
  Rows rest;
  for (size_t t = 0; t < rows.size(); ++t)
    if (t != held) rest.push_back(rows[t]);
  return rest;
}

Family FamilyOfCategory(const std::string& category) {
  for (const FamilyOf& f : kFamilies)
    if (category == f.category) return f.family;
  ADD_FAILURE() << category << " has no family";
  return Family::kSolid;
}

// Whatever the gait, the takes of a bank, each held out of it, are nearest to a material of
// their own family, all but at most one: recordings of different families are not told
// apart take by take either (recorded dirt and tile, dirt and carpet are not). And of two
// materials recordings keep apart, every take is nearer to its own than to the other.
TEST_F(Pack, TakesAreHeardAsTheirFamilyAndAsMaterialsThatRecordingsSeparate) {
  for (int slot = 0; slot < 8; ++slot) {
    std::map<std::string, Rows> materials;
    for (const FamilyOf& f : kFamilies)
      if (Rows rows = FeaturesOf(f.category, slot); !rows.empty()) materials[f.category] = rows;
    for (const auto& [name, rows] : materials) {
      ASSERT_GE(rows.size(), 2u) << name;
      int otherFamily = 0;
      for (size_t held = 0; held < rows.size(); ++held) {
        std::string nearest = name;
        double best = Distance(rows[held], Mean(Without(rows, held)));
        for (const auto& [other, otherRows] : materials) {
          double d = Distance(rows[held], Mean(otherRows));
          if (other != name && d < best) best = d, nearest = other;
        }
        if (FamilyOfCategory(nearest) != FamilyOfCategory(name)) {
          ++otherFamily;
          std::printf("%s slot %d take %zu sounds like %s\n", name.c_str(), slot, held,
                      nearest.c_str());
        }
        for (const auto& [a, b] : kSeparatedPairs) {
          std::string other = name == a ? b : name == b ? a : "";
          if (other.empty() || !materials.count(other)) continue;
          EXPECT_LT(Distance(rows[held], Mean(Without(rows, held))),
                    Distance(rows[held], Mean(materials[other])))
              << name << " slot " << slot << " take " << held << " sounds like " << other;
        }
      }
      EXPECT_LE(otherFamily, 1) << name << " slot " << slot << ": takes heard as another family";
    }
  }
}

// Walking, running and sprinting on one ground: the faster gait is brighter and over sooner.
TEST_F(Pack, FasterGaitsAreBrighterAndShorter) {
  for (const SoundCategory& c : SoundCategoryTable) {
    if (Banks().find({c.name, kWalkLeft}) == Banks().end()) continue;  // no steps of it play
    double bright[3], centre[3];
    for (int gait = 0; gait < 3; ++gait) {
      std::vector<double> b, t;
      for (int slot : {2 * gait, 2 * gait + 1}) {
        for (const Take& take : Banks().at({c.name, slot})) {
          soundgen::Shape s = soundgen::MeasureShape(take.samples);
          b.push_back(s.brightness);
          t.push_back(s.temporalCentroid);
        }
      }
      bright[gait] = Median(b);
      centre[gait] = Median(t);
    }
    for (int gait = 0; gait < 2; ++gait) {
      EXPECT_GT(bright[gait + 1], bright[gait] + 0.05)
          << c.name << ": gait " << gait + 1 << " is not brighter than gait " << gait;
      EXPECT_LT(centre[gait + 1], centre[gait] * 0.95)
          << c.name << ": gait " << gait + 1 << " is not shorter than gait " << gait;
    }
  }
}

}  // namespace
}  // namespace tessaline::test
