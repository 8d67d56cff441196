// Which recorded material each of the pack's folders is heard against. The recordings are
// footstep takes of another game, fetched on demand (`./dev realism`) and never shipped;
// their file names are the material's name and a take number ("stone3.ogg", "linoleum.ogg").
#pragma once

#include <initializer_list>
#include <string_view>

namespace tessaline::soundgen {

struct Reference {
  const char* folder;                             // a category of the pack, or "damage"
  std::initializer_list<const char*> recordings;  // recorded materials, pooled
  bool hardFloor = false;  // a hard sole on a hard floor: its attack is held to the recordings'
  bool loose = false;      // a loose ground: its body's texture (grain) is held to theirs
};

// Glass has no recorded counterpart: its takes are measured, and compared with nothing.
inline const Reference kReferences[] = {
    {"concrete", {"stone"}, true},
    {"tile", {"tile"}, true},
    {"wood", {"wood"}, true},
    {"metal", {"metal"}, true},
    {"metal_grate", {"metal"}, true},
    {"gravel", {"gravel"}, false, true},
    {"grass", {"grass"}, false, true},
    {"dirt", {"dirt"}, false, true},
    {"mud", {"dirt"}, false, true},
    {"sand", {"sand"}, false, true},
    {"water", {"splash"}},
    {"rubber", {"linoleum", "carpet"}},
    {"damage", {"hitground"}},
};

// The recorded material a file belongs to: its name without the take number and extension
// ("stone3.ogg" is "stone"), or empty when it is no recorded footstep.
inline std::string_view RecordedMaterial(std::string_view fileName) {
  size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string_view stem = fileName.substr(0, dot);
  while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.remove_suffix(1);
  return stem;
}

}  // namespace tessaline::soundgen
