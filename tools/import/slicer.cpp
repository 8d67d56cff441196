/*
 * Cuts a recording into takes, either at the steps FindTakes reports or at the spans of a label
 * file. Both ways build a list of sample spans and hand it to Judge, which measures each take,
 * finds the median loudness and splits the list into kept and quiet. Labelled cuts and a single
 * whole take go through Judge for their loudness alone, with the setting that keeps everything.
 */
#include "slicer.hpp"

#include <algorithm>
#include <cmath>

#include "common/sound/loudness.hpp"

namespace tessaline::tools {

OnsetSettings OnsetSettingsFor(const SliceSettings& settings) {
  OnsetSettings onsets;
  if (settings.minGapMs > 0) onsets.minGapMs = settings.minGapMs;
  if (settings.thresholdDb > 0) onsets.aboveNoiseFloorDb = settings.thresholdDb;
  return onsets;
}

namespace {

double Loudness(const std::vector<float>& mono, int rateHz, const TakeSpan& span) {
  return MaxMomentaryLufs(mono.data() + span.begin, span.end - span.begin, rateHz);
}

// The takes loud enough to be steps kept, the rest set aside, against the median step.
Slicing Judge(const std::vector<float>& mono, int rateHz, std::vector<SlicedTake> found,
              bool keepQuiet) {
  Slicing s;
  // Tested before any loudness is measured, so an overlong list costs no more than finding it.
  if (found.size() > kMaxTakesPerRecording) {
    s.tooMany = true;
    return s;
  }
  std::vector<double> levels;
  for (SlicedTake& take : found) {
    take.loudnessLufs = Loudness(mono, rateHz, take.span);
    // A take without a finite loudness has no place in the median; below it counts as quiet.
    if (std::isfinite(take.loudnessLufs)) levels.push_back(take.loudnessLufs);
  }
  if (!levels.empty()) {
    // Puts just the middle level in its place, without a full sort. With an even count it is the
    // upper of the two middle ones: of -30 and -20, index 1 gives -20.
    std::nth_element(levels.begin(), levels.begin() + static_cast<long>(levels.size() / 2),
                     levels.end());
    s.medianLufs = levels[levels.size() / 2];
  }
  for (SlicedTake& take : found) {
    // With levels -18, -20 and -48 the median is -20, so the limit is -40 and the last is quiet; a
    // take at exactly -40 stays.
    bool quiet =
        !std::isfinite(take.loudnessLufs) || take.loudnessLufs < s.medianLufs - kNotAStepGainDb;
    (quiet && !keepQuiet ? s.quiet : s.takes).push_back(std::move(take));
  }
  return s;
}

}  // namespace

Slicing SliceRecording(const std::vector<float>& mono, int rateHz, const SliceSettings& settings) {
  std::vector<TakeSpan> spans = FindTakes(mono, rateHz, OnsetSettingsFor(settings));
  std::vector<SlicedTake> found;
  if (settings.oneTake) {
    // The whole file, less the silence before its first step and after its last.
    if (!spans.empty()) {
      TakeSpan whole = spans.front();
      whole.end = spans.back().end;
      found.push_back({whole, 0.0, ""});
    }
  } else {
    for (const TakeSpan& span : spans) found.push_back({span, 0.0, ""});
  }
  Slicing s = Judge(mono, rateHz, std::move(found), settings.keepQuiet || settings.oneTake);
  // Tells a file of pure zeros, or one with no samples, from one that has sound but no step in it,
  // such as steady noise.
  s.silent = spans.empty() && std::all_of(mono.begin(), mono.end(), [](float v) { return v == 0; });
  return s;
}

Slicing SliceAtLabels(const std::vector<float>& mono, int rateHz,
                      const std::vector<LabelSpan>& labels) {
  std::vector<SlicedTake> found;
  const double seconds = static_cast<double>(mono.size()) / rateHz;
  for (size_t k = 0; k < labels.size(); ++k) {
    double start = std::clamp(labels[k].start, 0.0, seconds);
    double end = labels[k].end;
    // The end is compared with the start as written, before clamping. Of two point labels at the
    // same start, the first gets no length and is dropped below.
    if (end <= labels[k].start) {
      // A point label marks an onset: the take runs to the next label, at most a second.
      end = k + 1 < labels.size() ? labels[k + 1].start : seconds;
      end = std::min(end, start + OnsetSettings{}.maxTakeMs / 1000.0);
    }
    end = std::clamp(end, 0.0, seconds);
    TakeSpan span;
    span.begin = span.onset = static_cast<size_t>(std::llround(start * rateHz));
    span.end = static_cast<size_t>(std::llround(end * rateHz));
    // In a 2 s recording, a label from 2.5 to 2.9 has both ends clamped to 2.0 and goes here.
    if (span.end <= span.begin) continue;
    found.push_back({span, 0.0, labels[k].name});
  }
  // The author chose these cuts: none is set aside.
  return Judge(mono, rateHz, std::move(found), true);
}

}  // namespace tessaline::tools
