#include "onsets.hpp"

#include <algorithm>
#include <cmath>

namespace tessaline::tools {

namespace {

constexpr double kFrameMs = 1.0;
// Decisions are taken on envelopes smoothed over several frames, so that a codec's small
// changes to the samples (the same audio as WAV and as Ogg) do not change them.
constexpr int kFastHalfFrames = 2;   // 5 ms: where a step rises
constexpr int kSlowHalfFrames = 20;  // 41 ms: whether a step has fallen away, and its end
constexpr double kFloorDb = -120.0;
constexpr double kNoiseQuantile = 0.1;
// A noise sample stands above the floor's RMS by this much at most, in practice (5 sigma).
constexpr double kNoisePeakDb = 14.0;
// The onset is looked for at most this far before the frame that found the step.
constexpr double kOnsetSearchMs = 150.0;
// A step has fallen away once the slow envelope has stayed low this long (or for this part
// of the least gap between steps, when that is shorter): the pauses between the parts of a
// single step stay under it.
constexpr double kQuietGapMs = 150.0;
constexpr double kQuietGapPartOfMinGap = 0.6;
// A noise floor's quietest moment lies this close under its quieter tenth; a single step's
// file, with no quiet stretch, has its quietest moment far below it, at the end of its decay.
constexpr double kFloorAboveQuietestDb = 10.0;

double Db(double meanSquare) {
  return meanSquare > 1e-12 ? 10.0 * std::log10(meanSquare) : kFloorDb;
}

// The mean square of each frame, smoothed over 2 x half + 1 frames centred on it, in dB.
std::vector<float> Envelope(const std::vector<float>& power, int half) {
  const size_t n = power.size();
  std::vector<float> env(n);
  double sum = 0.0;
  size_t count = 0;
  const size_t h = static_cast<size_t>(half);
  for (size_t i = 0; i < std::min(n, h); ++i) sum += power[i], ++count;
  for (size_t f = 0; f < n; ++f) {
    if (f + h < n) sum += power[f + h], ++count;
    if (f > h) sum -= power[f - h - 1], --count;
    env[f] = static_cast<float>(Db(std::max(0.0, sum) / static_cast<double>(count)));
  }
  return env;
}

}  // namespace

std::vector<TakeSpan> FindTakes(const std::vector<float>& mono, int rateHz,
                                const OnsetSettings& settings) {
  std::vector<TakeSpan> takes;
  if (rateHz <= 0 || mono.empty()) return takes;
  const size_t frame = std::max<size_t>(1, static_cast<size_t>(rateHz * kFrameMs / 1000.0));
  const size_t frames = (mono.size() + frame - 1) / frame;
  std::vector<float> fast, slow;
  {
    std::vector<float> power(frames);
    for (size_t f = 0; f < frames; ++f) {
      double sum = 0.0;
      size_t end = std::min(mono.size(), (f + 1) * frame);
      for (size_t i = f * frame; i < end; ++i) sum += static_cast<double>(mono[i]) * mono[i];
      power[f] = static_cast<float>(sum / static_cast<double>(end - f * frame));
    }
    fast = Envelope(power, kFastHalfFrames);
    slow = Envelope(power, kSlowHalfFrames);
  }
  double loudest = *std::max_element(fast.begin(), fast.end());
  if (loudest <= kFloorDb) return takes;
  double floorDb;
  {
    std::vector<float> sorted = slow;
    auto at = sorted.begin() + static_cast<long>(kNoiseQuantile * static_cast<double>(frames));
    std::nth_element(sorted.begin(), at, sorted.end());
    // Digital silence (an editor's, before the first step) is no floor to stand above.
    double quietest = kFloorDb;
    for (float level : slow) {
      if (level > kFloorDb + 1.0 && (quietest == kFloorDb || level < quietest)) quietest = level;
    }
    floorDb = std::min(static_cast<double>(*at), quietest + kFloorAboveQuietestDb);
  }
  const double trigger = floorDb + settings.aboveNoiseFloorDb;
  // A lower threshold for a faint recording asks for as little a rise.
  const double rise = std::min(settings.riseDb, settings.aboveNoiseFloorDb);
  const auto toFrames = [&](double ms) { return static_cast<size_t>(std::lround(ms / kFrameMs)); };
  const size_t gapFrames = toFrames(settings.minGapMs);
  const size_t quietGapFrames =
      toFrames(std::min(kQuietGapMs, kQuietGapPartOfMinGap * settings.minGapMs));

  // The frames where steps are found, and where the quiet before each lies.
  struct Found {
    size_t frame, valley;
  };
  std::vector<Found> found;
  bool inStep = false;
  double stepPeak = kFloorDb, fallen = kFloorDb;
  size_t valley = 0, quietFrames = 0;
  bool fellAway = false;
  for (size_t f = 0; f < frames; ++f) {
    // The slow envelope as it stood up to this frame: a centred one would see the next
    // step's rise before it comes.
    const size_t lag = f >= kSlowHalfFrames ? f - kSlowHalfFrames : 0;
    if (inStep) {
      if (slow[lag] > stepPeak) {
        stepPeak = fallen = slow[lag];
      } else if (slow[lag] < fallen) {
        fallen = slow[lag];
        valley = lag;
      }
      bool away = slow[lag] <=
                  std::max(stepPeak - settings.fallBelowPeakDb, floorDb + settings.endAboveFloorDb);
      quietFrames = away ? quietFrames + 1 : 0;
      // Once is enough: a codec's pre-echo may lift the last frames before the next step.
      if (quietFrames >= quietGapFrames) fellAway = true;
    }
    if (fast[f] < trigger) {
      if (!inStep) valley = f;
      continue;
    }
    bool start = !inStep;
    if (inStep) {
      // Away from the last step: far below its peak, or in the noise floor, for a while (a
      // gap between the grains of a step in snow falls as far, but briefly).
      start = fellAway && fast[f] >= fallen + rise && f - found.back().frame >= gapFrames;
    }
    if (!start) continue;
    found.push_back({f, valley});
    inStep = true;
    quietFrames = 0;
    fellAway = false;
    stepPeak = fallen = slow[lag];
    valley = f;
  }

  const double floorAmplitude = std::pow(10.0, (floorDb + kNoisePeakDb) / 20.0);
  const size_t preRoll = static_cast<size_t>(settings.preRollMs * rateHz / 1000.0);
  const size_t maxTake = static_cast<size_t>(settings.maxTakeMs * rateHz / 1000.0);
  const size_t search = toFrames(kOnsetSearchMs);
  if (found.empty() && mono.size() <= maxTake) {
    // A sound with no quiet in it at all, no longer than a take: the file is its take.
    takes.push_back({0, 0, mono.size()});
    return takes;
  }
  std::vector<size_t> onsets(found.size());
  for (size_t k = 0; k < found.size(); ++k) {
    // The step's own threshold, from its own peak: a quiet step starts where it really
    // begins, not where it reaches a level set by the loudest.
    size_t from = found[k].frame * frame;
    size_t to = std::min({mono.size(), from + maxTake,
                          k + 1 < found.size() ? found[k + 1].frame * frame : mono.size()});
    float peak = 0.0f;
    size_t peakAt = from;
    for (size_t i = from; i < to; ++i) {
      if (std::fabs(mono[i]) > peak) peak = std::fabs(mono[i]), peakAt = i;
    }
    const float threshold = static_cast<float>(
        std::max(floorAmplitude,
                 static_cast<double>(peak) * std::pow(10.0, -settings.onsetBelowPeakDb / 20.0)));
    // Back through the rise to the quiet before it, then the first sample at the threshold.
    size_t first = found[k].frame;
    size_t stop = std::max({found[k].valley, first > search ? first - search : size_t{0},
                            k > 0 ? found[k - 1].frame + 1 : size_t{0}});
    const double frameThreshold =
        std::max(20.0 * std::log10(threshold) - 6.0, floorDb + settings.endAboveFloorDb);
    while (first > stop && fast[first - 1] >= frameThreshold) --first;
    size_t begin = (first > kFastHalfFrames + 1 ? first - kFastHalfFrames - 1 : 0) * frame;
    begin = std::max(begin, stop * frame);
    // The fast envelope hears a rise before it comes, and a quiet step's may cross the
    // threshold well after the frame that found it: the search runs on to the step's peak,
    // which always stands at the threshold, rather than ever starting the take in the noise.
    const size_t searchEnd = peakAt + 1;
    size_t onset = peakAt;
    for (size_t i = begin; i < std::min(mono.size(), searchEnd); ++i) {
      if (std::fabs(mono[i]) >= threshold) {
        onset = i;
        break;
      }
    }
    onsets[k] = std::max(onset, k > 0 ? onsets[k - 1] + 1 : size_t{0});
  }

  for (size_t k = 0; k < found.size(); ++k) {
    TakeSpan take;
    take.onset = onsets[k];
    take.begin = take.onset > preRoll ? take.onset - preRoll : 0;
    if (!takes.empty()) take.begin = std::max(take.begin, takes.back().end);
    size_t limit = std::min(mono.size(), take.onset + maxTake);
    if (k + 1 < found.size()) {
      size_t next = onsets[k + 1] > preRoll ? onsets[k + 1] - preRoll : 0;
      limit = std::min(limit, std::max(next, take.onset + 1));
    }
    // The end: where the step has decayed into the noise floor (or far below its peak).
    size_t firstFrame = take.onset / frame, lastFrame = (limit + frame - 1) / frame;
    double peak = kFloorDb;
    for (size_t f = firstFrame; f < lastFrame; ++f)
      peak = std::max(peak, static_cast<double>(slow[f]));
    const double quiet =
        std::max(floorDb + settings.endAboveFloorDb, peak - settings.tailBelowPeakDb);
    size_t end = take.onset + 1;
    for (size_t f = lastFrame; f > firstFrame; --f) {
      // Near the limit the slow envelope already hears the next step: the fast one, whose
      // window stops short of it, judges there.
      const size_t at = f - 1;
      const double level = at + kSlowHalfFrames < lastFrame   ? slow[at]
                           : at + kFastHalfFrames < lastFrame ? fast[at]
                                                              : kFloorDb;
      if (level >= quiet) {
        end = std::min(limit, f * frame);
        break;
      }
    }
    take.end = std::max(end, take.onset + 1);
    takes.push_back(take);
  }
  return takes;
}

}  // namespace tessaline::tools
