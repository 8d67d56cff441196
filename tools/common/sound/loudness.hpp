// The level of a take as a listener hears it: loudness with the K-weighting of ITU-R BS.1770
// over 400 ms windows, and the true peak between samples. The doctor reports it and import
// sets it, so that a level import made is one the doctor has nothing to say about.
#pragma once

#include <cstddef>

#include "catalog/pack_rules.hpp"

namespace tessaline::tools {

// The default pack's level: every take at -27 LUFS maximum momentary loudness, true peak
// under -1.2 dBTP; import brings takes there with true peak at or below kImportPeakDbtp.
// Recorded footsteps with their true peak at -1.2 dBTP read -27 LUFS (tile, the most peaky;
// stone and wood -26): at this level a take keeps a real step's crest instead of being
// limited into a plateau.
using tessaline::kPackLoudnessLufs;
constexpr double kImportPeakDbtp = -1.0;

// The loudest momentary loudness (400 ms windows, ending every 10 ms, the clip counted as
// padded with silence before and after, so that a short take reads as it sounds alone), in
// LUFS; -infinity for silence or no frames.
double MaxMomentaryLufs(const float* mono, size_t frames, int rate);

// The largest magnitude of the signal between its samples, found by 4x oversampling, in dB
// of full scale (a sample peak is never missed); -infinity for silence or no frames.
double TruePeakDbtp(const float* mono, size_t frames, int rate);

}  // namespace tessaline::tools
