#include "loudness.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dsp.hpp"

namespace tessaline::tools {

namespace {

constexpr double kSilence = -std::numeric_limits<double>::infinity();

// The two stages of the K-weighting at any rate, from the analogue prototypes that give the
// standard's published 48 kHz coefficients: a high shelf of +4 dB around 1.7 kHz (the head's
// effect) and a high-pass near 38 Hz.
Biquad ShelfStage(double rate) {
  const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
  double k = std::tan(kPi * f0 / rate);
  double vh = std::pow(10.0, gainDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1.0 + k / q + k * k;
  return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
          2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad HighPassStage(double rate) {
  const double f0 = 38.13547087602444, q = 0.5003270373238773;
  double k = std::tan(kPi * f0 / rate);
  double a0 = 1.0 + k / q + k * k;
  return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

}  // namespace

double MaxMomentaryLufs(const float* mono, size_t frames, int rate) {
  if (mono == nullptr || frames == 0 || rate <= 0) return kSilence;
  const size_t window = static_cast<size_t>(rate) * 4 / 10;
  const size_t hop = std::max<size_t>(1, static_cast<size_t>(rate) / 100);
  // The filters ring on after the last sample: the windows run one window past the end.
  const size_t total = frames + window;
  Biquad shelf = ShelfStage(rate), highPass = HighPassStage(rate);
  // Running sums of the weighted squares, one per hop, so every window is a difference.
  std::vector<double> energyAt;
  energyAt.reserve(total / hop + 2);
  energyAt.push_back(0.0);
  double energy = 0.0;
  for (size_t i = 0; i < total; ++i) {
    double x = i < frames && std::isfinite(mono[i]) ? mono[i] : 0.0;
    double y = highPass.Run(shelf.Run(x));
    energy += y * y;
    if ((i + 1) % hop == 0) energyAt.push_back(energy);
  }
  const size_t windowHops = window / hop;
  double loudest = 0.0;
  for (size_t end = 1; end < energyAt.size(); ++end) {
    size_t start = end > windowHops ? end - windowHops : 0;
    loudest = std::max(loudest, energyAt[end] - energyAt[start]);
  }
  double meanSquare = loudest / static_cast<double>(windowHops * hop);
  if (meanSquare <= 1e-20) return kSilence;
  return -0.691 + 10.0 * std::log10(meanSquare);
}

double TruePeakDbtp(const float* mono, size_t frames, int rate) {
  (void)rate;  // 4x at every rate the tools meet, as BS.1770 asks below 96 kHz
  if (mono == nullptr || frames == 0) return kSilence;
  constexpr int kFactor = 4;
  constexpr int kHalfTaps = 12;  // input samples on each side of a point between samples
  // A Kaiser-windowed sinc for each of the three points between two samples.
  static const std::vector<double> kKernel = [] {
    auto bessel0 = [](double x) {
      double sum = 1.0, term = 1.0;
      for (int k = 1; k < 30; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
      }
      return sum;
    };
    const double beta = 7.0;
    std::vector<double> kernel((kFactor - 1) * 2 * kHalfTaps);
    for (int phase = 1; phase < kFactor; ++phase) {
      for (int t = 0; t < 2 * kHalfTaps; ++t) {
        double x = (t - kHalfTaps + 1) - static_cast<double>(phase) / kFactor;
        double sinc = std::sin(kPi * x) / (kPi * x);
        double r = x / kHalfTaps;
        double w = bessel0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / bessel0(beta);
        kernel[(phase - 1) * 2 * kHalfTaps + t] = sinc * w;
      }
    }
    return kernel;
  }();
  auto at = [&](long i) -> double {
    return i < 0 || i >= static_cast<long>(frames) || !std::isfinite(mono[i]) ? 0.0 : mono[i];
  };
  double peak = 0.0;
  // The points after the last sample count too: the reconstructed wave goes on past it.
  for (long i = -1; i < static_cast<long>(frames) + kHalfTaps; ++i) {
    peak = std::max(peak, std::fabs(at(i)));
    for (int phase = 1; phase < kFactor; ++phase) {
      const double* k = &kKernel[(phase - 1) * 2 * kHalfTaps];
      double sum = 0.0;
      for (int t = 0; t < 2 * kHalfTaps; ++t) sum += k[t] * at(i - kHalfTaps + 1 + t);
      peak = std::max(peak, std::fabs(sum));
    }
  }
  if (peak <= 1e-10) return kSilence;
  return 20.0 * std::log10(peak);
}

}  // namespace tessaline::tools
