// Sample-rate conversion to the rate the game plays every sound at: a take recorded at
// 48 kHz or 22.05 kHz would otherwise play at the wrong speed and pitch.
#pragma once

#include <cstddef>
#include <vector>

namespace tessaline::tools {

constexpr int kGameRateHz = 44100;

// mono at inRateHz as it sounds at outRateHz: a Kaiser-windowed sinc, band-limited below the
// lower of the two Nyquist frequencies, with no delay (sample 0 stays at time 0). The
// result has round(frames x outRateHz / inRateHz) samples; the input is returned as it is
// when the rates are equal. Empty for a rate of 0 or less.
std::vector<float> Resample(const std::vector<float>& mono, int inRateHz,
                            int outRateHz = kGameRateHz);

}  // namespace tessaline::tools
