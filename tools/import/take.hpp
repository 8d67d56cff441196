// One take made ready for the game: mixed to mono, cut, faded, at 44100 Hz and at the pack's
// level, then encoded as the 16-bit mono WAV the module plays best.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/sound/onsets.hpp"

namespace tessaline::tools {

constexpr double kFadeOutMs = 10.0;

// The channels' mean of interleaved samples.
std::vector<float> MixToMono(const std::vector<float>& interleaved, int channels);

struct FinishedTake {
  std::vector<float> samples;  // 44100 Hz mono, levelled
  double gainDb = 0.0;         // the gain applied, peak limiting aside
  double loudnessLufs = 0.0;   // maximum momentary, as written
  double truePeakDbtp = 0.0;   // as written
};

// The span of mono at rateHz, faded out at its end, resampled and levelled: its maximum
// momentary loudness at kPackLoudnessLufs and its true peak at or below kImportPeakDbtp,
// where a fast peak limiter takes the few peaks that stand above it.
FinishedTake FinishTake(const std::vector<float>& mono, int rateHz, const TakeSpan& span);

// 16-bit PCM mono at 44100 Hz, with triangular dither; a comment, when given, goes into the
// file's LIST/INFO chunk, where the doctor reads it.
std::vector<uint8_t> EncodeTakeWav(const std::vector<float>& samples,
                                   const std::string& comment = "");

// Where a recording clips: the frame at which each run of three or more samples of one
// channel at full scale (the format's extreme codes) begins. Its peaks are lost there, and
// no gain brings them back.
std::vector<size_t> ClippedRuns(const std::vector<float>& interleaved, int channels,
                                float fullScale);

}  // namespace tessaline::tools
