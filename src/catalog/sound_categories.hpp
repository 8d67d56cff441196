// The thirteen grounds (sound categories); a ground's index is what the rest of the module
// carries. The table is the one place a ground is named: folders, logs, tools and the
// packaged files are all read or generated from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaline {

// What a ground is to the module beyond its sounds.
enum class GroundRole : uint8_t {
  kPlain,      // its own banks, falling back to the fallback ground's
  kFallback,   // the banks every empty bank of another ground plays instead
  kHostPlays,  // the game plays its own steps and landings there; only the jump is ours
};

struct SoundCategory {
  const char* name;    // folder name, the key of its [Grounds] line, target of the surface tables
  float volumeFactor;  // multiplied into every sound of the category unless [Grounds] says
  GroundRole role = GroundRole::kPlain;
};

constexpr int kCategoryCount = 13;
inline constexpr SoundCategory SoundCategoryTable[kCategoryCount] = {
    {"concrete", 1.0f, GroundRole::kFallback},
    {"dirt", 0.75f},
    {"glass", 0.9f},
    {"grass", 0.62f},
    {"gravel", 0.9f},
    {"metal", 1.0f},
    {"metal_grate", 1.0f},
    {"mud", 0.8f},
    {"rubber", 0.6f},
    {"sand", 0.62f},
    {"tile", 1.0f},
    {"water", 0.9f, GroundRole::kHostPlays},
    {"wood", 0.95f},
};

// Index of the row whose name equals name exactly, or nothing.
constexpr std::optional<uint8_t> FindGround(std::string_view name) {
  for (int i = 0; i < kCategoryCount; ++i) {
    if (name == SoundCategoryTable[i].name) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

namespace detail {
// A ground the code names; a name missing from the table fails the build here.
consteval uint8_t GroundNamed(std::string_view name) {
  std::optional<uint8_t> index = FindGround(name);
  if (!index) throw "not a ground of SoundCategoryTable";
  return *index;
}
consteval uint8_t GroundWithRole(GroundRole role) {
  int found = -1;
  for (int i = 0; i < kCategoryCount; ++i) {
    if (SoundCategoryTable[i].role != role) continue;
    if (found >= 0) throw "two grounds with the same role";
    found = i;
  }
  if (found < 0) throw "no ground with the role";
  return static_cast<uint8_t>(found);
}
}  // namespace detail

constexpr uint8_t kGroundConcrete = detail::GroundNamed("concrete");
constexpr uint8_t kGroundDirt = detail::GroundNamed("dirt");
constexpr uint8_t kGroundGlass = detail::GroundNamed("glass");
constexpr uint8_t kGroundGrass = detail::GroundNamed("grass");
constexpr uint8_t kGroundGravel = detail::GroundNamed("gravel");
constexpr uint8_t kGroundMetal = detail::GroundNamed("metal");
constexpr uint8_t kGroundMetalGrate = detail::GroundNamed("metal_grate");
constexpr uint8_t kGroundMud = detail::GroundNamed("mud");
constexpr uint8_t kGroundRubber = detail::GroundNamed("rubber");
constexpr uint8_t kGroundSand = detail::GroundNamed("sand");
constexpr uint8_t kGroundTile = detail::GroundNamed("tile");
constexpr uint8_t kGroundWater = detail::GroundNamed("water");
constexpr uint8_t kGroundWood = detail::GroundNamed("wood");

// The ground whose banks stand in for empty ones, and whose run_l takes make the module ready.
constexpr uint8_t kFallbackGround = detail::GroundWithRole(GroundRole::kFallback);
// The ground where the game keeps its own steps, sprint steps and landings.
constexpr uint8_t kHostPlaysGround = detail::GroundWithRole(GroundRole::kHostPlays);

// The fallback ground for a name that is no ground, for the readers that must store one.
constexpr uint8_t FindSoundCategory(std::string_view name) {
  return FindGround(name).value_or(kFallbackGround);
}

// Every sound plays at this absolute rate, whatever rate its file says.
constexpr uint32_t kPlayRate = 44100;

}  // namespace tessaline
