// Where the steps of a long recording begin and end: one take per step, so that a session of
// twenty footsteps in one file becomes twenty takes. A step is a rise from a quiet stretch:
// the heel, the toe and the grains of gravel or snow that follow it within the step, never
// having fallen far below it, stay in its take.
#pragma once

#include <cstddef>
#include <vector>

namespace tessaline::tools {

struct OnsetSettings {
  double aboveNoiseFloorDb = 15.0;  // a step rises this far above the recording's noise floor
  double fallBelowPeakDb = 25.0;    // a new step only once the last has fallen this far below
                                    // its own peak (or into the noise floor)
  double riseDb = 15.0;             // and the sound has risen this far above that fall
  double minGapMs = 250.0;          // no two steps closer than this
  double maxTakeMs = 1000.0;        // a take ends here at the latest
  double preRollMs = 2.0;           // kept before the onset
  double onsetBelowPeakDb = 45.0;   // a step starts where it first comes this near its peak
  double endAboveFloorDb = 6.0;     // a take ends where its step has decayed to this above
                                    // the noise floor
  double tailBelowPeakDb = 60.0;    // or this far below its peak, on a quieter floor
};

struct TakeSpan {
  size_t begin = 0;  // first sample of the take (the pre-roll included)
  size_t onset = 0;  // the step's first sample
  size_t end = 0;    // one past the last sample
};

// The takes of mono at rateHz, in order and not overlapping; none for silence. Time and
// memory grow with the recording's length alone.
std::vector<TakeSpan> FindTakes(const std::vector<float>& mono, int rateHz,
                                const OnsetSettings& settings = {});

}  // namespace tessaline::tools
