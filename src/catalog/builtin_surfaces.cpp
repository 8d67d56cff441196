/*
 * Gives a fixed set of host surface names their ground, whatever flags their lines in the surface
 * file carry. The list becomes a hash map once, during static initialisation; lookups afterwards
 * only read it, so they take no lock. ReadDataLine asks here once all nine flags have parsed but
 * before it weighs them, so "P_MARSH" is mud even when its first flag is set.
 */
#include "catalog/builtin_surfaces.hpp"

#include <utility>

#include "catalog/sound_categories.hpp"

namespace tessaline {

namespace {

// The host's own spellings, double R in "P_FORRESTLEAVES" and "P_FORRESTDRY" included.
const std::pair<const char*, uint8_t> kBuiltInList[] = {
    {"DIRT", kGroundDirt},
    {"DIRTTRACK", kGroundDirt},
    {"MUD_DRY", kGroundDirt},
    {"WASTEGROUND", kGroundDirt},
    {"WOODLANDGROUND", kGroundDirt},
    {"P_WASTEGROUND", kGroundDirt},
    {"P_WOODLAND", kGroundDirt},
    {"P_WOODDENSE", kGroundDirt},
    {"P_ROADSIDEDES", kGroundDirt},
    {"P_DIRTROCKY", kGroundDirt},
    {"P_DIRTWEEDS", kGroundDirt},
    {"P_FORESTSTUMPS", kGroundDirt},
    {"P_FORESTSTICKS", kGroundDirt},
    {"P_FORRESTLEAVES", kGroundDirt},
    {"P_FORRESTDRY", kGroundDirt},
    {"P_RIVEREDGE", kGroundDirt},
    {"P_BUILDINGSITE", kGroundDirt},
    {"P_GRASSDIRTMIX", kGroundDirt},
    {"MUD_WET", kGroundMud},
    {"P_MARSH", kGroundMud},
    {"GORE", kGroundMud},
    {"GLASS", kGroundGlass},
    {"GLASS_WINDOWS_LARGE", kGroundGlass},
    {"GLASS_WINDOWS_SMALL", kGroundGlass},
    {"UNBREAKABLE_GLASS", kGroundGlass},
    {"STAIRSMETAL", kGroundMetalGrate},
    {"FLOORMETAL", kGroundMetalGrate},
    {"RUBBER", kGroundRubber},
    {"PLASTIC", kGroundRubber},
    {"PLASTICBARRIER", kGroundRubber},
    {"PLASTIC_CONE", kGroundRubber},
    {"PLASTIC_DUMPSTER", kGroundRubber},
    {"BIN_BAG", kGroundRubber},
    {"CARPET", kGroundRubber},
    {"STAIRSCARPET", kGroundRubber},
    {"TRANSPARENT_CLOTH", kGroundRubber},
    {"CARDBOARDBOX", kGroundRubber},
    {"P_DOCKLANDS", kGroundConcrete},
    {"P_INDUSTRIAL", kGroundConcrete},
    {"P_DESERTROCKS", kGroundGravel},
};

SurfaceNameMap MakeBuiltInSurfaceNames() {
  SurfaceNameMap map;
  // emplace keeps the entry already there, so a name listed twice would silently keep the ground
  // of its earlier row.
  for (const auto& [surface, category] : kBuiltInList) map.emplace(surface, category);
  return map;
}

}  // namespace

// Constructed at load; the engine is constructed later and destroyed first.
const SurfaceNameMap BuiltInSurfaceNames = MakeBuiltInSurfaceNames();

// Case counts: "P_MARSH" gives kGroundMud, "p_marsh" gives nothing.
std::optional<uint8_t> FindBuiltInSurface(std::string_view surfaceName) {
  auto found = BuiltInSurfaceNames.find(surfaceName);
  // Index 0 is a real ground (concrete), so a miss needs its own value; ReadDataLine then goes on
  // to the flag columns.
  if (found == BuiltInSurfaceNames.end()) return std::nullopt;
  return found->second;
}

}  // namespace tessaline
