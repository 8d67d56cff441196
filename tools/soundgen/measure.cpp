/*
 * Measures a mono clip at kRate: loudness and true peak through libebur128, spectrum and time
 * shape through its own FFT and 5 ms energy frames. The spectral figures all start from
 * FramePower, either summed over the clip or taken frame by frame for the spectrogram, and
 * Features builds on MeasureShape to turn a clip into a vector of comparable numbers. No state
 * outlives a call, so the order of calls does not matter. Silence is kept out of the logarithms by
 * tiny added floors or answered with -HUGE_VAL.
 */
#include "soundgen/measure.hpp"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

#include "soundgen/pack.hpp"

namespace tessaline::soundgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ebur128_destroy takes the address of the pointer so that it can null it; here that is the
// deleter's own copy.
struct StateFree {
  void operator()(ebur128_state* st) const { ebur128_destroy(&st); }
};
using State = std::unique_ptr<ebur128_state, StateFree>;

double ToDb(double linear) {
  return linear > 0 ? 20.0 * std::log10(linear) : -HUGE_VAL;
}

// In-place radix-2 transform; the length must be a power of two, which kFrame is.
void Fft(std::vector<std::complex<double>>& a) {
  size_t n = a.size();
  // Puts the input in bit-reversed order by counting j upwards from its top bit. For n = 8, i = 1,
  // 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps a pair from being swapped back.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Merges transforms of half the length into ones of length len, doubling until the whole array
  // is one.
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

constexpr size_t kFrame = 1024;

// Power spectrum of the frame starting at start (zero beyond the clip), Hann windowed.
std::vector<double> FramePower(const std::vector<float>& mono, size_t start) {
  std::vector<std::complex<double>> frame(kFrame);
  for (size_t i = 0; i < kFrame; ++i) {
    double x = start + i < mono.size() ? mono[start + i] : 0.0;
    frame[i] = x * (0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / (kFrame - 1)));
  }
  Fft(frame);
  // Real input gives a mirrored spectrum, so the lower half is enough; bin k lies at k * kRate /
  // kFrame Hz.
  std::vector<double> power(kFrame / 2);
  for (size_t k = 0; k < kFrame / 2; ++k) power[k] = std::norm(frame[k]);
  return power;
}

// Welch average over the whole clip.
std::vector<double> AveragePower(const std::vector<float>& mono) {
  // The frames are summed and not divided by their number: callers use ratios of bins, where that
  // factor cancels. Frames overlap by three quarters, and an empty clip still yields one frame of
  // zeros.
  std::vector<double> power(kFrame / 2, 0.0);
  for (size_t start = 0; start < std::max(mono.size(), size_t{1}); start += kFrame / 4) {
    std::vector<double> frame = FramePower(mono, start);
    for (size_t k = 0; k < power.size(); ++k) power[k] += frame[k];
  }
  return power;
}

}  // namespace

// Energy of consecutive 5 ms frames, in dB.
std::vector<double> EnvelopeDb(const std::vector<float>& mono) {
  constexpr size_t kStep = kRate / 200;
  std::vector<double> env;
  for (size_t start = 0; start < mono.size(); start += kStep) {
    double e = 0;
    size_t end = std::min(mono.size(), start + kStep);
    for (size_t i = start; i < end; ++i) e += static_cast<double>(mono[i]) * mono[i];
    // Divides by the full step even for a short last frame, which therefore reads lower. The floor
    // puts silence at -140 dB.
    env.push_back(10.0 * std::log10(e / kStep + 1e-14));
  }
  return env;
}

double MaxMomentaryLufs(const std::vector<float>& mono) {
  State st(ebur128_init(1, kRate, EBUR128_MODE_M));
  if (!st) return -HUGE_VAL;
  std::vector<float> padded = mono;
  // Momentary loudness looks back over 400 ms. That much silence after the clip lets the window
  // slide right past its end, so a clip shorter than the window is still measured whole.
  padded.resize(mono.size() + kRate * 4 / 10, 0.0f);
  constexpr size_t kBlock = kRate / 100;
  double best = -HUGE_VAL;
  // Asks for the loudness after every 10 ms block and keeps the highest answer.
  for (size_t start = 0; start < padded.size(); start += kBlock) {
    size_t count = std::min(kBlock, padded.size() - start);
    ebur128_add_frames_float(st.get(), padded.data() + start, count);
    double loudness = -HUGE_VAL;
    if (ebur128_loudness_momentary(st.get(), &loudness) == EBUR128_SUCCESS)
      best = std::max(best, loudness);
  }
  return best;
}

double TruePeakDb(const std::vector<float>& mono) {
  State st(ebur128_init(1, kRate, EBUR128_MODE_TRUE_PEAK));
  if (!st || mono.empty()) return -HUGE_VAL;
  // The oversampling filter needs a few samples after the last one to see its peak.
  std::vector<float> padded = mono;
  padded.resize(mono.size() + 64, 0.0f);
  ebur128_add_frames_float(st.get(), padded.data(), padded.size());
  double peak = 0;
  if (ebur128_true_peak(st.get(), 0, &peak) != EBUR128_SUCCESS) return -HUGE_VAL;
  return ToDb(peak);
}

// Time of the first sample at or above the threshold, or -1 when none reaches it.
double OnsetMs(const std::vector<float>& mono, double thresholdDb) {
  double threshold = std::pow(10.0, thresholdDb / 20.0);
  for (size_t i = 0; i < mono.size(); ++i) {
    if (std::fabs(mono[i]) >= threshold) return 1000.0 * static_cast<double>(i) / kRate;
  }
  return -1;
}

// Mean power of the last milliseconds, or of the whole clip if it is shorter.
double TailDb(const std::vector<float>& mono, double milliseconds) {
  size_t count = std::min(mono.size(), static_cast<size_t>(milliseconds * kRate / 1000.0));
  if (count == 0) return -HUGE_VAL;
  double e = 0;
  for (size_t i = mono.size() - count; i < mono.size(); ++i)
    e += static_cast<double>(mono[i]) * mono[i];
  return 10.0 * std::log10(e / static_cast<double>(count) + 1e-20);
}

Shape MeasureShape(const std::vector<float>& mono) {
  Shape shape;
  if (mono.empty()) return shape;
  std::vector<double> power = AveragePower(mono);
  double weighted = 0, total = 0, logSum = 0;
  size_t bins = 0;
  // Starts at bin 1 to leave out any constant offset.
  for (size_t k = 1; k < power.size(); ++k) {
    double hz = static_cast<double>(k) * kRate / kFrame;
    weighted += hz * power[k];
    total += power[k];
    if (hz >= 60 && hz <= 16000) {
      logSum += std::log(power[k] + 1e-20);
      ++bins;
    }
  }
  shape.centroidHz = total > 0 ? weighted / total : 0;
  double octaves = 0, inBand = 0;
  for (size_t k = 1; k < power.size(); ++k) {
    double hz = static_cast<double>(k) * kRate / kFrame;
    if (hz < 60 || hz > 16000) continue;
    octaves += std::log2(hz) * power[k];
    inBand += power[k];
  }
  // A power-weighted mean of log2(hz), so the unit is octaves: all power at 1024 Hz would give 10.
  shape.brightness = inBand > 0 ? octaves / inBand : 0;
  double bandTotal = 0;
  for (size_t k = 1; k < power.size(); ++k) {
    double hz = static_cast<double>(k) * kRate / kFrame;
    if (hz >= 60 && hz <= 16000) bandTotal += power[k];
  }
  // Geometric over arithmetic mean of the band's power: 1 when all bins are equal, near 0 when one
  // bin holds nearly everything.
  if (bins > 0 && bandTotal > 0)
    shape.flatness = std::exp(logSum / static_cast<double>(bins)) / (bandTotal / bins);

  double energy = 0, moment = 0;
  for (size_t i = 0; i < mono.size(); ++i) {
    double e = static_cast<double>(mono[i]) * mono[i];
    energy += e;
    moment += e * static_cast<double>(i) / kRate;
  }
  shape.temporalCentroid = energy > 0 ? moment / energy : 0;

  std::vector<double> env = EnvelopeDb(mono);
  size_t peak = static_cast<size_t>(std::max_element(env.begin(), env.end()) - env.begin());
  // The 0.005 here and below is EnvelopeDb's frame length in seconds; the two must change
  // together.
  shape.peakTime = static_cast<double>(peak) * 0.005;
  size_t last20 = peak, last30 = peak;
  // Keeps the last frame above each level, not the first to fall below, so a later burst extends
  // the decay.
  for (size_t i = peak; i < env.size(); ++i) {
    if (env[i] > env[peak] - 20) last20 = i;
    if (env[i] > env[peak] - 30) last30 = i;
  }
  // Counted from the peak frame, whereas duration30 runs from the clip's start. With the peak in
  // frame 2 and both last frames at 9, they are 0.04 s and 0.05 s.
  shape.decay20 = static_cast<double>(last20 + 1 - peak) * 0.005;
  shape.duration30 = static_cast<double>(last30 + 1) * 0.005;
  double change = 0;
  size_t counted = 0;
  for (size_t i = peak + 1; i <= last30 && i < env.size(); ++i, ++counted)
    change += std::fabs(env[i] - env[i - 1]);
  shape.roughness = counted > 0 ? change / static_cast<double>(counted) : 0;
  return shape;
}

std::vector<double> Features(const std::vector<float>& mono) {
  constexpr int kBands = 24;
  std::vector<double> power = AveragePower(mono);
  std::vector<double> bands(kBands, 0.0);
  double total = 0;
  for (size_t k = 1; k < power.size(); ++k) {
    double hz = static_cast<double>(k) * kRate / kFrame;
    // Spaces 24 bands evenly in log frequency, each about a third of an octave; 1000 Hz gives
    // 12.09, so band 12.
    double position = std::log(hz / 60.0) / std::log(16000.0 / 60.0) * kBands;
    if (position < 0 || position >= kBands) continue;
    bands[static_cast<int>(position)] += power[k];
    total += power[k];
  }
  std::vector<double> features;
  // Bands 40 dB below the whole do not change what is heard; one unit is 10 dB.
  for (double b : bands) features.push_back(std::log10(b / std::max(total, 1e-30) + 1e-4));
  Shape shape = MeasureShape(mono);
  // Time measures as log ratios: twice as long weighs as much as 6 dB more in a band.
  auto logTime = [](double seconds) { return 2.0 * std::log10(seconds + 0.005); };
  features.push_back(logTime(shape.temporalCentroid));
  features.push_back(logTime(shape.peakTime));
  features.push_back(logTime(shape.decay20));
  features.push_back(logTime(shape.duration30));
  features.push_back(3.0 * shape.flatness);
  features.push_back(shape.roughness / 3.0);
  return features;
}

// Returns one row of bins values per frame, in dB. hop must be above 0; the frame count is rounded
// up and is at least 1.
std::vector<float> Spectrogram(const std::vector<float>& mono, int hop, int bins, int* frames) {
  int count =
      static_cast<int>((mono.size() + static_cast<size_t>(hop) - 1) / static_cast<size_t>(hop));
  count = std::max(count, 1);
  if (frames) *frames = count;
  std::vector<float> out(static_cast<size_t>(count) * static_cast<size_t>(bins));
  for (int f = 0; f < count; ++f) {
    // Frames centred on their time, so the onset is not smeared before the start.
    long start = static_cast<long>(f) * hop - static_cast<long>(kFrame / 2);
    std::vector<float> window(kFrame, 0.0f);
    for (size_t i = 0; i < kFrame; ++i) {
      long at = start + static_cast<long>(i);
      if (at >= 0 && at < static_cast<long>(mono.size())) window[i] = mono[static_cast<size_t>(at)];
    }
    std::vector<double> power = FramePower(window, 0);
    for (int b = 0; b < bins; ++b) {
      // Band edges run from 40 Hz to 20 kHz in equal ratios.
      double lo = 40.0 * std::pow(500.0, static_cast<double>(b) / bins);
      double hi = 40.0 * std::pow(500.0, static_cast<double>(b + 1) / bins);
      size_t k0 = static_cast<size_t>(lo * kFrame / kRate);
      // Low bands can be narrower than one FFT bin; taking at least one keeps them from being
      // empty, so neighbours may share a bin.
      size_t k1 = std::max(k0 + 1, static_cast<size_t>(hi * kFrame / kRate));
      double p = 0;
      // The strongest bin, not the sum, so that a steady tone's level does not grow with the
      // band's width.
      for (size_t k = k0; k < k1 && k < power.size(); ++k) p = std::max(p, power[k]);
      // Full-scale sine in a Hann window reaches about (N/4)^2.
      double ref = (kFrame / 4.0) * (kFrame / 4.0);
      out[static_cast<size_t>(f) * static_cast<size_t>(bins) + static_cast<size_t>(b)] =
          static_cast<float>(10.0 * std::log10(p / ref + 1e-12));
    }
  }
  return out;
}

}  // namespace tessaline::soundgen
