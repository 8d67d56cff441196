// The default pack made whole: every take synthesised, trimmed to an immediate onset and a
// faded tail, brought to one pack-wide loudness under the true-peak ceiling, and written.
#pragma once

#include <string>
#include <vector>

#include "common/sound/loudness.hpp"
#include "soundgen/pack.hpp"

namespace tessaline::soundgen {

// Maximum momentary loudness every take is brought to (the pack's one level, which the
// doctor and import share), and the true peak none may pass. A take more peaky than a
// recorded step at that level is held under the ceiling by a gentle limiter.
constexpr double kLoudnessTarget = tools::kPackLoudnessLufs;  // LUFS
constexpr double kPeakCeiling = -1.2;  // dBTP, a little under the -1 dBTP bar for rounding
// Where a take's sound starts: its first sample this loud (just over the -40 dBFS under
// which the tools take a file's start for silence) is its first half millisecond.
constexpr double kOnsetDbfs = -39.8;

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
