// The host's "surfaud.dat" turned into the 256-entry surface map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaline {

struct StepEngine;

using SurfaceMap = std::array<uint8_t, 256>;

// The category each flag column (1..9) stands for.
constexpr const char* SurfaceFlagCategories[9] = {"concrete", "grass", "sand",  "gravel", "wood",
                                                  "water",    "metal", "grass", "tile"};

// Fills map from the text of a surface file; entries the text does not reach are untouched.
void ParseSurfaceText(SurfaceMap& map, const char* text, size_t length);

// Reads the file at path into engine.surfaceMap; a missing file leaves the map as it is.
void ReadSurfaceFile(StepEngine& engine, const std::string& path);

}  // namespace tessaline
