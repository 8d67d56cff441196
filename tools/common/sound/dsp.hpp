// The small pieces the tools' measures share: pi, one filter section and the median. Header
// only, so a measure pays nothing for the ones it does not use.
#pragma once

#include <algorithm>
#include <numbers>
#include <vector>

namespace tessaline::tools {

inline constexpr double kPi = std::numbers::pi;

// A second-order section in transposed direct form II, a0 normalised to 1: one state pair,
// good precision at low cutoffs.
struct Biquad {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  double z1 = 0.0, z2 = 0.0;
  double Run(double x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// The median of values (the mean of the middle two for an even count); 0 when empty.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace tessaline::tools
