#include "catalog/sound_categories.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessaline::test {
namespace {

TEST(SoundCategories, TableRowsInIndexOrder) {
  struct Row {
    const char* name;
    float factor;
  };
  const Row expected[kCategoryCount] = {
      {"concrete", 1.0f}, {"dirt", 0.75f}, {"glass", 0.9f},       {"grass", 0.62f},
      {"gravel", 0.9f},   {"metal", 1.0f}, {"metal_grate", 1.0f}, {"mud", 0.8f},
      {"rubber", 0.6f},   {"sand", 0.62f}, {"tile", 1.0f},        {"water", 0.9f},
      {"wood", 0.95f},
  };
  for (int i = 0; i < kCategoryCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(SoundCategoryTable[i].name, expected[i].name);
    EXPECT_EQ(SoundCategoryTable[i].volumeFactor, expected[i].factor);
    // Every row is found at its own index, so no name shadows a later one.
    EXPECT_EQ(FindSoundCategory(SoundCategoryTable[i].name), i);
    EXPECT_EQ(FindGround(SoundCategoryTable[i].name), i);
  }
  EXPECT_STREQ(SoundCategoryTable[kFallbackGround].name, "concrete");
  EXPECT_STREQ(SoundCategoryTable[kHostPlaysGround].name, "water");
}

TEST(SoundCategories, FindIsExact) {
  struct Case {
    std::string name;
    int index;
  };
  const Case cases[] = {
      {"metal_grate", 6},
      {"metal", 5},
      {"metal_", 0},  // a prefix of a longer name
      {"meta", 0},    // a prefix of a name
      {"metal_grate2", 0},
      {"Grass", 0},
      {"GRASS", 0},
      {"grass ", 0},
      {" grass", 0},
      {"grass", 3},
      {"", 0},
      {"concrete", 0},
      {"unknown", 0},
      {"water", 11},
      {"wood", 12},
      {std::string("mud\0x", 5), 0},  // bytes after an embedded NUL still count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindSoundCategory(c.name), c.index);
    // Only the exact names are found; every miss is told apart from concrete.
    std::optional<uint8_t> found = FindGround(c.name);
    EXPECT_EQ(found.has_value(), c.name == "concrete" || c.index != 0);
    if (found) {
      EXPECT_EQ(*found, c.index);
    }
  }
}

}  // namespace
}  // namespace tessaline::test
