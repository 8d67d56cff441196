// Where the steps of a long recording begin: one take per step, cut at each onset, so that a
// session of twenty footsteps in one file becomes twenty takes.
#pragma once

#include <cstddef>
#include <vector>

namespace tessaline::tools {

struct OnsetSettings {
  double thresholdBelowPeakDb = 30.0;  // a step starts where the sound rises to this far
                                       // below the recording's loudest millisecond
  double aboveNoiseFloorDb = 15.0;     // and this far above the recording's noise floor
  double riseDb = 15.0;                // and above the quietest of the last kRiseWindowMs
  double minGapMs = 120.0;             // no two steps closer than this
  double maxTakeMs = 1000.0;           // a take ends here at the latest
  double preRollMs = 2.0;              // kept before the onset
  double tailBelowPeakDb = 45.0;       // a take ends once it stays this far below its peak
};

struct TakeSpan {
  size_t begin = 0;  // first sample of the take (the pre-roll included)
  size_t onset = 0;  // the first sample at the threshold
  size_t end = 0;    // one past the last sample
};

// The takes of mono at rateHz, in order and not overlapping; none for silence.
std::vector<TakeSpan> FindTakes(const std::vector<float>& mono, int rateHz,
                                const OnsetSettings& settings = {});

}  // namespace tessaline::tools
