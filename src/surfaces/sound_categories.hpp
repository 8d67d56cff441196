// The thirteen sound categories; a category's index is what the rest of the module carries.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessaline {

struct SoundCategory {
  const char* name;    // folder name and target of the surface tables
  float volumeFactor;  // multiplied into every sound of the category
};

constexpr int kCategoryCount = 13;
extern const SoundCategory SoundCategoryTable[kCategoryCount];

// Index of the first row whose name equals name exactly; 0 ("concrete") when none does.
uint8_t FindSoundCategory(std::string_view name);

}  // namespace tessaline
