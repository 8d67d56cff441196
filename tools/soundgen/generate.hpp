// The default pack made whole: every take synthesised, trimmed to an immediate onset and a
// faded tail, brought to one pack-wide loudness under the true-peak ceiling, and written.
#pragma once

#include <string>
#include <vector>

#include "soundgen/pack.hpp"

namespace tessaline::soundgen {

// Maximum momentary loudness every take is brought to, and the true peak none may pass.
// The target is as high as the ceiling allows for the pack's most peaky sounds, which a
// gentle limiter then holds under it.
constexpr double kLoudnessTarget = -16.0;  // LUFS
constexpr double kPeakCeiling = -1.2;      // dBTP, a little under the -1 dBTP bar for rounding

// Length a take of slot must keep within, in seconds.
struct LengthLimits {
  double shortest, longest;
};
LengthLimits LimitsFor(int slot);

// A synthesised take made ready to ship (see the header comment), as float samples.
std::vector<float> Master(const std::vector<float>& raw, int slot);

// The finished take of one file of the layout.
std::vector<float> MakeTake(const PackEntry& entry);

// The pack's files in layout order, made by threads threads (each file depends only on its
// own identity, so the bytes do not depend on how the work is shared out).
std::vector<std::vector<uint8_t>> MakePack(const std::vector<PackEntry>& layout, int threads);

// Writes the pack into soundsDir, creating folders as needed. False with a message in error
// when a folder or file cannot be written.
bool WritePack(const std::string& soundsDir, int takes, int threads, std::string* error);

}  // namespace tessaline::soundgen
