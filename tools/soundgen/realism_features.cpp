/*
 * Turns an audio clip into a vector of numbers and measures how far that vector lies from those of
 * a set of recorded takes. The steps chain: ReadComparable loads a file, Prepare trims and scales
 * it, and RealismFeatures joins figures from a short-time spectrum and a 5 ms envelope.
 * RecordedSet learns mean and spread from the raw vectors it is built with, then keeps the rows
 * standardised, so a new vector must pass through the same scaling before any distance is taken.
 * The order of the features is a contract shared by RealismFeatures, GroupWeights and
 * Contributions, and a change to one needs the others changed too.
 */
#include "soundgen/realism_features.hpp"

#include <fftw3.h>
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "soundgen/measure.hpp"
#include "soundgen/pack.hpp"

namespace tessaline::soundgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
// At 44.1 kHz a frame lasts about 23 ms, a hop about 5.8 ms, and bins lie about 43 Hz apart.
constexpr int kFrame = 1024;
constexpr int kHop = 256;
constexpr int kMelBands = 24;
constexpr double kMelLowHz = 50, kMelHighHz = 16000;

double Mel(double hz) {
  return 2595.0 * std::log10(1.0 + hz / 700.0);
}
double MelToHz(double mel) {
  return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

// Power spectra of Hann-windowed frames every kHop samples, FFTW's real transform. Plans
// are made once under a lock (FFTW's planner is not thread-safe) and run on new arrays.
std::vector<std::vector<double>> Stft(const std::vector<float>& x) {
  static std::mutex planLock;
  // One plan serves every call and thread for the life of the program, which works because running
  // it on given arrays changes nothing in the plan.
  static fftw_plan plan = nullptr;
  // The plan may only run on arrays aligned like those it was made with, so these buffers must
  // come from FFTW's own allocator, not from a std::vector.
  double* in = fftw_alloc_real(kFrame);
  fftw_complex* out = fftw_alloc_complex(kFrame / 2 + 1);
  {
    std::lock_guard<std::mutex> hold(planLock);
    // The first call's buffers serve for planning and are freed below; the plan outlives them
    // because each run names its own arrays.
    if (!plan) plan = fftw_plan_dft_r2c_1d(kFrame, in, out, FFTW_ESTIMATE);
  }
  std::vector<std::vector<double>> frames;
  // The lower bound of 1 gives an empty clip one all-zero frame, so callers can take the loudest
  // frame without a check. A clip of 1000 samples gives four frames, starting at 0, 256, 512 and
  // 768.
  for (size_t start = 0; start < std::max<size_t>(x.size(), 1); start += kHop) {
    for (int i = 0; i < kFrame; ++i) {
      size_t at = start + static_cast<size_t>(i);
      double w = 0.5 - 0.5 * std::cos(2 * kPi * i / (kFrame - 1));
      in[i] = at < x.size() ? w * x[at] : 0.0;
    }
    fftw_execute_dft_r2c(plan, in, out);
    std::vector<double> power(kFrame / 2 + 1);
    // Power is left unscaled by frame length or window, so it has meaning only relative to other
    // values from here.
    for (int k = 0; k <= kFrame / 2; ++k) power[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    frames.push_back(std::move(power));
  }
  fftw_free(in);
  fftw_free(out);
  return frames;
}

double BinHz(int k) {
  return static_cast<double>(k) * kRate / kFrame;
}

// Triangular mel filters: weights[band][bin].
const std::vector<std::vector<double>>& MelFilters() {
  // Built on the first call and shared read-only afterwards; the language makes this
  // initialisation happen once even with several threads.
  static const std::vector<std::vector<double>> filters = [] {
    std::vector<std::vector<double>> w(kMelBands, std::vector<double>(kFrame / 2 + 1, 0.0));
    double lo = Mel(kMelLowHz), hi = Mel(kMelHighHz);
    for (int b = 0; b < kMelBands; ++b) {
      // The 24 triangles use 26 points evenly spaced in mel, and each one's centre is the next
      // one's left edge, so neighbours overlap and their weights add up to 1 between centres. Band
      // 0 runs from 50 Hz through about 149 to about 261 Hz, which takes in bins 2 to 6.
      double left = MelToHz(lo + (hi - lo) * b / (kMelBands + 1));
      double centre = MelToHz(lo + (hi - lo) * (b + 1) / (kMelBands + 1));
      double right = MelToHz(lo + (hi - lo) * (b + 2) / (kMelBands + 1));
      for (int k = 0; k <= kFrame / 2; ++k) {
        double hz = BinHz(k);
        if (hz > left && hz < centre) w[b][k] = (hz - left) / (centre - left);
        if (hz >= centre && hz < right) w[b][k] = (right - hz) / (right - centre);
      }
    }
    return w;
  }();
  return filters;
}

// Level of consecutive 5 ms frames, dB; one silent frame for an empty clip.
std::vector<double> Envelope(const std::vector<float>& x) {
  std::vector<double> env = EnvelopeDb(x);
  // EnvelopeFigures reads the element at the peak, so the list must hold at least one.
  if (env.empty()) env.push_back(-140);
  return env;
}

struct Envelope30 {
  double attackMs, decay30Ms, length30Ms;
  int transients;
};

// Finds the loudest 5 ms frame and measures everything from it. With the peak at frame 2 and frame
// 20 the last one within 30 dB of it, attack is 10 ms, decay 95 ms and length 105 ms.
Envelope30 EnvelopeFigures(const std::vector<float>& x) {
  std::vector<double> env = Envelope(x);
  size_t peak = static_cast<size_t>(std::max_element(env.begin(), env.end()) - env.begin());
  double top = env[peak];
  size_t last = peak;
  // No stop at the first quiet frame: a dip followed by a louder frame extends the decay.
  for (size_t i = peak; i < env.size(); ++i)
    if (env[i] > top - 30) last = i;
  int transients = 0;
  size_t previous = 0;
  for (size_t i = 0; i < env.size(); ++i) {
    // The rise is taken from the lower of the two frames before, so an attack spread over 10 ms
    // still counts: -30, -25, -20 dB rises 10 at the third frame. Frame 0 is compared with -140
    // dB, so a clip that starts loud has its first hit there.
    double before = i == 0 ? -140 : env[i - 1];
    if (i >= 2) before = std::min(before, env[i - 2]);
    bool rise = env[i] > top - 30 && env[i] - before >= 9;
    // Rises 20 ms apart or more are separate hits; closer ones are one hit's attack.
    if (rise && (transients == 0 || i >= previous + 4)) {
      ++transients;
      // Moves only when a hit is counted. After one at frame 10, a rise at 12 is ignored and one
      // at 14 counts, even if the rises in between never paused.
      previous = i;
    }
  }
  return {static_cast<double>(peak) * 5.0, static_cast<double>(last + 1 - peak) * 5.0,
          static_cast<double>(last + 1) * 5.0, transients};
}

struct Spectrum {
  double centroidHz, flatness, rolloffHz, lowShare, highShare;
};

Spectrum SpectrumFigures(const std::vector<std::vector<double>>& frames) {
  // Power is summed over the frames before any figure is taken, so loud frames shape the result
  // more than quiet ones.
  std::vector<double> power(kFrame / 2 + 1, 0.0);
  for (const auto& f : frames)
    for (size_t k = 0; k < power.size(); ++k) power[k] += f[k];
  double total = 0, weighted = 0, low = 0, high = 0, logSum = 0;
  int bins = 0;
  // Bin 0 is left out, so a constant offset in the recording does not shift the figures.
  for (int k = 1; k <= kFrame / 2; ++k) {
    double hz = BinHz(k);
    total += power[k];
    weighted += hz * power[k];
    if (hz < 300) low += power[k];
    if (hz > 4000) high += power[k];
    if (hz >= kMelLowHz && hz <= kMelHighHz) {
      // The tiny addend keeps the logarithm finite for a bin with no power.
      logSum += std::log(power[k] + 1e-20);
      ++bins;
    }
  }
  Spectrum s{};
  // Silence gives all zeros, roll-off included, instead of a division by zero.
  if (total <= 0) return s;
  s.centroidHz = weighted / total;
  s.lowShare = low / total;
  s.highShare = high / total;
  double inBand = 0;
  for (int k = 1; k <= kFrame / 2; ++k)
    if (BinHz(k) >= kMelLowHz && BinHz(k) <= kMelHighHz) inBand += power[k];
  // Geometric mean over arithmetic mean of the in-band bins: near 1 when power is spread evenly,
  // near 0 when a few bins hold it.
  s.flatness = std::exp(logSum / bins) / (inBand / bins + 1e-30);
  double sum = 0;
  s.rolloffHz = BinHz(kFrame / 2);
  for (int k = 1; k <= kFrame / 2; ++k) {
    sum += power[k];
    // Roll-off is the first bin at which the running sum reaches 85% of the total.
    if (sum >= 0.85 * total) {
      s.rolloffHz = BinHz(k);
      break;
    }
  }
  return s;
}

// Each kind of feature weighs alike, however many numbers it has: the band levels' means,
// their spreads, the spectrum's shape (centroid, flatness, roll-off) and the envelope
// (attack, decay, length, transients). Without it the 48 band figures would drown the
// shape of the sound, and a take could be far too dull or bright yet count as typical.
std::vector<double> GroupWeights(size_t width) {
  constexpr size_t kSpectrum = 3, kEnvelope = 4;
  std::vector<double> w;
  // Distances square the weighted differences, so 24 band means each one spread off add 24 × 1/24
  // = 1, the same as three spectrum figures each one spread off. Means and spreads alternate in
  // the vector but share one weight, so a single loop covers both.
  for (size_t i = 0; i < 2 * kMelBands; ++i) w.push_back(1.0 / std::sqrt(kMelBands));
  for (size_t i = 0; i < kSpectrum; ++i) w.push_back(1.0 / std::sqrt(kSpectrum));
  for (size_t i = 0; i < kEnvelope; ++i) w.push_back(1.0 / std::sqrt(kEnvelope));
  // Fits the list to the rows' width: a longer row gets weight 1 for its extra columns, a shorter
  // one drops the surplus.
  w.resize(width, 1.0);
  return w;
}

double Distance(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  // The first vector sets the length, so the second must be at least as long.
  for (size_t i = 0; i < a.size(); ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(d);
}

std::vector<double> Centroid(const std::vector<std::vector<double>>& rows) {
  // Needs at least one row, and none wider than the first; callers check for empty sets
  // beforehand.
  std::vector<double> c(rows.front().size(), 0.0);
  for (const auto& r : rows)
    for (size_t i = 0; i < r.size(); ++i) c[i] += r[i] / static_cast<double>(rows.size());
  return c;
}

}  // namespace

bool ReadComparable(const std::string& path, std::vector<float>& mono, std::string* error) {
  // libsndfile expects the format field to be zero when opening for reading.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    // With no handle to ask, a null argument fetches the reason the last open failed.
    if (error) *error = sf_strerror(nullptr);
    return false;
  }
  std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  // Sized by the frames really read, so a file that ends before its header says is not padded with
  // silence.
  std::vector<float> mixed(static_cast<size_t>(std::max<sf_count_t>(got, 0)));
  for (size_t i = 0; i < mixed.size(); ++i) {
    double sum = 0;
    for (int c = 0; c < info.channels; ++c)
      sum += frames[i * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
    mixed[i] = static_cast<float>(sum / info.channels);
  }
  if (info.samplerate == kRate) {
    mono = std::move(mixed);
    return true;
  }
  double ratio = static_cast<double>(kRate) / info.samplerate;
  // Room for the expected output plus 16 spare samples: 1000 samples at 22050 Hz get 2016 slots.
  // The resize after the conversion cuts it to what soxr wrote.
  mono.assign(static_cast<size_t>(std::ceil(static_cast<double>(mixed.size()) * ratio)) + 16, 0.0f);
  size_t done = 0;
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  // soxr returns null on success and a message otherwise. After a failure mono holds leftover
  // output space, so use it only when the result is true.
  soxr_error_t failed = soxr_oneshot(info.samplerate, kRate, 1, mixed.data(), mixed.size(), nullptr,
                                     mono.data(), mono.size(), &done, nullptr, &quality, nullptr);
  if (failed) {
    if (error) *error = failed;
    return false;
  }
  mono.resize(done);
  return true;
}

std::vector<float> Prepare(const std::vector<float>& mono) {
  float peak = 0;
  for (float v : mono) peak = std::max(peak, std::fabs(v));
  // A silent or empty clip becomes an empty one, which the feature code accepts.
  if (peak <= 0) return {};
  float threshold = peak * 0.01f;  // -40 dB
  // The scan stops at the peak at the latest, so the result has at least one sample. With a peak
  // of 0.5 the threshold is 0.005: leading samples 0.001 and 0.004 are cut, and a following 0.02
  // becomes 0.04. Silence at the end stays.
  size_t first = 0;
  while (first < mono.size() && std::fabs(mono[first]) < threshold) ++first;
  std::vector<float> out(mono.begin() + static_cast<long>(first), mono.end());
  for (float& v : out) v /= peak;
  return out;
}

Descriptors Describe(const std::vector<float>& prepared) {
  Spectrum s = SpectrumFigures(Stft(prepared));
  Envelope30 e = EnvelopeFigures(prepared);
  // Filled by position, so this must follow the field order of Descriptors; two swapped doubles
  // would still compile.
  return {s.lowShare,   s.highShare, s.centroidHz, e.decay30Ms,
          e.length30Ms, e.attackMs,  e.transients};
}

std::vector<double> RealismFeatures(const std::vector<float>& prepared) {
  std::vector<std::vector<double>> frames = Stft(prepared);
  const auto& filters = MelFilters();
  // Band levels of the frames that are heard: within 40 dB of the loudest frame.
  std::vector<std::vector<double>> levels;
  std::vector<double> totals;
  for (const auto& f : frames) {
    double t = 0;
    for (double p : f) t += p;
    totals.push_back(t);
  }
  double loudest = *std::max_element(totals.begin(), totals.end());
  for (size_t i = 0; i < frames.size(); ++i) {
    // The factor 1e-4 in power is 40 dB. The strict comparison keeps the frame of a silent clip,
    // where both sides are 0, so at least one frame remains.
    if (totals[i] < loudest * 1e-4) continue;
    std::vector<double> band(kMelBands);
    for (int b = 0; b < kMelBands; ++b) {
      double p = 0;
      for (size_t k = 0; k < frames[i].size(); ++k) p += filters[b][k] * frames[i][k];
      // Measured against the loudest frame's whole power, so a band with a tenth of it reads about
      // -10 dB. The addend sets a floor of -100 dB.
      band[b] = 10.0 * std::log10(p / (loudest + 1e-30) + 1e-10);
    }
    levels.push_back(std::move(band));
  }
  std::vector<double> features;
  for (int b = 0; b < kMelBands; ++b) {
    double sum = 0, square = 0;
    for (const auto& l : levels) {
      sum += l[b];
      square += l[b] * l[b];
    }
    double n = static_cast<double>(std::max<size_t>(levels.size(), 1));
    double mean = sum / n;
    features.push_back(mean);
    // Rounding can push the variance slightly below zero for a steady band, and the clamp keeps
    // the square root valid.
    features.push_back(std::sqrt(std::max(0.0, square / n - mean * mean)));
  }
  Spectrum s = SpectrumFigures(frames);
  // On a log2 scale an octave counts about 1 wherever it lies; adding 1 keeps a silent clip's 0 Hz
  // finite.
  features.push_back(std::log2(s.centroidHz + 1));
  features.push_back(10.0 * std::log10(s.flatness + 1e-12));
  features.push_back(std::log2(s.rolloffHz + 1));
  // Times on a log scale: twice as long is as far whether it is 20 or 200 ms.
  Envelope30 e = EnvelopeFigures(prepared);
  // One frame's length is added so that an attack of 0 ms stays finite: 0 ms gives about 2.32 and
  // 5 ms about 3.32.
  features.push_back(std::log2(e.attackMs + 5));
  features.push_back(std::log2(e.decay30Ms + 5));
  features.push_back(std::log2(e.length30Ms + 5));
  features.push_back(e.transients);
  return features;
}

RecordedSet::RecordedSet(const std::vector<std::vector<double>>& rows,
                         const std::vector<std::string>& material, const std::vector<int>& half)
    : material_(material), half_(half) {
  // Takes with no half given fall into half 0, and every row index becomes valid in half_.
  half_.resize(material_.size(), 0);
  size_t n = rows.size(), width = rows.empty() ? 0 : rows.front().size();
  mean_.assign(width, 0.0);
  spread_.assign(width, 1.0);
  // With a single row no spread can be estimated, so mean 0 and spread 1 stay and the row is only
  // weighted.
  for (size_t j = 0; j < width && n > 1; ++j) {
    double sum = 0, square = 0;
    for (const auto& r : rows) sum += r[j];
    mean_[j] = sum / static_cast<double>(n);
    for (const auto& r : rows) square += (r[j] - mean_[j]) * (r[j] - mean_[j]);
    // A feature every recording shares alike still counts, on a unit scale.
    double sd = std::sqrt(square / static_cast<double>(n - 1));
    // Values 2, 4 and 6 have mean 4 and spread 2, so 6 becomes 1 before weighting.
    spread_[j] = sd > 1e-9 ? sd : 1.0;
  }
  weight_ = GroupWeights(width);
  // Must come last, since Standardise reads the mean, spread and weight set above.
  for (const auto& r : rows) rows_.push_back(Standardise(r));
}

std::vector<double> RecordedSet::Standardise(const std::vector<double>& row) const {
  std::vector<double> out(row.size());
  for (size_t j = 0; j < row.size() && j < mean_.size(); ++j)
    out[j] = weight_[j] * (row[j] - mean_[j]) / spread_[j];
  return out;
}

std::vector<std::string> RecordedSet::Materials() const {
  std::set<std::string> names(material_.begin(), material_.end());
  return {names.begin(), names.end()};
}

std::vector<std::vector<double>> RecordedSet::Rows(const std::vector<std::string>& materials,
                                                   int half) const {
  // Picks rows by material name, and by half unless it is negative. Names not in the set match
  // nothing, so the result can be empty.
  std::vector<std::vector<double>> rows;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (std::find(materials.begin(), materials.end(), material_[i]) != materials.end() &&
        (half < 0 || half_[i] == half))
      rows.push_back(rows_[i]);
  return rows;
}

// Each row is measured against the centre of the others, because including it would pull the
// centre towards it and understate the spread. Needs two rows or more. In one dimension, rows 0, 2
// and 4 give distances 3, 0 and 3, a mean of 2.
double RecordedSet::LeaveOneOutMean(const std::vector<std::vector<double>>& rows) const {
  double sum = 0;
  for (size_t held = 0; held < rows.size(); ++held) {
    std::vector<std::vector<double>> rest;
    for (size_t i = 0; i < rows.size(); ++i)
      if (i != held) rest.push_back(rows[i]);
    sum += Distance(rows[held], Centroid(rest));
  }
  return sum / static_cast<double>(rows.size());
}

double RecordedSet::Ratio(const std::vector<double>& features,
                          const std::vector<std::string>& materials, int half,
                          bool wholeSpread) const {
  std::vector<std::vector<double>> all = Rows(materials), rows = Rows(materials, half);
  // Also -1 when the chosen half holds none of these takes; a real ratio is not negative, so the
  // sign marks a missing answer.
  if (all.size() < 2 || rows.empty()) return -1;
  // The stored rows are already standardised, so only the new vector is scaled here. A distance of
  // 3 over a typical 2 gives 1.5.
  return Distance(Standardise(features), Centroid(rows)) /
         LeaveOneOutMean(rows.size() >= 2 && !wholeSpread ? rows : all);
}

double RecordedSet::CentreRatio(const std::vector<std::string>& materials, int half) const {
  std::vector<std::vector<double>> all = Rows(materials), rows = Rows(materials, half);
  if (all.size() < 2 || rows.empty()) return -1;
  // Both centroids come from standardised rows and must not be scaled again.
  return Distance(Centroid(rows), Centroid(all)) / LeaveOneOutMean(all);
}

std::vector<double> RecordedSet::Contributions(const std::vector<double>& features,
                                               const std::vector<std::string>& materials) const {
  std::vector<std::vector<double>> rows = Rows(materials);
  std::vector<double> sums(4, 0.0);
  if (rows.empty()) return sums;
  std::vector<double> x = Standardise(features), c = Centroid(rows);
  for (size_t j = 0; j < x.size(); ++j) {
    // Follows the push order in RealismFeatures: below 48, even places are band means and odd ones
    // band spreads; 48 to 50 are the spectrum, the rest the envelope. The four sums add up to the
    // squared distance that Ratio takes when no half is chosen.
    size_t group = j < 2 * kMelBands ? j % 2 : j < 2 * kMelBands + 3 ? 2 : 3;
    sums[group] += (x[j] - c[j]) * (x[j] - c[j]);
  }
  return sums;
}

bool RecordedSet::Separates(const std::vector<std::string>& a,
                            const std::vector<std::string>& b) const {
  // Checks one direction, so it is run both ways below. The take is held out of its own group's
  // centre, which would otherwise favour that group.
  auto nearerOwn = [this](const std::vector<std::vector<double>>& own,
                          const std::vector<std::vector<double>>& other) {
    std::vector<double> otherCentre = Centroid(other);
    for (size_t held = 0; held < own.size(); ++held) {
      std::vector<std::vector<double>> rest;
      for (size_t i = 0; i < own.size(); ++i)
        if (i != held) rest.push_back(own[i]);
      // A tie counts as not nearer, and one failing take settles the answer.
      if (rest.empty() || Distance(own[held], Centroid(rest)) >= Distance(own[held], otherCentre))
        return false;
    }
    return true;
  };
  std::vector<std::vector<double>> rowsA = Rows(a), rowsB = Rows(b);
  if (rowsA.size() < 2 || rowsB.size() < 2) return false;
  return nearerOwn(rowsA, rowsB) && nearerOwn(rowsB, rowsA);
}

}  // namespace tessaline::soundgen
