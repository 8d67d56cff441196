#include "soundgen/pack.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/sound_bank.hpp"
#include "bank_use.hpp"
#include "surfaces/sound_categories.hpp"

namespace tessaline::soundgen {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// "walk_l_*.wav" with take 1 gives "walk_l_02.wav".
std::string FileName(const char* pattern, int take) {
  std::string name = pattern;
  char number[16];
  std::snprintf(number, sizeof number, "%02d", take + 1);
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
  for (int take = 0; take < takes; ++take) {
    layout.push_back({"damage", FileName("land_*.wav", take), kDamageSlot, take});
  }
  return layout;
}

std::vector<uint8_t> EncodeWav(const std::vector<float>& mono, const std::string& title) {
  // INFO strings are terminated and the chunk padded to an even size.
  std::string text = title;
  text.push_back('\0');
  if (text.size() % 2 != 0) text.push_back('\0');
  uint32_t listSize = 4 + 8 + static_cast<uint32_t>(text.size());
  uint32_t dataSize = static_cast<uint32_t>(mono.size() * 2);

  std::vector<uint8_t> out;
  out.reserve(12 + 24 + 8 + listSize + 8 + dataSize);
  PutTag(out, "RIFF");
  Put32(out, 4 + (8 + 16) + (8 + listSize) + (8 + dataSize));
  PutTag(out, "WAVE");

  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);

  PutTag(out, "LIST");
  Put32(out, listSize);
  PutTag(out, "INFO");
  PutTag(out, "INAM");
  Put32(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());

  PutTag(out, "data");
  Put32(out, dataSize);
  for (float x : mono) {
    float clipped = std::clamp(x, -1.0f, 1.0f);
    Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(clipped * 32767.0f))));
  }
  return out;
}

}  // namespace tessaline::soundgen
