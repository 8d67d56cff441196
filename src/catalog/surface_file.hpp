// The host's "surfaud.dat" turned into the 256-entry surface map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/sound_categories.hpp"
#include "platform/os.hpp"

namespace tessaline {

using SurfaceMap = std::array<uint8_t, 256>;

// The ground (SoundCategoryTable index) each flag column (1..9) stands for.
constexpr uint8_t SurfaceFlagCategories[9] = {kGroundConcrete, kGroundGrass, kGroundSand,
                                              kGroundGravel,   kGroundWood,  kGroundWater,
                                              kGroundMetal,    kGroundGrass, kGroundTile};

constexpr int kSurfaceFlagCount = 9;
constexpr int kSurfaceIdCount = 256;

// What the reader did with one line of the file.
enum class SurfaceLineOutcome {
  kStored,          // a data line: its category went to the next surface id
  kComment,         // first character '#'
  kBlank,           // empty line
  kNoName,          // whitespace only
  kFlagMissing,     // the line ended before flag `flagColumn`
  kFlagNotNumber,   // flag `flagColumn` does not start with a sign or digits
  kFlagOutOfRange,  // flag `flagColumn` does not fit in 32 bits signed
  kPastLimit,       // 256 surfaces were already stored; reading stops at this line
};

// Why a stored line got its category.
enum class SurfaceCategoryReason {
  kBuiltInName,  // the name is one of the built-in surface names
  kFlagColumn,   // the first non-zero flag, column `flagColumn`
  kDefault,      // no flag set: "concrete"
};

struct SurfaceLineReport {
  size_t lineNumber = 0;  // 1-based
  std::string_view line;  // the line as read, without its line feed and the CR before it
  SurfaceLineOutcome outcome = SurfaceLineOutcome::kBlank;
  std::string_view name;  // the name token, when one was read
  int surfaceId = -1;     // kStored: the id written
  uint8_t category = 0;   // kStored: the category index written
  SurfaceCategoryReason reason = SurfaceCategoryReason::kDefault;  // kStored only
  int flagColumn = 0;  // 1..9: the deciding column (kFlagColumn) or the failing one
};

// Called once per line read, in file order, before the next line is looked at. The views
// point into the text given to ParseSurfaceText.
using SurfaceLineObserver = std::function<void(const SurfaceLineReport&)>;

// Fills map from the text of a surface file; entries the text does not reach are untouched.
// Any bytes are accepted. When onLine is set it hears what was done with every line; the
// map is filled the same either way. Throws only what onLine throws.
void ParseSurfaceText(SurfaceMap& map, const char* text, size_t length,
                      const SurfaceLineObserver& onLine = {});

// The most of a surface file that is read (the game's own is a few KB): a longer one is not
// read at all, and never held in memory.
constexpr uint64_t kMaxSurfaceFileBytes = 16u << 20;

// Reads the file at path into map; a file missing, not regular or over kMaxSurfaceFileBytes
// leaves the map as it is, and the result says which. onLine as for ParseSurfaceText.
FileRead ReadSurfaceFile(Platform& platform, const std::string& path, SurfaceMap& map,
                         const SurfaceLineObserver& onLine = {});

}  // namespace tessaline
