#include "resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp.hpp"

namespace tessaline::tools {

namespace {

// Zero crossings of the sinc on each side, and the table's points between two of them: the
// kernel between table points is interpolated linearly, which keeps the error below the
// window's own stop-band.
constexpr int kZeroCrossings = 32;
constexpr int kTableSteps = 2048;
// Kaiser beta for about 100 dB of stop-band attenuation.
constexpr double kBeta = 10.0;
// The pass band ends this far below the lower Nyquist frequency: room for the transition.
constexpr double kPassFraction = 0.91;

double Bessel0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

// The windowed sinc at 0, 1/kTableSteps, ... kZeroCrossings zero crossings (one extra point
// for the interpolation at the very end).
const std::vector<double>& KernelTable() {
  static const std::vector<double> table = [] {
    std::vector<double> t(kZeroCrossings * kTableSteps + 2, 0.0);
    double norm = Bessel0(kBeta);
    for (size_t i = 0; i <= static_cast<size_t>(kZeroCrossings * kTableSteps); ++i) {
      double x = static_cast<double>(i) / kTableSteps;
      double sinc = i == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
      double r = x / kZeroCrossings;
      t[i] = sinc * Bessel0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
    }
    return t;
  }();
  return table;
}

}  // namespace

std::vector<float> Resample(const std::vector<float>& mono, int inRateHz, int outRateHz) {
  if (inRateHz <= 0 || outRateHz <= 0) return {};
  if (inRateHz == outRateHz) return mono;
  const std::vector<double>& table = KernelTable();
  const double step = static_cast<double>(inRateHz) / outRateHz;  // input samples per output
  // The cutoff in cycles per input sample, relative to the input's Nyquist frequency.
  const double cutoff = kPassFraction * std::min(1.0, 1.0 / step);
  // The kernel in input samples: zero crossings spaced 1/cutoff apart.
  const double reach = kZeroCrossings / cutoff;
  const size_t outFrames =
      static_cast<size_t>(std::llround(static_cast<double>(mono.size()) * outRateHz / inRateHz));
  std::vector<float> out(outFrames);
  const long last = static_cast<long>(mono.size()) - 1;
  for (size_t n = 0; n < outFrames; ++n) {
    // The exact position of output n, from integers, so that no error accumulates.
    double t =
        static_cast<double>(static_cast<uint64_t>(n) * static_cast<uint64_t>(inRateHz)) / outRateHz;
    long first = std::max(0L, static_cast<long>(std::ceil(t - reach)));
    long end = std::min(last, static_cast<long>(std::floor(t + reach)));
    double sum = 0.0;
    for (long k = first; k <= end; ++k) {
      double position = std::fabs(t - static_cast<double>(k)) * cutoff * kTableSteps;
      size_t index = static_cast<size_t>(position);
      double fraction = position - static_cast<double>(index);
      double h = table[index] + fraction * (table[index + 1] - table[index]);
      sum += h * mono[static_cast<size_t>(k)];
    }
    out[n] = static_cast<float>(sum * cutoff);
  }
  return out;
}

}  // namespace tessaline::tools
