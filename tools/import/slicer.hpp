// Where the takes of a recording lie, as import cuts them: the steps the onset finder sees,
// less those too quiet to be steps, or the whole file as one take, or the cuts an author
// gave in a label file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/sound/onsets.hpp"

namespace tessaline::tools {

// A recording holding more steps than this is refused: no bank needs them, and the work of
// levelling each stays bounded whatever the file holds.
constexpr size_t kMaxTakesPerRecording = 1000;

// A take needing this much more gain than the recording's median step is a rustle or a
// tail, not a step.
constexpr double kNotAStepGainDb = 20.0;

struct SliceSettings {
  bool oneTake = false;      // the whole recording is one take
  bool keepQuiet = false;    // keep the takes kNotAStepGainDb quieter than the median step
  double minGapMs = 0.0;     // 0: the onset finder's default
  double thresholdDb = 0.0;  // 0: the onset finder's default
};

struct SlicedTake {
  TakeSpan span;
  double loudnessLufs = 0.0;  // maximum momentary, before any gain
  std::string name;           // a label's name, "" for a take found here
};

struct Slicing {
  std::vector<SlicedTake> takes;
  std::vector<SlicedTake> quiet;  // not steps: left out (named by the caller)
  double medianLufs = 0.0;
  bool tooMany = false;  // more than kMaxTakesPerRecording steps: nothing kept
  bool silent = false;   // every sample is 0
};

OnsetSettings OnsetSettingsFor(const SliceSettings& settings);

Slicing SliceRecording(const std::vector<float>& mono, int rateHz, const SliceSettings& settings);

// The cuts given as spans in seconds (from a label file), clamped to the recording; a span
// with nothing of the recording in it is left out.
struct LabelSpan {
  double start = 0.0, end = 0.0;
  std::string name;
};
Slicing SliceAtLabels(const std::vector<float>& mono, int rateHz,
                      const std::vector<LabelSpan>& labels);

}  // namespace tessaline::tools
