#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "audio/sound_bank.hpp"
#include "platform/wildcard.hpp"
#include "soundgen/pack.hpp"
#include "soundgen/synth.hpp"
#include "support/temp_dir.hpp"
#include "surfaces/sound_categories.hpp"
#include "wav_format.hpp"

namespace tessaline::test {
namespace {

using soundgen::BuildPack;
using soundgen::kDamageSlot;
using soundgen::kRate;
using soundgen::Synthesize;

constexpr int kTakes = soundgen::kDefaultTakes;
constexpr double kPi = 3.14159265358979323846;

// Each sound is made once for all the tests that listen to it.
const std::vector<float>& Take(const std::string& category, int slot, int take) {
  static std::map<std::tuple<std::string, int, int>, std::vector<float>> made;
  auto key = std::make_tuple(category, slot, take);
  auto found = made.find(key);
  if (found == made.end()) found = made.emplace(key, Synthesize(category, slot, take)).first;
  return found->second;
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder, const char* pattern) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (WildcardMatch(pattern, name.c_str())) names.push_back(name);
  }
  return names;
}

TEST(SoundPack, EveryCategoryFolderHoldsEveryPatternWithSeveralTakes) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(soundgen::WritePack(dir.Path("sounds"), kTakes, &error)) << error;
  std::filesystem::path sounds(dir.Path("sounds"));
  for (const SoundCategory& category : SoundCategoryTable) {
    ASSERT_TRUE(std::filesystem::is_directory(sounds / category.name)) << category.name;
    size_t total = 0;
    for (const char* pattern : kBankPatterns) {
      size_t found = NamesIn(sounds / category.name, pattern).size();
      EXPECT_EQ(found, static_cast<size_t>(kTakes)) << category.name << " " << pattern;
      total += found;
    }
    // No file that no pattern takes, and none that two patterns take.
    EXPECT_EQ(total, NamesIn(sounds / category.name, "*").size()) << category.name;
  }
  EXPECT_EQ(NamesIn(sounds / "damage", "land_*.wav").size(), static_cast<size_t>(kTakes));
  EXPECT_EQ(NamesIn(sounds / "damage", "*").size(), static_cast<size_t>(kTakes));
}

TEST(SoundPack, FilesArePcmTheModuleCanPlayAndSayWhatTheyAre) {
  for (const soundgen::PackFile& file : BuildPack(2)) {
    WavFile wav;
    ASSERT_EQ(ParseWav(file.bytes.data(), file.bytes.size(), wav), WavStatus::kAccepted)
        << file.title;
    // The module plays every file at 44.1 kHz whatever its own rate says.
    EXPECT_EQ(wav.format.sampleRate, 44100u) << file.title;
    EXPECT_EQ(wav.format.channels, 1) << file.title;
    EXPECT_EQ(wav.format.bitsPerSample, 16) << file.title;
    EXPECT_GT(wav.frameCount, 0u) << file.title;
    EXPECT_EQ(file.title, file.folder + "/" + file.name.substr(0, file.name.size() - 4));
    std::string text(file.bytes.begin(), file.bytes.end());
    EXPECT_NE(text.find("INAM"), std::string::npos);
    EXPECT_NE(text.find(file.title + '\0'), std::string::npos) << file.title;
  }
}

TEST(SoundPack, SameBytesOnEveryRun) {
  std::vector<soundgen::PackFile> first = BuildPack(2), second = BuildPack(2);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].title, second[i].title);
    EXPECT_TRUE(first[i].bytes == second[i].bytes) << first[i].title;
  }
}

TEST(SoundPack, UnknownCategoryOrSlotGivesNoSound) {
  EXPECT_TRUE(Synthesize("stone", 0, 0).empty());
  EXPECT_TRUE(Synthesize("grass", kDamageSlot, 0).empty());
  EXPECT_TRUE(Synthesize("damage", 0, 0).empty());
  EXPECT_TRUE(Synthesize("grass", -1, 0).empty());
  EXPECT_FALSE(Synthesize("damage", kDamageSlot, 0).empty());
}

// --- How the sounds differ: spectral shape and length, as a listener would compare them.

void Fft(std::vector<std::complex<double>>& a) {
  size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w = std::polar(1.0, -2 * kPi / len);
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Relative energy in 16 log-spaced bands from 60 Hz to 16 kHz (Welch average), and the time by
// which 90% of the energy has arrived.
std::vector<double> Features(const std::vector<float>& sound) {
  constexpr size_t kFrame = 1024;
  constexpr int kBands = 16;
  std::vector<double> power(kFrame / 2, 0.0);
  std::vector<float> padded = sound;
  padded.resize(std::max(padded.size(), kFrame), 0.0f);
  for (size_t start = 0; start + kFrame <= padded.size(); start += kFrame / 2) {
    std::vector<std::complex<double>> frame(kFrame);
    for (size_t i = 0; i < kFrame; ++i) {
      double hann = 0.5 - 0.5 * std::cos(2 * kPi * i / (kFrame - 1));
      frame[i] = padded[start + i] * hann;
    }
    Fft(frame);
    for (size_t k = 0; k < kFrame / 2; ++k) power[k] += std::norm(frame[k]);
  }
  std::vector<double> bands(kBands, 0.0);
  double total = 0;
  for (size_t k = 1; k < kFrame / 2; ++k) {
    double hz = k * static_cast<double>(kRate) / kFrame;
    double position = std::log(hz / 60.0) / std::log(16000.0 / 60.0) * kBands;
    if (position < 0 || position >= kBands) continue;
    bands[static_cast<int>(position)] += power[k];
    total += power[k];
  }
  std::vector<double> features;
  // Bands 40 dB below the whole do not change what is heard.
  for (double b : bands) features.push_back(std::log10(b / total + 1e-4));
  double energy = 0, sum = 0;
  for (float x : sound) energy += x * x;
  size_t i = 0;
  for (; i < sound.size() && sum < 0.9 * energy; ++i) sum += sound[i] * sound[i];
  features.push_back(2.0 * std::log10(i / static_cast<double>(kRate) + 0.001));
  return features;
}

double Distance(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(d);
}

std::vector<double> Mean(const std::vector<std::vector<double>>& rows) {
  std::vector<double> mean(rows[0].size(), 0.0);
  for (const auto& row : rows)
    for (size_t i = 0; i < row.size(); ++i) mean[i] += row[i] / rows.size();
  return mean;
}

// Every take, held out of its own category, still lies nearer to the other takes of its
// category than to any other category's takes of the same slot: no two categories sound
// alike, whatever the gait.
TEST(SoundPack, EachTakeIsNearestToItsOwnCategory) {
  for (int slot = 0; slot < 8; ++slot) {
    std::map<std::string, std::vector<std::vector<double>>> features;
    for (const SoundCategory& category : SoundCategoryTable) {
      for (int take = 0; take < kTakes; ++take) {
        features[category.name].push_back(Features(Take(category.name, slot, take)));
      }
    }
    for (const auto& [name, takes] : features) {
      for (int held = 0; held < kTakes; ++held) {
        std::vector<std::vector<double>> rest;
        for (int t = 0; t < kTakes; ++t)
          if (t != held) rest.push_back(takes[t]);
        double own = Distance(takes[held], Mean(rest));
        for (const auto& [other, otherTakes] : features) {
          if (other == name) continue;
          EXPECT_LT(own, Distance(takes[held], Mean(otherTakes)))
              << name << " slot " << slot << " take " << held << " sounds like " << other;
        }
      }
    }
  }
}

double Correlation(const std::vector<float>& a, const std::vector<float>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) ab += a[i] * b[i];
  for (float x : a) aa += x * x;
  for (float x : b) bb += x * x;
  return ab / std::sqrt(aa * bb);
}

// The banks' takes are different sounds, so that playing another take is heard.
TEST(SoundPack, TakesOfOneBankAreDifferentSounds) {
  std::vector<std::pair<std::string, int>> banks;
  for (const SoundCategory& category : SoundCategoryTable)
    for (int slot = 0; slot < 8; ++slot) banks.emplace_back(category.name, slot);
  banks.emplace_back("damage", kDamageSlot);
  for (const auto& [category, slot] : banks) {
    std::vector<std::vector<float>> takes;
    for (int take = 0; take < kTakes; ++take) takes.push_back(Take(category, slot, take));
    for (int a = 0; a < kTakes; ++a) {
      // Short sounds with a body: longer than a click, shorter than a second.
      EXPECT_GT(takes[a].size(), static_cast<size_t>(kRate * 0.03)) << category << slot;
      EXPECT_LT(takes[a].size(), static_cast<size_t>(kRate * 0.9)) << category << slot;
      for (int b = a + 1; b < kTakes; ++b) {
        EXPECT_LT(Correlation(takes[a], takes[b]), 0.9)
            << category << " slot " << slot << " takes " << a << " and " << b;
      }
    }
  }
}

}  // namespace
}  // namespace tessaline::test
