/*
 * Maps surface names to category names through a table built once from a fixed list. Static
 * initialisation fills the map from the list, and lookups afterwards only read it, so they need no
 * lock. A lookup made from another file's static constructor could run before the map is ready.
 */
#include "surfaces/builtin_surfaces.hpp"

#include <utility>

namespace tessaline {

namespace {

// The host's own spellings, double R in "P_FORRESTLEAVES" and "P_FORRESTDRY" included.
const std::pair<const char*, const char*> kBuiltInList[] = {
    {"DIRT", "dirt"},
    {"DIRTTRACK", "dirt"},
    {"MUD_DRY", "dirt"},
    {"WASTEGROUND", "dirt"},
    {"WOODLANDGROUND", "dirt"},
    {"P_WASTEGROUND", "dirt"},
    {"P_WOODLAND", "dirt"},
    {"P_WOODDENSE", "dirt"},
    {"P_ROADSIDEDES", "dirt"},
    {"P_DIRTROCKY", "dirt"},
    {"P_DIRTWEEDS", "dirt"},
    {"P_FORESTSTUMPS", "dirt"},
    {"P_FORESTSTICKS", "dirt"},
    {"P_FORRESTLEAVES", "dirt"},
    {"P_FORRESTDRY", "dirt"},
    {"P_RIVEREDGE", "dirt"},
    {"P_BUILDINGSITE", "dirt"},
    {"P_GRASSDIRTMIX", "dirt"},
    {"MUD_WET", "mud"},
    {"P_MARSH", "mud"},
    {"GORE", "mud"},
    {"GLASS", "glass"},
    {"GLASS_WINDOWS_LARGE", "glass"},
    {"GLASS_WINDOWS_SMALL", "glass"},
    {"UNBREAKABLE_GLASS", "glass"},
    {"STAIRSMETAL", "metal_grate"},
    {"FLOORMETAL", "metal_grate"},
    {"RUBBER", "rubber"},
    {"PLASTIC", "rubber"},
    {"PLASTICBARRIER", "rubber"},
    {"PLASTIC_CONE", "rubber"},
    {"PLASTIC_DUMPSTER", "rubber"},
    {"BIN_BAG", "rubber"},
    {"CARPET", "rubber"},
    {"STAIRSCARPET", "rubber"},
    {"TRANSPARENT_CLOTH", "rubber"},
    {"CARDBOARDBOX", "rubber"},
    {"P_DOCKLANDS", "concrete"},
    {"P_INDUSTRIAL", "concrete"},
    {"P_DESERTROCKS", "gravel"},
};

// The categories stay pointers to the string literals in the list, so the map owns no category
// text.
SurfaceNameMap MakeBuiltInSurfaceNames() {
  SurfaceNameMap map;
  for (const auto& [surface, category] : kBuiltInList) map.emplace(surface, category);
  return map;
}

}  // namespace

// Constructed at load; the engine is constructed later and destroyed first.
const SurfaceNameMap BuiltInSurfaceNames = MakeBuiltInSurfaceNames();

// Returns null for a name that is not listed, so callers must test the result. A category returned
// points to a literal and stays valid for the whole run.
const char* FindBuiltInSurface(std::string_view surfaceName) {
  auto found = BuiltInSurfaceNames.find(surfaceName);
  return found == BuiltInSurfaceNames.end() ? nullptr : found->second;
}

}  // namespace tessaline
