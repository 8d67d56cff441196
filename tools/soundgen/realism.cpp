// realism <recorded folder> [--only FOLDER] [--tsv FILE] [--threads N]: how close the
// default pack is to recorded footsteps. Synthesises the pack's takes as the generator
// ships them, measures them and the recorded takes (Ogg or WAV files named
// "<material><n>.ogg") alike, and prints per folder and gait the ratio of each take's distance
// to its recorded material over the recorded takes' own (1.0: as typical as a recording),
// the nearest recorded material, and descriptors of both sides; then each folder's median
// over its steps and the mean over folders.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "printable.hpp"
#include "soundgen/generate.hpp"
#include "soundgen/realism_features.hpp"
#include "soundgen/references.hpp"
#include "soundgen/synth.hpp"

namespace fs = std::filesystem;
using namespace tessaline::soundgen;
using tessaline::tools::Printable;

namespace {

constexpr double kCategoryBar = 1.3, kMeanBar = 1.15;

struct Gait {
  const char* name;
  std::vector<int> slots;
  bool step;  // a footstep, which is what the recordings are
};
const Gait kGaits[] = {{"walk", {0, 1}, true},   {"run", {2, 3}, true},
                       {"sprint", {4, 5}, true}, {"jump", {6}, false},
                       {"land", {7}, false},     {"fall", {kDamageSlot}, false}};

struct Measured {
  std::vector<double> features;
  Descriptors descriptors;
};

Measured Measure(const std::vector<float>& samples) {
  std::vector<float> prepared = Prepare(samples);
  return {RealismFeatures(prepared), Describe(prepared)};
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::vector<std::string> Names(std::initializer_list<const char*> list) {
  return {list.begin(), list.end()};
}

// Median descriptors of a group of takes.
Descriptors MedianOf(const std::vector<Descriptors>& all) {
  auto med = [&](auto field) {
    std::vector<double> v;
    for (const Descriptors& d : all) v.push_back(static_cast<double>(d.*field));
    return Median(v);
  };
  Descriptors d;
  d.lowShare = med(&Descriptors::lowShare);
  d.highShare = med(&Descriptors::highShare);
  d.centroidHz = med(&Descriptors::centroidHz);
  d.decay30Ms = med(&Descriptors::decay30Ms);
  d.length30Ms = med(&Descriptors::length30Ms);
  d.attackMs = med(&Descriptors::attackMs);
  d.transients = static_cast<int>(med(&Descriptors::transients) + 0.5);
  return d;
}

std::string Row(const Descriptors& d) {
  char text[128];
  std::snprintf(text, sizeof text, "%4.0f%% %4.0f%% %5.0f %4.0f %4.0f %4.0f %2d", 100 * d.lowShare,
                100 * d.highShare, d.centroidHz, d.decay30Ms, d.length30Ms, d.attackMs,
                d.transients);
  return text;
}

int Usage() {
  std::fprintf(stderr,
               "usage: realism <recorded folder> [--only FOLDER] [--tsv FILE] [--threads N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string only, tsvPath;
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
      only = argv[++i];
    else if (std::strcmp(argv[i], "--tsv") == 0 && i + 1 < argc)
      tsvPath = argv[++i];
    else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
      threads = std::max(1, std::atoi(argv[++i]));
    else
      return Usage();
  }
  auto began = std::chrono::steady_clock::now();

  // The recordings of every material the pack is compared with.
  std::vector<std::string> wanted;
  for (const Reference& r : kReferences)
    for (const char* m : r.recordings) wanted.push_back(m);
  std::vector<std::vector<double>> rows;
  std::vector<std::string> rowMaterial;
  std::map<std::string, std::vector<Descriptors>> recordedDescriptors;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(argv[1], ec)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    std::string material(RecordedMaterial(path.filename().string()));
    if (std::find(wanted.begin(), wanted.end(), material) == wanted.end()) continue;
    std::vector<float> mono;
    std::string error;
    if (!ReadComparable(path.string(), mono, &error)) {
      std::fprintf(stderr, "realism: cannot read %s: %s\n", Printable(path.string()).c_str(),
                   Printable(error).c_str());
      return 1;
    }
    Measured m = Measure(mono);
    rows.push_back(m.features);
    rowMaterial.push_back(material);
    recordedDescriptors[material].push_back(m.descriptors);
  }
  if (rows.size() < 2) {
    std::fprintf(stderr, "realism: no recorded footsteps in %s\n", Printable(argv[1]).c_str());
    return 1;
  }
  RecordedSet recorded(rows, rowMaterial);

  // The pack's takes, as shipped, measured by several threads.
  std::vector<PackEntry> layout;
  for (const PackEntry& e : PackLayout(kDefaultTakes))
    if (only.empty() || e.folder == only) layout.push_back(e);
  std::vector<Measured> measured(layout.size());
  PrepareSynthesis();
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < layout.size(); i = next++)
      measured[i] = Measure(MakeTake(layout[i]));
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();

  std::FILE* tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w");
  if (tsv) std::fprintf(tsv, "folder\tfile\tratio\tnearest\tnearest_ratio\n");
  std::printf(
      "ratio: a take's distance to its recorded material over the recordings' own "
      "(1.0 = as typical as a recording)\n");
  std::printf(
      "descriptors (medians): energy <300 Hz, >4 kHz, centroid Hz, ms from peak to "
      "-30 dB, ms above -30 dB, ms to peak, transients\n\n");
  std::printf("%-12s %-6s %6s  %-20s  %-36s  %-36s\n", "folder", "gait", "ratio", "nearest", "pack",
              "recorded");
  std::vector<std::pair<std::string, double>> figures;
  for (const Reference& ref : kReferences) {
    if (!only.empty() && ref.folder != only) continue;
    std::vector<std::string> own = Names(ref.recordings);
    std::vector<Descriptors> theirs;
    for (const std::string& m : own)
      for (const Descriptors& d : recordedDescriptors[m]) theirs.push_back(d);
    std::vector<double> steps, shipped;
    for (const Gait& gait : kGaits) {
      std::vector<double> ratios;
      std::vector<Descriptors> ours;
      std::map<std::string, std::vector<double>> toOthers;
      for (size_t i = 0; i < layout.size(); ++i) {
        const PackEntry& e = layout[i];
        if (e.folder != ref.folder ||
            std::find(gait.slots.begin(), gait.slots.end(), e.slot) == gait.slots.end())
          continue;
        double ratio = recorded.Ratio(measured[i].features, own);
        ratios.push_back(ratio);
        ours.push_back(measured[i].descriptors);
        std::string nearest;
        double nearestRatio = 1e9;
        for (const std::string& m : recorded.Materials()) {
          double r = recorded.Ratio(measured[i].features, {m});
          if (r < 0) continue;
          toOthers[m].push_back(r);
          if (r < nearestRatio) nearestRatio = r, nearest = m;
        }
        if (tsv)
          std::fprintf(tsv, "%s\t%s\t%.3f\t%s\t%.3f\n", e.folder.c_str(), e.name.c_str(), ratio,
                       nearest.c_str(), nearestRatio);
      }
      if (ratios.empty()) continue;
      (gait.step ? steps : shipped)
          .insert((gait.step ? steps : shipped).end(), ratios.begin(), ratios.end());
      std::string nearest;
      double best = 1e9;
      for (const auto& [m, r] : toOthers)
        if (Median(r) < best) best = Median(r), nearest = m;
      char near[64];
      std::snprintf(near, sizeof near, "%s %.2f", nearest.c_str(), best);
      std::printf("%-12s %-6s %6.2f  %-20s  %-36s  %-36s\n", ref.folder, gait.name, Median(ratios),
                  near, Row(MedianOf(ours)).c_str(), Row(MedianOf(theirs)).c_str());
    }
    // A folder is judged by its footsteps; one whose steps the game never plays from it, by
    // what it ships.
    double figure = Median(steps.empty() ? shipped : steps);
    figures.emplace_back(ref.folder, figure);
  }
  if (tsv) std::fclose(tsv);

  std::printf("\n%-12s %6s\n", "folder", "median");
  double sum = 0;
  bool met = true;
  for (const auto& [folder, figure] : figures) {
    std::printf("%-12s %6.2f%s\n", folder.c_str(), figure,
                figure > kCategoryBar ? "  over 1.3" : "");
    sum += figure;
    met = met && figure <= kCategoryBar;
  }
  double mean = figures.empty() ? 0 : sum / static_cast<double>(figures.size());
  met = met && mean <= kMeanBar;
  std::printf("mean over %zu folders: %.2f (bars: each <= %.2f, mean <= %.2f: %s)\n",
              figures.size(), mean, kCategoryBar, kMeanBar, met ? "met" : "not met");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("%zu recorded takes, %zu of the pack's, %.1f s\n", rows.size(), layout.size(),
              seconds);
  return 0;
}
