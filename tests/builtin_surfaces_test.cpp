/*
 * Compares the built-in surface table with a hand-written copy of it, then tries names that must
 * not match. The copy gives each category both as a name and as an index, so a reordered category
 * table shows up as well as a wrong entry.
 */
#include "catalog/builtin_surfaces.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "catalog/sound_categories.hpp"
#include "catalog/surface_file.hpp"

namespace tessaline::test {
namespace {

struct Entry {
  const char* surface;
  const char* category;
  int categoryIndex;
};

// The index is the row in SoundCategoryTable: "mud" is row 7, "metal_grate" row 6.
const Entry kExpected[] = {
    {"DIRT", "dirt", 1},
    {"DIRTTRACK", "dirt", 1},
    {"MUD_DRY", "dirt", 1},
    {"WASTEGROUND", "dirt", 1},
    {"WOODLANDGROUND", "dirt", 1},
    {"P_WASTEGROUND", "dirt", 1},
    {"P_WOODLAND", "dirt", 1},
    {"P_WOODDENSE", "dirt", 1},
    {"P_ROADSIDEDES", "dirt", 1},
    {"P_DIRTROCKY", "dirt", 1},
    {"P_DIRTWEEDS", "dirt", 1},
    {"P_FORESTSTUMPS", "dirt", 1},
    {"P_FORESTSTICKS", "dirt", 1},
    {"P_FORRESTLEAVES", "dirt", 1},
    {"P_FORRESTDRY", "dirt", 1},
    {"P_RIVEREDGE", "dirt", 1},
    {"P_BUILDINGSITE", "dirt", 1},
    {"P_GRASSDIRTMIX", "dirt", 1},
    {"MUD_WET", "mud", 7},
    {"P_MARSH", "mud", 7},
    {"GORE", "mud", 7},
    {"GLASS", "glass", 2},
    {"GLASS_WINDOWS_LARGE", "glass", 2},
    {"GLASS_WINDOWS_SMALL", "glass", 2},
    {"UNBREAKABLE_GLASS", "glass", 2},
    {"STAIRSMETAL", "metal_grate", 6},
    {"FLOORMETAL", "metal_grate", 6},
    {"RUBBER", "rubber", 8},
    {"PLASTIC", "rubber", 8},
    {"PLASTICBARRIER", "rubber", 8},
    {"PLASTIC_CONE", "rubber", 8},
    {"PLASTIC_DUMPSTER", "rubber", 8},
    {"BIN_BAG", "rubber", 8},
    {"CARPET", "rubber", 8},
    {"STAIRSCARPET", "rubber", 8},
    {"TRANSPARENT_CLOTH", "rubber", 8},
    {"CARDBOARDBOX", "rubber", 8},
    {"P_DOCKLANDS", "concrete", 0},
    {"P_INDUSTRIAL", "concrete", 0},
    {"P_DESERTROCKS", "gravel", 4},
};

TEST(BuiltInSurfaces, EveryEntryAndItsCategoryIndex) {
  // Together with the loop this rules out extra entries: the forty names here are distinct, so if
  // all are found and the sizes agree, nothing else is in the table.
  EXPECT_EQ(BuiltInSurfaceNames.size(), std::size(kExpected));
  for (const Entry& e : kExpected) {
    SCOPED_TRACE(e.surface);
    std::optional<uint8_t> category = FindBuiltInSurface(e.surface);
    ASSERT_TRUE(category.has_value());
    EXPECT_EQ(*category, e.categoryIndex);
    // Must be an ASSERT, since the next line indexes the table with this value.
    ASSERT_LT(*category, kCategoryCount);
    EXPECT_STREQ(SoundCategoryTable[*category].name, e.category);
  }
}

// Every built-in surface and every flag column names a ground of the table.
TEST(BuiltInSurfaces, EveryTargetIsAGround) {
  for (const auto& [surface, category] : BuiltInSurfaceNames) {
    SCOPED_TRACE(surface);
    EXPECT_LT(category, kCategoryCount);
  }
  for (uint8_t category : SurfaceFlagCategories) EXPECT_LT(category, kCategoryCount);
}

TEST(BuiltInSurfaces, NamesOutsideTheTableYieldNothing) {
  // The near misses cover case, blanks at either end, one letter too few or too many, and other
  // spellings. "GORE" with a NUL as fifth character catches a lookup that stops at the terminator.
  // CONCRETE and GRASS are category names in capitals, yet not built-in surfaces.
  const std::string misses[] = {
      "glass",
      "Glass",
      "GLASS ",
      " GLASS",
      "GLAS",
      "GLASSX",
      "",
      "P_FORESTLEAVES",  // single R is not the host's spelling
      "P_FORESTDRY",
      "P_FORRESTSTUMPS",
      "P_FORRESTSTICKS",
      "CONCRETE",
      "GRASS",
      std::string("GORE\0", 5),
      std::string(4096, 'A'),
  };
  for (const std::string& name : misses) {
    // Cut to 40 characters to keep the 4096-letter name out of failure messages.
    SCOPED_TRACE(name.substr(0, 40));
    EXPECT_FALSE(FindBuiltInSurface(name).has_value());
  }
}

}  // namespace
}  // namespace tessaline::test
