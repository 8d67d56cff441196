#include "take.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "common/sound/dsp.hpp"
#include "common/sound/loudness.hpp"
#include "common/sound/resample.hpp"
#include "common/sound/wav_format.hpp"

namespace tessaline::tools {

namespace {

// The limiter's ceiling sits below the true-peak goal so that the peaks between samples,
// and the rounding to 16 bits, stay under it too.
constexpr double kCeilingDb = kImportPeakDbtp - 0.3;
constexpr double kLookaheadMs = 1.5;
constexpr double kReleaseMs = 25.0;

double Gain(double db) {
  return std::pow(10.0, db / 20.0);
}

void Scale(std::vector<float>& samples, double gain) {
  for (float& v : samples) v = static_cast<float>(v * gain);
}

// Gain reduction that reaches each peak over the look-ahead before it and recovers slowly
// after it, so that a step's attack is held down without a click.
void LimitPeaks(std::vector<float>& samples, double ceiling, int rateHz) {
  size_t lookahead = std::max<size_t>(1, static_cast<size_t>(kLookaheadMs * rateHz / 1000.0));
  size_t n = samples.size();
  std::vector<double> wanted(n, 1.0);
  for (size_t i = 0; i < n; ++i) {
    double m = std::fabs(samples[i]);
    if (m > ceiling) wanted[i] = ceiling / m;
  }
  // Each sample takes the least gain any sample of the next lookahead needs, ramping to it.
  std::vector<double> gain(n, 1.0);
  double release = std::exp(-1.0 / (kReleaseMs * rateHz / 1000.0));
  double current = 1.0;
  for (size_t i = 0; i < n; ++i) {
    double target = 1.0;
    for (size_t k = i; k < std::min(n, i + lookahead); ++k) {
      // A straight ramp down to the peak's gain, reached at the peak.
      double before = static_cast<double>(k - i) / static_cast<double>(lookahead);
      target = std::min(target, wanted[k] + (1.0 - wanted[k]) * before);
    }
    current = target < current ? target : target + (current - target) * release;
    gain[i] = std::min(current, 1.0);
  }
  for (size_t i = 0; i < n; ++i) samples[i] = static_cast<float>(samples[i] * gain[i]);
}

}  // namespace

std::vector<float> MixToMono(const std::vector<float>& interleaved, int channels) {
  if (channels <= 1) return interleaved;
  std::vector<float> mono(interleaved.size() / static_cast<size_t>(channels));
  for (size_t f = 0; f < mono.size(); ++f) {
    double sum = 0.0;
    for (int c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
    mono[f] = static_cast<float>(sum / channels);
  }
  return mono;
}

FinishedTake FinishTake(const std::vector<float>& mono, int rateHz, const TakeSpan& span) {
  FinishedTake take;
  std::vector<float> cut(mono.begin() + static_cast<long>(span.begin),
                         mono.begin() + static_cast<long>(span.end));
  size_t fade = std::min(cut.size(), static_cast<size_t>(kFadeOutMs * rateHz / 1000.0));
  for (size_t i = 0; i < fade; ++i) {
    // A half cosine to zero at the very last sample.
    double x = static_cast<double>(i + 1) / static_cast<double>(fade);
    cut[cut.size() - fade + i] *= static_cast<float>(0.5 * (1.0 + std::cos(kPi * x)));
  }
  take.samples = Resample(cut, rateHz, kGameRateHz);
  std::vector<float>& s = take.samples;
  double loudness = MaxMomentaryLufs(s.data(), s.size(), kGameRateHz);
  if (!std::isfinite(loudness)) return take;  // silence stays silence
  take.gainDb = kPackLoudnessLufs - loudness;
  Scale(s, Gain(take.gainDb));
  // Limiting lowers the loudness a little: bring it back and limit again. The peaks between
  // samples stand above the samples the limiter holds, so its ceiling follows what is left.
  double ceilingDb = kCeilingDb;
  for (int round = 0; round < 16; ++round) {
    double peak = TruePeakDbtp(s.data(), s.size(), kGameRateHz);
    if (peak <= kCeilingDb) break;
    LimitPeaks(s, Gain(ceilingDb), kGameRateHz);
    double after = TruePeakDbtp(s.data(), s.size(), kGameRateHz);
    if (after > kCeilingDb) ceilingDb -= after - kCeilingDb;
    double now = MaxMomentaryLufs(s.data(), s.size(), kGameRateHz);
    Scale(s, Gain(kPackLoudnessLufs - now));
  }
  // Whatever still stands above the goal is met by gain alone.
  double peak = TruePeakDbtp(s.data(), s.size(), kGameRateHz);
  if (peak > kCeilingDb) Scale(s, Gain(kCeilingDb - peak));
  take.loudnessLufs = MaxMomentaryLufs(s.data(), s.size(), kGameRateHz);
  take.truePeakDbtp = TruePeakDbtp(s.data(), s.size(), kGameRateHz);
  return take;
}

std::vector<size_t> ClippedRuns(const std::vector<float>& interleaved, int channels,
                                float fullScale) {
  std::vector<size_t> starts;
  if (channels <= 0) return starts;
  std::vector<size_t> run(static_cast<size_t>(channels), 0);
  for (size_t i = 0; i < interleaved.size(); ++i) {
    size_t& length = run[i % channels];
    length = std::fabs(interleaved[i]) >= fullScale ? length + 1 : 0;
    if (length == 3) starts.push_back(i / channels - 2);
  }
  std::sort(starts.begin(), starts.end());
  return starts;
}

std::vector<uint8_t> EncodeTakeWav(const std::vector<float>& samples, const std::string& comment) {
  std::vector<uint8_t> pcm(samples.size() * 2);
  // Fixed seed: the same recording gives the same files.
  std::mt19937 random(1);
  std::uniform_real_distribution<double> uniform(-0.5, 0.5);
  for (size_t i = 0; i < samples.size(); ++i) {
    double v = samples[i] * 32768.0 + uniform(random) + uniform(random);
    long q = std::lround(std::clamp(v, -32768.0, 32767.0));
    uint16_t code = static_cast<uint16_t>(static_cast<int16_t>(q));
    pcm[2 * i] = static_cast<uint8_t>(code);
    pcm[2 * i + 1] = static_cast<uint8_t>(code >> 8);
  }
  WavFormat format;
  format.channels = 1;
  format.sampleRate = kGameRateHz;
  format.bitsPerSample = 16;
  format.blockAlign = 2;
  std::vector<uint8_t> wav = BuildWav(format, pcm.data(), pcm.size());
  if (!comment.empty()) AppendWavInfoComment(wav, comment);
  return wav;
}

}  // namespace tessaline::tools
