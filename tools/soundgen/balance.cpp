#include "soundgen/balance.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "soundgen/pack.hpp"

namespace tessaline::soundgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWelch = 2048;
constexpr int kClickFrame = 128;  // 2.9 ms: a click's length, not a grain cloud's
constexpr int kClickHop = 44;     // 1 ms
constexpr double kAttackS = 0.010;
constexpr double kHighHz = 2000;
constexpr int kGrainFrame = 256;  // 5.8 ms: shorter than a grain's gap, longer than its ring
constexpr int kGrainHop = 128;
constexpr int kGrainMean = 16;  // frames in the running median: 46 ms, the step's envelope
constexpr double kGrainLowHz = 1000;
constexpr double kBodyDb = 25;

// Power spectra by FFTW's real transform. Plans are made once per size under a lock (the
// planner is not thread-safe) and executed on each caller's own arrays.
class Transform {
 public:
  explicit Transform(int n) : n_(n), in_(fftw_alloc_real(n)), out_(fftw_alloc_complex(n / 2 + 1)) {
    static std::mutex lock;
    // Kept for the program's life, never destroyed: a plan outlives every caller.
    static std::map<int, fftw_plan>& plans = *new std::map<int, fftw_plan>;
    std::lock_guard<std::mutex> hold(lock);
    fftw_plan& plan = plans[n];
    if (!plan) plan = fftw_plan_dft_r2c_1d(n, in_, out_, FFTW_ESTIMATE);
    plan_ = plan;
  }
  ~Transform() {
    fftw_free(in_);
    fftw_free(out_);
  }
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  double* In() { return in_; }
  // Adds the power of each bin of what In() holds into power (n/2 + 1 bins).
  void AddPower(std::vector<double>& power) {
    fftw_execute_dft_r2c(plan_, in_, out_);
    power.resize(static_cast<size_t>(n_ / 2 + 1), 0.0);
    for (int k = 0; k <= n_ / 2; ++k) power[k] += out_[k][0] * out_[k][0] + out_[k][1] * out_[k][1];
  }
  double BinHz(int k) const { return static_cast<double>(k) * kRate / n_; }

 private:
  int n_;
  double* in_;
  fftw_complex* out_;
  fftw_plan plan_;
};

double Hann(int i, int n) {
  return 0.5 - 0.5 * std::cos(2 * kPi * (i + 0.5) / n);
}

// Energy above kHighHz of 2.9 ms Hann frames every millisecond, in dB, and of the whole
// band in all; frame k is centred on sample k * kClickHop, so the take's first sample has a
// frame of its own.
std::vector<double> HighBandDb(const std::vector<float>& x, std::vector<double>& all) {
  Transform t(kClickFrame);
  std::vector<double> levels;
  for (size_t centre = 0; centre < x.size(); centre += kClickHop) {
    for (int i = 0; i < kClickFrame; ++i) {
      long at = static_cast<long>(centre) - kClickFrame / 2 + i;
      t.In()[i] = at >= 0 && at < static_cast<long>(x.size()) ? Hann(i, kClickFrame) * x[at] : 0.0;
    }
    std::vector<double> power;
    t.AddPower(power);
    double high = 0, total = 0;
    for (int k = 0; k <= kClickFrame / 2; ++k) {
      total += power[k];
      if (t.BinHz(k) >= kHighHz) high += power[k];
    }
    levels.push_back(10 * std::log10(high + 1e-20));
    all.push_back(10 * std::log10(total + 1e-20));
  }
  return levels;
}

}  // namespace

double BandCentreHz(int band) {
  return 100.0 * std::pow(10.0, band / 10.0);
}

Balance MeasureBalance(const std::vector<float>& prepared) {
  Transform t(kWelch);
  std::vector<double> power(kWelch / 2 + 1, 0.0);
  // A take shorter than a frame is one zero-padded frame.
  size_t frames = prepared.size() <= kWelch ? 1 : (prepared.size() - kWelch) / (kWelch / 2) + 2;
  for (size_t f = 0; f < frames; ++f) {
    size_t start = f * (kWelch / 2);
    for (int i = 0; i < kWelch; ++i)
      t.In()[i] = start + i < prepared.size() ? Hann(i, kWelch) * prepared[start + i] : 0.0;
    t.AddPower(power);
  }
  Balance bands{};
  double total = 0;
  for (int b = 0; b < kBalanceBands; ++b) {
    double low = BandCentreHz(b) * std::pow(2.0, -1.0 / 6),
           high = BandCentreHz(b) * std::pow(2.0, 1.0 / 6);
    double sum = 0;
    for (int k = 1; k <= kWelch / 2; ++k)
      if (t.BinHz(k) >= low && t.BinHz(k) < high) sum += power[k];
    bands[b] = sum;
    total += sum;
  }
  for (double& b : bands) b = 10 * std::log10((b + 1e-30) / (total + 1e-30));
  return bands;
}

Balance MeanBalance(const std::vector<Balance>& shapes) {
  Balance mean{};
  for (const Balance& s : shapes)
    for (int b = 0; b < kBalanceBands; ++b) mean[b] += s[b] / static_cast<double>(shapes.size());
  return mean;
}

BalanceGap CompareBalance(const Balance& ours, const Balance& theirs) {
  BalanceGap gap;
  double square = 0;
  for (int b = 0; b < kBalanceBands; ++b) {
    gap.differenceDb[b] = ours[b] - theirs[b];
    square += gap.differenceDb[b] * gap.differenceDb[b];
    if (b >= kWorstLowBand && b <= kWorstHighBand &&
        std::fabs(gap.differenceDb[b]) > std::fabs(gap.worstDb)) {
      gap.worstDb = gap.differenceDb[b];
      gap.worstBand = b;
    }
  }
  gap.rmsDb = std::sqrt(square / kBalanceBands);
  return gap;
}

Attack MeasureAttack(const std::vector<float>& prepared) {
  Attack a;
  // The opening: its energy as a whole and above 2 kHz, the samples as they are but for the
  // last 2 ms faded out, or the cut itself would spread a low sound's energy over the top.
  Transform t(kWelch);
  size_t n = std::min(prepared.size(), static_cast<size_t>(kAttackS * kRate));
  size_t fade = static_cast<size_t>(0.002 * kRate);
  for (int i = 0; i < kWelch; ++i) {
    size_t at = static_cast<size_t>(i);
    double w =
        at + fade < n ? 1.0 : 0.5 + 0.5 * std::cos(kPi * static_cast<double>(at + fade - n) / fade);
    t.In()[i] = at < n ? w * prepared[at] : 0.0;
  }
  std::vector<double> power;
  t.AddPower(power);
  double total = 0, high = 0;
  for (int k = 0; k <= kWelch / 2; ++k) {
    total += power[k];
    if (t.BinHz(k) >= kHighHz) high += power[k];
  }
  a.highShare = total > 0 ? high / total : 0;

  // Clicks: the top band leaping 10 dB or more over its last 10 ms to within 30 dB of its
  // loudest and 40 dB of the take's loudest, a local peak over 3 ms each side; leaps within
  // 25 ms of one are that one's.
  std::vector<double> all;
  std::vector<double> level = HighBandDb(prepared, all);
  if (level.empty()) return a;
  double top = std::max(*std::max_element(level.begin(), level.end()) - 30,
                        *std::max_element(all.begin(), all.end()) - 40) +
               30;
  std::vector<size_t> clicks;
  for (size_t k = 0; k < level.size(); ++k) {
    // Before the take's start is silence.
    double before = -200;
    if (k >= 10)
      before = *std::min_element(level.begin() + static_cast<long>(k - 10),
                                 level.begin() + static_cast<long>(k - 1));
    bool peak = true;
    for (size_t j = k >= 3 ? k - 3 : 0; j <= std::min(level.size() - 1, k + 3); ++j)
      if (level[j] > level[k]) peak = false;
    if (!peak || level[k] < top - 30 || level[k] - before < 10) continue;
    if (!clicks.empty() && k < clicks.back() + 25) continue;
    clicks.push_back(k);
  }
  a.clicks = static_cast<int>(clicks.size());
  if (clicks.size() >= 2)
    a.spacingMs = static_cast<double>(clicks[1] - clicks[0]) * kClickHop * 1000.0 / kRate;
  return a;
}

Texture MeasureTexture(const std::vector<float>& prepared) {
  Transform t(kGrainFrame);
  std::vector<double> energy;
  for (size_t start = 0; start + kGrainFrame <= prepared.size(); start += kGrainHop) {
    for (int i = 0; i < kGrainFrame; ++i) t.In()[i] = Hann(i, kGrainFrame) * prepared[start + i];
    std::vector<double> power;
    t.AddPower(power);
    double sum = 0;
    for (int k = 0; k <= kGrainFrame / 2; ++k)
      if (t.BinHz(k) >= kGrainLowHz) sum += power[k];
    energy.push_back(sum + 1e-20);
  }
  Texture texture;
  if (energy.size() < static_cast<size_t>(kGrainMean)) return texture;
  // The envelope a listener follows: the running median of the frames' levels, which a few
  // pops do not lift (a mean would, and leave the even bed between them as if it departed).
  std::vector<double> level(energy.size()), envelope(energy.size());
  for (size_t k = 0; k < energy.size(); ++k) level[k] = 10 * std::log10(energy[k]);
  for (size_t k = 0; k < energy.size(); ++k) {
    size_t from = k >= kGrainMean / 2 ? k - kGrainMean / 2 : 0;
    size_t to = std::min(energy.size(), k + kGrainMean / 2);
    std::vector<double> window(level.begin() + static_cast<long>(from),
                               level.begin() + static_cast<long>(to));
    std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
    envelope[k] = window[window.size() / 2];
  }
  double loudest = *std::max_element(envelope.begin(), envelope.end());
  size_t first = energy.size(), last = 0;
  for (size_t k = 0; k < envelope.size(); ++k)
    if (envelope[k] >= loudest - kBodyDb) first = std::min(first, k), last = k;
  std::vector<double> departure;
  for (size_t k = first; k <= last; ++k) departure.push_back(std::fabs(level[k] - envelope[k]));
  // The median: a take's few clicks, edits or pops are not its texture.
  std::nth_element(departure.begin(), departure.begin() + departure.size() / 2, departure.end());
  texture.grainDb = departure[departure.size() / 2];
  return texture;
}

}  // namespace tessaline::soundgen
