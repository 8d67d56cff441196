#include "onsets.hpp"

#include <algorithm>
#include <cmath>

namespace tessaline::tools {

namespace {

constexpr double kFrameMs = 1.0;
constexpr double kRiseWindowMs = 30.0;
constexpr double kFloorDb = -120.0;

double FrameDb(const std::vector<float>& mono, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(mono[i]) * mono[i];
  double meanSquare = end > begin ? sum / static_cast<double>(end - begin) : 0.0;
  return meanSquare > 1e-12 ? 10.0 * std::log10(meanSquare) : kFloorDb;
}

}  // namespace

std::vector<TakeSpan> FindTakes(const std::vector<float>& mono, int rateHz,
                                const OnsetSettings& settings) {
  std::vector<TakeSpan> takes;
  if (rateHz <= 0 || mono.empty()) return takes;
  const size_t frame = std::max<size_t>(1, static_cast<size_t>(rateHz * kFrameMs / 1000.0));
  const size_t frames = (mono.size() + frame - 1) / frame;
  std::vector<double> level(frames);
  for (size_t f = 0; f < frames; ++f) {
    level[f] = FrameDb(mono, f * frame, std::min(mono.size(), (f + 1) * frame));
  }
  const double loudest = *std::max_element(level.begin(), level.end());
  if (loudest <= kFloorDb) return takes;
  // A quiet recording's own hiss must not count as steps: the threshold stays above the
  // noise floor, taken as the level most of the recording's quieter moments have.
  std::vector<double> sorted = level;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 5),
                   sorted.end());
  const double noiseFloor = sorted[sorted.size() / 5];
  const double threshold = std::min(
      loudest - 3.0,
      std::max(loudest - settings.thresholdBelowPeakDb, noiseFloor + settings.aboveNoiseFloorDb));
  const float thresholdAmplitude = static_cast<float>(std::pow(10.0, threshold / 20.0));
  const auto toFrames = [&](double ms) { return static_cast<size_t>(std::lround(ms / kFrameMs)); };
  const size_t riseFrames = std::max<size_t>(1, toFrames(kRiseWindowMs));
  const size_t gapFrames = toFrames(settings.minGapMs);

  // Onset frames: at the threshold, risen from a quieter stretch, and far enough apart.
  std::vector<size_t> onsetFrames;
  for (size_t f = 0; f < frames; ++f) {
    if (level[f] < threshold) continue;
    if (!onsetFrames.empty() && f - onsetFrames.back() < gapFrames) continue;
    size_t from = f > riseFrames ? f - riseFrames : 0;
    double quietest = f == 0 ? kFloorDb : *std::min_element(&level[from], &level[f]);
    if (!onsetFrames.empty() && level[f] - quietest < settings.riseDb) continue;
    onsetFrames.push_back(f);
  }

  const size_t preRoll = static_cast<size_t>(settings.preRollMs * rateHz / 1000.0);
  const size_t maxTake = static_cast<size_t>(settings.maxTakeMs * rateHz / 1000.0);
  for (size_t k = 0; k < onsetFrames.size(); ++k) {
    // The exact sample: the first one at the threshold's amplitude in its frame or the one
    // before it (a frame's mean hides where in it the sound began).
    size_t searchFrom = (onsetFrames[k] > 0 ? onsetFrames[k] - 1 : 0) * frame;
    size_t searchTo = std::min(mono.size(), (onsetFrames[k] + 1) * frame);
    size_t onset = onsetFrames[k] * frame;
    for (size_t i = searchFrom; i < searchTo; ++i) {
      if (std::fabs(mono[i]) >= thresholdAmplitude) {
        onset = i;
        break;
      }
    }
    if (!takes.empty() && onset < takes.back().end) onset = takes.back().end;
    TakeSpan take;
    take.onset = onset;
    take.begin = onset > preRoll ? onset - preRoll : 0;
    if (!takes.empty()) take.begin = std::max(take.begin, takes.back().end);
    size_t limit = std::min(mono.size(), onset + maxTake);
    if (k + 1 < onsetFrames.size()) {
      size_t nextStart = onsetFrames[k + 1] * frame;
      nextStart = nextStart > 2 * frame + preRoll ? nextStart - 2 * frame - preRoll : 0;
      limit = std::min(limit, std::max(nextStart, onset + 1));
    }
    // The end: the last frame within the limit that is not yet far below the take's peak.
    size_t firstFrame = onset / frame, lastFrame = (limit + frame - 1) / frame;
    double peak = kFloorDb;
    for (size_t f = firstFrame; f < lastFrame; ++f) peak = std::max(peak, level[f]);
    size_t end = onset + 1;
    for (size_t f = firstFrame; f < lastFrame; ++f) {
      if (level[f] >= peak - settings.tailBelowPeakDb) end = std::min(limit, (f + 1) * frame);
    }
    take.end = std::max(end, onset + 1);
    takes.push_back(take);
  }
  return takes;
}

}  // namespace tessaline::tools
