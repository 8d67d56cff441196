#include "soundgen/generate.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "soundgen/measure.hpp"
#include "soundgen/synth.hpp"

namespace tessaline::soundgen {

namespace {

double DbToGain(double db) {
  return std::pow(10.0, db / 20.0);
}

void Scale(std::vector<float>& x, double gain) {
  for (float& v : x) v = static_cast<float>(v * gain);
}

// Holds sample peaks under ceiling with a gain that reaches its floor 1.5 ms before a peak
// and recovers over 15 ms, so a transient is turned down rather than squared off.
void Limit(std::vector<float>& x, double ceiling) {
  size_t n = x.size();
  std::vector<double> need(n, 1.0);
  for (size_t i = 0; i < n; ++i) {
    double a = std::fabs(x[i]);
    if (a > ceiling) need[i] = ceiling / a;
  }
  constexpr size_t kAhead = kRate * 15 / 10000;
  std::vector<double> held(n, 1.0);
  for (size_t i = 0; i < n; ++i) {
    size_t lo = i >= kAhead ? i - kAhead : 0, hi = std::min(n, i + kAhead + 1);
    held[i] = *std::min_element(need.begin() + static_cast<long>(lo),
                                need.begin() + static_cast<long>(hi));
  }
  // A moving average over half the hold keeps the gain under every need it covers.
  std::vector<double> gain(n, 1.0);
  double recover = 1.0 / (0.015 * kRate), level = 1.0;
  for (size_t i = 0; i < n; ++i) {
    size_t lo = i >= kAhead / 2 ? i - kAhead / 2 : 0, hi = std::min(n, i + kAhead / 2 + 1);
    double sum = 0;
    for (size_t k = lo; k < hi; ++k) sum += held[k];
    double smooth = sum / static_cast<double>(hi - lo);
    level = std::min(smooth, level + (1 - level) * recover);
    gain[i] = level;
  }
  for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(x[i] * gain[i]);
}

// Cuts what comes before the first sample of magnitude threshold or more, but for half a
// millisecond of fade-in that keeps the very first sample from being a step.
void TrimOnset(std::vector<float>& x, double threshold) {
  size_t first = 0;
  while (first < x.size() && std::fabs(x[first]) < threshold) ++first;
  constexpr size_t kLead = kRate / 2000;
  size_t start = first > kLead ? first - kLead : 0;
  x.erase(x.begin(), x.begin() + static_cast<long>(start));
  for (size_t i = 0; i < std::min(first - start, x.size()); ++i)
    x[i] = static_cast<float>(x[i] * static_cast<double>(i) / static_cast<double>(first - start));
}

// 5 ms RMS frames, dB relative to full scale.
std::vector<double> Frames(const std::vector<float>& x, size_t step) {
  std::vector<double> env;
  for (size_t start = 0; start < x.size(); start += step) {
    double e = 0;
    size_t end = std::min(x.size(), start + step);
    for (size_t i = start; i < end; ++i) e += static_cast<double>(x[i]) * x[i];
    env.push_back(10 * std::log10(e / static_cast<double>(step) + 1e-20));
  }
  return env;
}

}  // namespace

LengthLimits LimitsFor(int slot) {
  if (slot <= 1) return {0.15, 0.6};
  if (slot <= 5) return {0.1, 0.5};
  if (slot == 6) return {0.1, 0.8};
  if (slot == 7) return {0.15, 0.8};
  return {0.3, 1.2};
}

std::vector<float> Master(const std::vector<float>& raw, int slot) {
  std::vector<float> x = raw;
  if (x.empty()) return x;
  float peak = 0;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  if (peak <= 0) return {};
  Scale(x, 0.5 / peak);

  // Onset: the sound starts with the file, from its first sample within 35 dB of the peak.
  TrimOnset(x, 0.5 * DbToGain(-35));

  // Tail: cut where the sound has fallen 50 dB below its loudest 5 ms, never past the
  // slot's longest, and fade out over the last 20 ms so the file ends at silence.
  LengthLimits limits = LimitsFor(slot);
  constexpr size_t kStep = kRate / 200;
  std::vector<double> env = Frames(x, kStep);
  double top = *std::max_element(env.begin(), env.end());
  size_t last = 0;
  for (size_t i = 0; i < env.size(); ++i)
    if (env[i] > top - 50) last = i;
  size_t end = std::min(x.size(), (last + 2) * kStep);
  bool cut = end > static_cast<size_t>(limits.longest * kRate) - 8;
  end = std::min(end, static_cast<size_t>(limits.longest * kRate) - 8);
  x.resize(end);
  // A squared raised cosine: the last milliseconds are far below the level the fade starts
  // at, longer when the slot's length cut the sound short.
  size_t fade = std::min(end / 3, static_cast<size_t>((cut ? 0.06 : 0.03) * kRate));
  for (size_t i = 0; i < fade; ++i) {
    double w = 0.5 + 0.5 * std::cos(3.14159265358979323846 * static_cast<double>(i + 1) / fade);
    x[end - fade + i] = static_cast<float>(x[end - fade + i] * w * w);
  }
  // A step that is over sooner is still a file of the slot's shortest length.
  x.resize(std::max(x.size(), static_cast<size_t>(limits.shortest * kRate) + 8), 0.0f);

  // Loudness: to the target, the limiter holding the peaks where that would pass the
  // ceiling, and the gain corrected again for what the limiter took, until both hold.
  double ceiling = kPeakCeiling - 0.5;
  for (int round = 0; round < 24; ++round) {
    Scale(x, DbToGain(kLoudnessTarget - MaxMomentaryLufs(x)));
    double over = TruePeakDb(x) - kPeakCeiling;
    if (over <= 0) break;
    Limit(x, DbToGain(ceiling));
    // Peaks between the samples pass a sample limiter: aim lower by what still passed.
    ceiling -= std::min(over, 1.0) * 0.5 + 0.1;
  }
  double over = TruePeakDb(x) - kPeakCeiling;
  if (over > 0) Scale(x, DbToGain(-over - 0.05));
  // At the level it plays, a take of little crest may still rise from under -40 dBFS, which
  // a listener hears as silence before the step: that lead goes too (it holds no loudness).
  TrimOnset(x, DbToGain(kOnsetDbfs));
  x.resize(std::max(x.size(), static_cast<size_t>(limits.shortest * kRate) + 8), 0.0f);
  return x;
}

std::vector<float> MakeTake(const PackEntry& entry) {
  return Master(Synthesize(entry.folder, entry.slot, entry.take), entry.slot);
}

std::vector<std::vector<uint8_t>> MakePack(const std::vector<PackEntry>& layout, int threads) {
  std::vector<std::vector<uint8_t>> files(layout.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < layout.size(); i = next++) {
      const PackEntry& e = layout[i];
      files[i] = EncodeWav(MakeTake(e), e.folder + "/" + e.name.substr(0, e.name.size() - 4));
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < std::max(1, threads); ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return files;
}

bool WritePack(const std::string& soundsDir, int takes, int threads, std::string* error) {
  namespace fs = std::filesystem;
  std::vector<PackEntry> layout = PackLayout(takes);
  std::vector<std::vector<uint8_t>> files = MakePack(layout, threads);
  for (size_t i = 0; i < layout.size(); ++i) {
    fs::path folder = fs::path(soundsDir) / layout[i].folder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
      return false;
    }
    fs::path path = folder / layout[i].name;
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(files[i].data()),
                 static_cast<std::streamsize>(files[i].size()));
    stream.close();
    if (!stream) {
      if (error) *error = "cannot write " + path.string();
      return false;
    }
  }
  return true;
}

}  // namespace tessaline::soundgen
