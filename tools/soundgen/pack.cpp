/*
 * Turns a take count into the ordered list of files a pack holds, and one sound's samples into the
 * bytes of a WAV file. Both work in memory; writing to disk is left to the caller.
 */
#include "soundgen/pack.hpp"

#include <cstdio>

#include "audio/sound_bank.hpp"
#include "catalog/sound_categories.hpp"
#include "common/report/bank_use.hpp"
#include "common/sound/wav_format.hpp"

namespace tessaline::soundgen {

namespace {

// "walk_l_*.wav" with take 1 gives "walk_l_02.wav".
std::string FileName(const char* pattern, int take) {
  std::string name = pattern;
  char number[16];
  std::snprintf(number, sizeof number, "%02d", take + 1);
  // The pattern must hold a '*': without one, find gives npos and replace throws
  // std::out_of_range.
  name.replace(name.find('*'), 1, number);
  return name;
}

}  // namespace

std::vector<PackEntry> PackLayout(int takes) {
  std::vector<PackEntry> layout;
  for (int c = 0; c < kCategoryCount; ++c) {
    const SoundCategory& category = SoundCategoryTable[c];
    for (int slot = 0; slot < 8; ++slot) {
      // A bank the game never plays would be dead weight in the package.
      if (tools::WhyBankNeverPlays(c, slot)) continue;
      for (int take = 0; take < takes; ++take) {
        layout.push_back({category.name, FileName(kBankPatterns[slot], take), slot, take});
      }
    }
  }
  // The hard landing belongs to no category and its slot lies past the eight bank slots, so its
  // folder and pattern are spelled out here.
  for (int take = 0; take < takes; ++take) {
    layout.push_back({"damage", FileName("land_*.wav", take), kDamageSlot, take});
  }
  return layout;
}

std::vector<uint8_t> EncodeWav(const std::vector<float>& mono, const std::string& title) {
  std::vector<uint8_t> data = EncodeSamples(mono, SampleCoding::kPcmSymmetric, 16);
  return BuildWav(WavFormat{1, kRate, 16, 2}, data.data(), data.size(), {.title = title});
}

}  // namespace tessaline::soundgen
