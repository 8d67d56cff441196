/*
 * Holds the category table and the linear exact-match search that turns a name into its row.
 */
#include "surfaces/sound_categories.hpp"

namespace tessaline {

// Row order is the index others carry: "mud" is 7, so inserting rows renumbers categories.
const SoundCategory SoundCategoryTable[kCategoryCount] = {
    {"concrete", 1.0f}, {"dirt", 0.75f},       {"glass", 0.9f}, {"grass", 0.62f}, {"gravel", 0.9f},
    {"metal", 1.0f},    {"metal_grate", 1.0f}, {"mud", 0.8f},   {"rubber", 0.6f}, {"sand", 0.62f},
    {"tile", 1.0f},     {"water", 0.9f},       {"wood", 0.95f},
};

uint8_t FindSoundCategory(std::string_view name) {
  for (int i = 0; i < kCategoryCount; ++i) {
    if (name == SoundCategoryTable[i].name) return static_cast<uint8_t>(i);
  }
  return 0;
}

}  // namespace tessaline
