// realism <recorded folder> [--only FOLDER | --search FOLDER] [--try KNOB=VALUE,...]
// [--levels] [--tsv FILE] [--threads N]:
// how close the default pack is to recorded footsteps. Synthesises the pack's takes as the
// generator ships them, measures them and the recorded takes (Ogg or WAV files named
// "<material><n>.ogg") alike, and prints per folder and gait the ratio of each take's distance
// to its recorded material over the recorded takes' own (1.0: as typical as a recording),
// the nearest recorded material, and descriptors of both sides; then the third-octave
// balance against the recordings' (RMS, worst band, every band's difference), the attack
// (share above 2 kHz in the first 10 ms, heel and toe clicks) beside theirs, and a table of
// ratio and balance against all recorded takes, the half a search fits to and the half it
// never sees (within each material, the first, third, ... take by name fit; the others are
// held out). Exits 0 only when every target is met. With --search FOLDER it tunes that
// material's voicing (contact time, damping, pitch, grain rate, modal density, body, grit,
// friction, roll-off, tilt, click) against the fit half alone, minimising the worst of ratio,
// balance and attack over their bars, and prints the voicing found as the material table
// writes it. --try sets knobs of that folder's voicing to other values (names as the search
// prints them) to measure a change by hand, or to start the search from. With --levels it
// prints, per recorded material, the maximum momentary loudness its takes have with their
// true peak at the pack's ceiling: the loudest level at which a take keeps a recorded step's
// crest.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/sound_bank.hpp"
#include "common/report/printable.hpp"
#include "soundgen/balance.hpp"
#include "soundgen/dsp.hpp"
#include "soundgen/generate.hpp"
#include "soundgen/measure.hpp"
#include "soundgen/realism_features.hpp"
#include "soundgen/references.hpp"
#include "soundgen/synth.hpp"

namespace fs = std::filesystem;
using namespace tessaline::soundgen;
using tessaline::tools::Printable;

namespace {

constexpr double kCategoryBar = 1.3, kMeanBar = 1.15, kHeldRatioBar = 1.4;
constexpr double kBalanceBar = 3, kWorstBandBar = 8, kHeldBalanceBar = 4.5;

struct Gait {
  const char* name;
  std::vector<int> slots;
  bool step;  // a footstep, which is what the recordings are
};
const Gait kGaits[] = {{"walk", {0, 1}, true},   {"run", {2, 3}, true},
                       {"sprint", {4, 5}, true}, {"jump", {6}, false},
                       {"land", {7}, false},     {"fall", {kDamageSlot}, false}};

// The halves of the recordings a figure is taken against: all of them, the half a search
// fits to, the half it never sees.
constexpr int kHalves[] = {-1, 0, 1};
const char* const kHalfNames[] = {"all", "fit", "held"};

struct Measured {
  std::vector<double> features;
  Descriptors descriptors;
  Balance balance{};
  Attack attack;
  Texture texture;
};

Measured Measure(const std::vector<float>& samples) {
  std::vector<float> prepared = Prepare(samples);
  return {RealismFeatures(prepared), Describe(prepared), MeasureBalance(prepared),
          MeasureAttack(prepared), MeasureTexture(prepared)};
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

// The recorded takes, measured once, each in one half: within each recorded material, by
// name, the first, third, ... take in the half a search fits to, the others held out.
struct Recorded {
  std::vector<Measured> takes;
  std::vector<std::string> material;
  std::vector<int> half;
};

// What a folder's recorded takes (of one half, or all with half -1) are: their mean shape,
// and their attack's range and medians.
struct RecordedFigures {
  size_t count = 0;
  Balance shape{};
  double attackLow = 0, attackHigh = 0, attackMedian = 0;
  double clicks = 0, spacingMs = 0, spacingLowMs = 0, spacingHighMs = 0;
  double grainLowDb = 0, grainHighDb = 0, grainMedianDb = 0;
};

RecordedFigures FiguresOf(const Recorded& rec, const Reference& ref, int half) {
  std::vector<std::string> own = Names(ref.recordings);
  std::vector<Balance> shapes;
  std::vector<double> attack, clicks, spacing, grain;
  for (size_t i = 0; i < rec.takes.size(); ++i) {
    if (std::find(own.begin(), own.end(), rec.material[i]) == own.end()) continue;
    if (half >= 0 && rec.half[i] != half) continue;
    shapes.push_back(rec.takes[i].balance);
    grain.push_back(rec.takes[i].texture.grainDb);
    attack.push_back(rec.takes[i].attack.highShare);
    clicks.push_back(rec.takes[i].attack.clicks);
    if (rec.takes[i].attack.clicks >= 2) spacing.push_back(rec.takes[i].attack.spacingMs);
  }
  RecordedFigures f;
  f.count = shapes.size();
  if (shapes.empty()) return f;
  f.shape = MeanBalance(shapes);
  f.attackLow = *std::min_element(attack.begin(), attack.end());
  f.attackHigh = *std::max_element(attack.begin(), attack.end());
  f.attackMedian = Median(attack);
  f.grainLowDb = *std::min_element(grain.begin(), grain.end());
  f.grainHighDb = *std::max_element(grain.begin(), grain.end());
  f.grainMedianDb = Median(grain);
  f.clicks = Median(clicks);
  f.spacingMs = Median(spacing);
  if (!spacing.empty()) {
    f.spacingLowMs = *std::min_element(spacing.begin(), spacing.end());
    f.spacingHighMs = *std::max_element(spacing.begin(), spacing.end());
  }
  return f;
}

// One of the pack's takes of a folder, measured.
struct Take {
  int slot;
  Measured m;
};

// The slots a folder's balance and attack are judged by: its walk, or what it ships when
// the game plays none of its steps (water's jump, the hard landing).
bool Judged(int slot, bool hasSteps) {
  return !hasSteps || slot <= tessaline::kWalkRight;
}

// How far a folder's takes are from its recordings (all, or one half): the median ratio
// over its footsteps (or what it ships), the balance of its judged takes against the
// recordings' mean shape, their attack, and each figure over its bar as a share (1 is at
// the bar), the larger the worse.
struct Verdict {
  double ratio = 0;
  BalanceGap balance;
  double attack = 0, clicks = 0, spacingMs = 0;
  bool attackMet = true;
  double grainDb = 0;
  bool textureMet = true;
  double worst = 0;           // the largest of the figures over their bars
  std::vector<double> terms;  // all of them, the largest first
};

Verdict Judge(const RecordedSet& set, const Recorded& rec, const Reference& ref,
              const std::vector<Take>& takes, int half, bool wholeSpread = false) {
  std::vector<std::string> own = Names(ref.recordings);
  RecordedFigures theirs = FiguresOf(rec, ref, half);
  bool hasSteps = false;
  for (const Take& t : takes) hasSteps = hasSteps || t.slot <= tessaline::kSprintRight;
  std::vector<double> ratios, attack, clicks, spacing, grain;
  std::vector<Balance> shapes;
  for (const Take& t : takes) {
    if (!hasSteps || t.slot <= tessaline::kSprintRight)
      ratios.push_back(set.Ratio(t.m.features, own, half, wholeSpread));
    if (!Judged(t.slot, hasSteps)) continue;
    shapes.push_back(t.m.balance);
    attack.push_back(t.m.attack.highShare);
    clicks.push_back(t.m.attack.clicks);
    if (t.m.attack.clicks >= 2) spacing.push_back(t.m.attack.spacingMs);
    grain.push_back(t.m.texture.grainDb);
  }
  Verdict v;
  v.grainDb = Median(grain);
  v.ratio = Median(ratios);
  v.balance = CompareBalance(MeanBalance(shapes), theirs.shape);
  v.attack = Median(attack);
  v.clicks = Median(clicks);
  v.spacingMs = Median(spacing);
  // A hard floor's attack: its share of the top in the opening within the recorded takes'
  // range (the target), and for the search the toe's click after the heel's within theirs
  // too, so that a flat-footed double click does not pass for a step.
  double attackOver = 0;
  auto over = [](double x, double low, double high) {
    return std::max(low / std::max(x, 1e-6), x / std::max(high, 1e-6));
  };
  if (ref.hardFloor && theirs.count > 0) {
    v.attackMet = v.attack >= theirs.attackLow && v.attack <= theirs.attackHigh;
    attackOver = over(v.attack, theirs.attackLow, theirs.attackHigh);
    if (theirs.spacingHighMs > 0)
      attackOver =
          std::max(attackOver, over(v.spacingMs, theirs.spacingLowMs, theirs.spacingHighMs));
  }
  // A loose ground's texture: its walk's grain within the recorded takes' range.
  double textureOver = 0;
  if (ref.loose && theirs.count > 0) {
    v.textureMet = v.grainDb >= theirs.grainLowDb && v.grainDb <= theirs.grainHighDb;
    textureOver = over(v.grainDb, theirs.grainLowDb, theirs.grainHighDb);
  }
  bool held = half == 1;
  // The hard landing's balance is shown, not held (see Report).
  bool balanceHeld = std::string_view(ref.folder) != "damage";
  v.terms = {v.ratio / (held ? kHeldRatioBar : kCategoryBar),
             balanceHeld ? v.balance.rmsDb / (held ? kHeldBalanceBar : kBalanceBar) : 0,
             balanceHeld ? std::fabs(v.balance.worstDb) / kWorstBandBar : 0, attackOver,
             textureOver};
  std::sort(v.terms.begin(), v.terms.end(), std::greater<>());
  v.worst = v.terms.front();
  return v;
}

// The takes a folder is judged by: its footsteps, or what it ships when the game plays none of
// its steps.
std::vector<PackEntry> JudgedTakes(const std::string& folder, int takes) {
  std::vector<PackEntry> steps, shipped;
  for (const PackEntry& e : PackLayout(takes)) {
    if (e.folder != folder) continue;
    (e.slot <= tessaline::kSprintRight ? steps : shipped).push_back(e);
  }
  return steps.empty() ? shipped : steps;
}

// The search's figure for a voicing, against the half of the recordings it fits to: the
// worst of the ratio, the balance and the attack, each over its bar, so that no one of them
// is bought with another. A voicing under which a faster gait is not brighter and shorter
// than a slower one (as the pack's tests hold every folder to, with a margin) counts as far
// worse, whatever its figures.
// The figure is the list of the figures over their bars, the worst first; one voicing beats
// another when its worst is lower, or, as bad, its next worst, and so on: no figure is ever
// traded for another, and each one the worst does not hold still improves.
using Figure = std::vector<double>;
bool Better(const Figure& a, const Figure& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] < b[i] - 1e-3) return true;
    if (a[i] > b[i] + 1e-3) return false;
  }
  return false;
}

Figure SearchFigure(const RecordedSet& set, const Recorded& rec, const Reference& ref,
                    const std::vector<PackEntry>& entries, const Voicing& v, int threads) {
  std::vector<Take> takes(entries.size());
  std::vector<Shape> shapes(entries.size());
  std::atomic<size_t> next{0};
  std::vector<std::vector<float>> samples(entries.size());
  auto work = [&] {
    for (size_t i = next++; i < entries.size(); i = next++) {
      const PackEntry& e = entries[i];
      samples[i] = Master(Synthesize(e.folder, e.slot, e.take, &v), e.slot);
      takes[i] = {e.slot, Measure(samples[i])};
      shapes[i] = MeasureShape(samples[i]);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  // Its ratio is over the material's whole spread: over the one distance between the fit
  // half's two takes, the search met the bar at distances that are over it against all takes.
  Figure figure = Judge(set, rec, ref, takes, 0, true).terms;
  double bright[3] = {}, centre[3] = {};
  bool steps = false;
  for (int gait = 0; gait < 3; ++gait) {
    std::vector<double> b, c;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].slot / 2 != gait || entries[i].slot > tessaline::kSprintRight) continue;
      b.push_back(shapes[i].brightness);
      c.push_back(shapes[i].temporalCentroid);
      steps = true;
    }
    bright[gait] = Median(b);
    centre[gait] = Median(c);
  }
  for (int gait = 0; steps && gait < 2; ++gait) {
    if (bright[gait + 1] < bright[gait] + 0.1) figure.front() += 1;
    if (centre[gait + 1] > centre[gait] * 0.9) figure.front() += 1;
  }
  // Nor may two takes of a slot be near-copies (the pack's tests hear them apart under a
  // correlation of 0.9; the search keeps a margin).
  for (size_t a = 0; a < entries.size(); ++a)
    for (size_t b = a + 1; b < entries.size(); ++b) {
      if (entries[a].slot != entries[b].slot) continue;
      const std::vector<float>&x = samples[a], &y = samples[b];
      double xy = 0, xx = 1e-20, yy = 1e-20;
      for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) xy += x[i] * y[i];
      for (float s : x) xx += s * s;
      for (float s : y) yy += s * s;
      if (std::fabs(xy) / std::sqrt(xx * yy) > 0.8) figure.front() += 1;
    }
  return figure;
}

// One knob of a voicing, the values the search tries around its current one, and its range.
struct Knob {
  const char* name;
  double Voicing::*field;
  double step;  // multiplied (scales) or added (dB, Hz)
  bool multiply;
  double lowest, highest;
};
const Knob kKnobs[] = {
    {"contactScale", &Voicing::contactScale, 1.4, true, 0.25, 4},
    {"dampingScale", &Voicing::dampingScale, 1.4, true, 0.15, 3},
    {"pitchScale", &Voicing::pitchScale, 1.3, true, 0.25, 4},
    {"grainRateScale", &Voicing::grainRateScale, 1.5, true, 0.1, 6},
    {"modeCountScale", &Voicing::modeCountScale, 1.5, true, 0.25, 4},
    {"bodyGainScale", &Voicing::bodyGainScale, 1.6, true, 0.05, 8},
    {"gritGainScale", &Voicing::gritGainScale, 1.6, true, 0.05, 8},
    {"frictionDb", &Voicing::frictionDb, 6, false, -90, -10},
    {"rollOffScale", &Voicing::rollOffScale, 1.4, true, 0.3, 3},
    // The toe lands 40-120 ms after the heel at a walk (as recorded steps have it), not with it.
    {"heelToBallScale", &Voicing::heelToBallScale, 1.2, true, 0.6, 1.6},
    {"tiltDb", &Voicing::tiltDb, 3, false, -24, 24},
    {"lowCutHz", &Voicing::lowCutHz, 40, false, 0, 400},
    // Faster gaits must stay brighter than slower ones.
    {"gaitTiltDb", &Voicing::gaitTiltDb, 2, false, 5, 16},
    {"gaitBodyDrop", &Voicing::gaitBodyDrop, 0.2, false, 0, 1.4},
    {"clickScale", &Voicing::clickScale, 1.5, true, 0.05, 8},
    // 0 (an even rub) is left only by a leap down; a few slips a second are already heard.
    {"slipRatePerS", &Voicing::slipRatePerS, 1.5, true, 0, 8000},
};

int Usage() {
  std::fprintf(stderr,
               "usage: realism <recorded folder> [--only FOLDER | --search FOLDER] "
               "[--try KNOB=VALUE,...] [--levels] [--tsv FILE] [--threads N]\n");
  return 2;
}

// Sets the knobs named in "name=value,name=value" on v; false for a name no knob has or a
// value that is no number.
bool SetKnobs(const std::string& list, Voicing& v) {
  size_t at = 0;
  while (at < list.size()) {
    size_t end = std::min(list.find(',', at), list.size());
    std::string item = list.substr(at, end - at);
    size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    const Knob* knob = nullptr;
    for (const Knob& k : kKnobs)
      if (item.compare(0, eq, k.name) == 0 && std::strlen(k.name) == eq) knob = &k;
    char* rest = nullptr;
    double value = std::strtod(item.c_str() + eq + 1, &rest);
    if (!knob || rest == item.c_str() + eq + 1 || *rest) return false;
    v.*knob->field = value;
    at = end + 1;
  }
  return true;
}

// Coordinate descent over the knobs of folder's voicing against the recordings; prints each
// improvement and the voicing found, as the material table writes it.
int Search(const RecordedSet& recorded, const Recorded& rec, const std::string& folder,
           const std::string& trial, int threads) {
  const Reference* ref = nullptr;
  for (const Reference& r : kReferences)
    if (folder == r.folder) ref = &r;
  std::optional<Voicing> start = MaterialVoicing(folder);
  if (start && !trial.empty() && !SetKnobs(trial, *start)) return Usage();
  if (!ref || !start) {
    std::fprintf(stderr, "realism: no recordings to tune %s to\n", Printable(folder).c_str());
    return 1;
  }
  // Four takes of each slot: the search sees other takes than one, not all that ship. A
  // folder judged by one slot alone gets every take that ships, or its median is that of
  // four takes, and the search tunes to their chance.
  std::vector<PackEntry> takes = JudgedTakes(folder, 4);
  if (takes.size() < 3 * 2) takes = JudgedTakes(folder, kDefaultTakes);
  // Coordinate descent from the material's own voicing, then from a few random jolts of the
  // best found (a fixed seed: the same search finds the same voicing), past local dips.
  Voicing found = *start;
  Figure foundFigure = SearchFigure(recorded, rec, *ref, takes, found, threads);
  std::printf("%s: start %.3f\n", folder.c_str(), foundFigure.front());
  Rng jolt(Seed(folder, 0, 0));
  for (int restart = 0; restart <= 1; ++restart) {
    Voicing best = found;
    if (restart > 0) {
      for (const Knob& k : kKnobs) {
        double& value = best.*k.field;
        value = k.multiply ? value * std::pow(k.step, jolt.Range(-2, 2))
                           : value + k.step * jolt.Range(-2, 2);
        value = std::clamp(value, k.lowest, k.highest);
      }
    }
    Figure figure = SearchFigure(recorded, rec, *ref, takes, best, threads);
    for (int round = 0; round < 4; ++round) {
      bool moved = false;
      for (const Knob& k : kKnobs) {
        // Each way from where it is, a step or a leap, and on that way for as long as it
        // helps.
        for (double direction : {1.0, -1.0, 3.0, -3.0}) {
          for (bool better = true; better;) {
            better = false;
            Voicing trial = best;
            double& value = trial.*k.field;
            value = k.multiply ? value * std::pow(k.step, direction) : value + direction * k.step;
            value = std::clamp(value, k.lowest, k.highest);
            if (value == best.*k.field) break;
            Figure f = SearchFigure(recorded, rec, *ref, takes, trial, threads);
            if (Better(f, figure)) figure = f, best = trial, moved = better = true;
          }
        }
      }
      if (!moved) break;
    }
    std::printf("  descent %d:", restart);
    for (double f : figure) std::printf(" %.3f", f);
    std::printf("\n");
    std::fflush(stdout);
    if (Better(figure, foundFigure)) found = best, foundFigure = figure;
  }
  const Voicing& best = found;
  std::printf("%s: {", folder.c_str());
  for (const Knob& k : kKnobs)
    std::printf("%s.%s = %.3g", &k == kKnobs ? "" : ", ", k.name, best.*k.field);
  std::printf("}\n");
  return 0;
}

// Which kinds of feature a gait's distance comes from, as shares of it: band means, band
// spreads, spectrum, envelope.
std::string Shares(const std::vector<double>& far) {
  double total = 0;
  for (double f : far) total += f;
  char text[64];
  std::snprintf(text, sizeof text, "%3.0f %3.0f %3.0f %3.0f", 100 * far[0] / total,
                100 * far[1] / total, 100 * far[2] / total, 100 * far[3] / total);
  return text;
}

// Each recorded material's loudness with its takes' true peaks at the pack's ceiling, and
// the level that lets every material keep its recorded crest: the quietest material's median.
int Levels(const std::vector<std::string>& material, const std::vector<std::vector<float>>& takes) {
  std::map<std::string, std::vector<double>> atCeiling;
  for (size_t i = 0; i < takes.size(); ++i) {
    double crestDb = TruePeakDb(takes[i]) - MaxMomentaryLufs(takes[i]);
    atCeiling[material[i]].push_back(kPeakCeiling - crestDb);
  }
  std::printf("maximum momentary loudness with the true peak at %.1f dBTP (LUFS)\n", kPeakCeiling);
  std::printf("%-10s %6s %6s %6s %5s\n", "recorded", "lowest", "median", "highest", "takes");
  double level = HUGE_VAL;
  std::string quietest;
  for (auto& [m, v] : atCeiling) {
    std::sort(v.begin(), v.end());
    std::printf("%-10s %6.1f %6.1f %6.1f %5zu\n", m.c_str(), v.front(), Median(v), v.back(),
                v.size());
    if (Median(v) < level) level = Median(v), quietest = m;
  }
  std::printf("level every material's median crest fits under: %.1f LUFS (%s); the pack's: %.1f\n",
              level, quietest.c_str(), kLoudnessTarget);
  return 0;
}

// The balance row: each band's difference in dB, rounded.
std::string BandRow(const Balance& difference) {
  std::string row;
  char cell[16];
  for (double d : difference) {
    std::snprintf(cell, sizeof cell, "%4.0f", d);
    row += cell;
  }
  return row;
}

std::string BandName(int band) {
  char text[16];
  double hz = BandCentreHz(band);
  // Nominal names: 1.25k, 3.15k, 6.3k read as the bands are known.
  if (hz < 1000)
    std::snprintf(text, sizeof text, "%.0f", std::round(hz / 5) * 5);
  else
    std::snprintf(text, sizeof text, "%.3gk", hz / 1000);
  return text;
}

// The balance, attack and cross-validated tables; true when every target is met.
bool Report(const RecordedSet& recorded, const Recorded& rec, const std::vector<PackEntry>& layout,
            const std::vector<Measured>& measured, const std::string& only) {
  std::printf(
      "\nthird-octave balance: the mean band levels of the pack's takes (dB to their total, "
      "100 Hz - 10 kHz) minus the recordings' mean; RMS over the 21 bands, the worst band from "
      "125 Hz to 8 kHz, against all recorded takes and each half\n");
  std::printf("%-12s %-6s %5s %10s %5s %5s  ", "folder", "gait", "all", "worst", "fit", "held");
  for (int b = 0; b < kBalanceBands; ++b) std::printf("%4s", BandName(b).c_str());
  std::printf("\n");
  auto takesOf = [&](const std::string& folder, const std::vector<int>& slots) {
    std::vector<Take> takes;
    for (size_t i = 0; i < layout.size(); ++i)
      if (layout[i].folder == folder &&
          (slots.empty() || std::find(slots.begin(), slots.end(), layout[i].slot) != slots.end()))
        takes.push_back({layout[i].slot, measured[i]});
    return takes;
  };
  for (const Reference& ref : kReferences) {
    if (!only.empty() && ref.folder != only) continue;
    for (const Gait& gait : kGaits) {
      std::vector<Take> takes = takesOf(ref.folder, gait.slots);
      if (takes.empty()) continue;
      // Each gait's takes judged as a folder of their own.
      for (Take& t : takes) t.slot = tessaline::kWalkLeft;
      Verdict v[3];
      for (int h = 0; h < 3; ++h) v[h] = Judge(recorded, rec, ref, takes, kHalves[h]);
      char worst[32];
      std::snprintf(worst, sizeof worst, "%+.0f@%s", v[0].balance.worstDb,
                    BandName(v[0].balance.worstBand).c_str());
      std::printf("%-12s %-6s %5.1f %10s %5.1f %5.1f  %s\n", ref.folder, gait.name,
                  v[0].balance.rmsDb, worst, v[1].balance.rmsDb, v[2].balance.rmsDb,
                  BandRow(v[0].balance.differenceDb).c_str());
    }
  }

  std::printf(
      "\nattack: share of the energy above 2 kHz in the first 10 ms after the onset, clicks "
      "(broadband transients: heel, toe) and the spacing of the first two; pack medians "
      "beside the recorded takes' median [range]\n");
  std::printf("%-12s %-6s %6s %6s %7s   %6s %15s %6s %7s\n", "folder", "gait", ">2kHz", "clicks",
              "spacing", "rec", "range", "clicks", "spacing");
  // Each folder's gaits, each judged as a folder of its own against all recorded takes.
  auto eachGait = [&](const std::function<void(const Reference&, const Gait&,
                                               const RecordedFigures&, const Verdict&)>& row) {
    for (const Reference& ref : kReferences) {
      if (!only.empty() && ref.folder != only) continue;
      RecordedFigures theirs = FiguresOf(rec, ref, -1);
      for (const Gait& gait : kGaits) {
        std::vector<Take> takes = takesOf(ref.folder, gait.slots);
        if (takes.empty()) continue;
        for (Take& t : takes) t.slot = tessaline::kWalkLeft;
        row(ref, gait, theirs, Judge(recorded, rec, ref, takes, -1));
      }
    }
  };
  eachGait(
      [](const Reference& ref, const Gait& gait, const RecordedFigures& theirs, const Verdict& v) {
        char range[32], spacing[32];
        std::snprintf(range, sizeof range, "[%.1f%%-%.1f%%]", 100 * theirs.attackLow,
                      100 * theirs.attackHigh);
        std::snprintf(spacing, sizeof spacing, "%.0fms [%.0f-%.0f]", theirs.spacingMs,
                      theirs.spacingLowMs, theirs.spacingHighMs);
        std::printf("%-12s %-6s %5.1f%% %6.0f %5.0fms   %5.1f%% %15s %6.0f %s\n", ref.folder,
                    gait.name, 100 * v.attack, v.clicks, v.spacingMs, 100 * theirs.attackMedian,
                    range, theirs.clicks, spacing);
      });
  if (only.empty() || only == "glass") {
    // Glass has no recording: its own figures, for the ear to judge.
    std::vector<Take> glass = takesOf("glass", {tessaline::kWalkLeft, tessaline::kWalkRight});
    std::vector<Balance> shapes;
    std::vector<double> attack, clicks;
    for (const Take& t : glass) {
      shapes.push_back(t.m.balance);
      attack.push_back(t.m.attack.highShare);
      clicks.push_back(t.m.attack.clicks);
    }
    if (!glass.empty())
      std::printf("glass        walk   %5.1f%% %6.0f  (no recording; its balance: %s)\n",
                  100 * Median(attack), Median(clicks), BandRow(MeanBalance(shapes)).c_str());
  }

  std::printf(
      "\ntexture: grain, the median departure in dB of the level of 5.8 ms frames above 1 kHz "
      "from their 46 ms running median over the body (an even hiss or ring about 1 dB, the "
      "dense crackle of grains and stems 2-4 dB; a few pops over an even hiss stay low); "
      "pack medians beside the recorded takes' median [range]\n");
  std::printf("%-12s %-6s %6s   %6s %13s\n", "folder", "gait", "grain", "rec", "range");
  eachGait(
      [](const Reference& ref, const Gait& gait, const RecordedFigures& theirs, const Verdict& v) {
        char range[32];
        std::snprintf(range, sizeof range, "[%.1f-%.1f]", theirs.grainLowDb, theirs.grainHighDb);
        std::printf("%-12s %-6s %5.1fdB  %5.1fdB %13s\n", ref.folder, gait.name, v.grainDb,
                    theirs.grainMedianDb, range);
      });

  std::printf(
      "\ncross-validated: each folder against all recorded takes, the half a search fits to, "
      "and the half it never sees (ratio: median over its steps; balance: its walk, or what it "
      "ships)\n");
  std::printf(
      "(rec: the recorded takes of the fit half themselves against the held half, what a "
      "recording scores there; centre: the ratio against all takes of a take lying at the fit "
      "half's centroid, where a search that fits that half lands at best)\n");
  std::printf("%-12s %5s %5s %5s %5s %6s   %5s %5s %5s %5s %8s   %6s %7s  %s\n", "folder", "ratio",
              "fit", "held", "rec", "centre", "bal", "fit", "held", "rec", "worst", "attack",
              "texture", "verdict");
  bool met = true;
  double ratioSum = 0;
  int folders = 0;
  for (const Reference& ref : kReferences) {
    if (!only.empty() && ref.folder != only) continue;
    std::vector<Take> takes = takesOf(ref.folder, {});
    if (takes.empty()) continue;
    Verdict v[3];
    for (int h = 0; h < 3; ++h) v[h] = Judge(recorded, rec, ref, takes, kHalves[h]);
    std::vector<Take> fitHalf;
    std::vector<std::string> own = Names(ref.recordings);
    for (size_t i = 0; i < rec.takes.size(); ++i)
      if (rec.half[i] == 0 && std::find(own.begin(), own.end(), rec.material[i]) != own.end())
        fitHalf.push_back({tessaline::kWalkLeft, rec.takes[i]});
    Verdict recordings = Judge(recorded, rec, ref, fitHalf, 1);
    std::string over;
    auto bar = [&](bool ok, const char* what) {
      if (!ok) over += std::string(over.empty() ? "" : ", ") + what;
    };
    bar(v[0].ratio <= kCategoryBar, "ratio > 1.3");
    bar(v[2].ratio <= kHeldRatioBar, "held ratio > 1.4");
    // The balance bars are the categories': the hard landing's recordings hold next to
    // nothing above 5 kHz (made at a low rate), so its balance is shown, not held.
    if (std::string_view(ref.folder) != "damage") {
      bar(v[0].balance.rmsDb <= kBalanceBar, "balance > 3 dB");
      bar(std::fabs(v[0].balance.worstDb) <= kWorstBandBar, "a band > 8 dB");
      bar(v[2].balance.rmsDb <= kHeldBalanceBar, "held balance > 4.5 dB");
    }
    bar(v[0].attackMet, "attack out of range");
    bar(v[0].textureMet, "texture out of range");
    char worst[32];
    std::snprintf(worst, sizeof worst, "%+.0f@%s", v[0].balance.worstDb,
                  BandName(v[0].balance.worstBand).c_str());
    std::printf(
        "%-12s %5.2f %5.2f %5.2f %5.2f %6.2f   %5.1f %5.1f %5.1f %5.1f %8s   %6s %7s  %s\n",
        ref.folder, v[0].ratio, v[1].ratio, v[2].ratio, recordings.ratio,
        recorded.CentreRatio(own, 0), v[0].balance.rmsDb, v[1].balance.rmsDb, v[2].balance.rmsDb,
        recordings.balance.rmsDb, worst, ref.hardFloor ? (v[0].attackMet ? "in" : "out") : "-",
        ref.loose ? (v[0].textureMet ? "in" : "out") : "-", over.empty() ? "met" : over.c_str());
    met = met && over.empty();
    ratioSum += v[0].ratio;
    ++folders;
  }
  double mean = folders ? ratioSum / folders : 0;
  std::printf("mean ratio over %d folders: %.2f (bar %.2f)\n", folders, mean, kMeanBar);
  met = met && mean <= kMeanBar;
  std::printf(
      "targets (all takes: ratio <= 1.3, mean <= 1.15, balance <= 3 dB RMS, no band 125 Hz - 8 "
      "kHz past 8 dB, hard floors' attack and loose grounds' texture in the recorded range; held "
      "half: ratio <= 1.4, "
      "balance <= 4.5 dB): %s\n",
      met ? "met" : "not met");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string only, tsvPath, search, trial;
  bool levels = false;
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
      only = argv[++i];
    else if (std::strcmp(argv[i], "--try") == 0 && i + 1 < argc)
      trial = argv[++i];
    else if (std::strcmp(argv[i], "--search") == 0 && i + 1 < argc)
      search = argv[++i];
    else if (std::strcmp(argv[i], "--levels") == 0)
      levels = true;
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
  std::map<std::string, int> seen;
  Recorded rec;
  std::vector<std::vector<float>> takes;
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
    if (levels) takes.push_back(mono);
    rows.push_back(m.features);
    rowMaterial.push_back(material);
    recordedDescriptors[material].push_back(m.descriptors);
    rec.takes.push_back(m);
    rec.material.push_back(material);
    rec.half.push_back(seen[material]++ % 2);
  }
  if (rows.size() < 2) {
    std::fprintf(stderr, "realism: no recorded footsteps in %s\n", Printable(argv[1]).c_str());
    return 1;
  }
  if (levels) return Levels(rowMaterial, takes);
  RecordedSet recorded(rows, rowMaterial, rec.half);
  if (!search.empty()) return Search(recorded, rec, search, trial, threads);

  std::optional<Voicing> tried;
  if (!trial.empty()) {
    tried = MaterialVoicing(only);
    if (!tried || !SetKnobs(trial, *tried)) return Usage();
  }

  // The pack's takes, as shipped, measured by several threads.
  std::vector<PackEntry> layout;
  for (const PackEntry& e : PackLayout(kDefaultTakes))
    if (only.empty() || e.folder == only) layout.push_back(e);
  std::vector<Measured> measured(layout.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < layout.size(); i = next++) {
      const PackEntry& e = layout[i];
      measured[i] = Measure(tried ? Master(Synthesize(e.folder, e.slot, e.take, &*tried), e.slot)
                                  : MakeTake(e));
    }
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
  for (const Reference& ref : kReferences) {
    if (!only.empty() && ref.folder != only) continue;
    std::vector<std::string> own = Names(ref.recordings);
    std::vector<Descriptors> theirs;
    for (const std::string& m : own)
      for (const Descriptors& d : recordedDescriptors[m]) theirs.push_back(d);
    for (const Gait& gait : kGaits) {
      std::vector<double> ratios;
      std::vector<Descriptors> ours;
      std::map<std::string, std::vector<double>> toOthers;
      std::vector<double> far(4, 0.0);
      for (size_t i = 0; i < layout.size(); ++i) {
        const PackEntry& e = layout[i];
        if (e.folder != ref.folder ||
            std::find(gait.slots.begin(), gait.slots.end(), e.slot) == gait.slots.end())
          continue;
        double ratio = recorded.Ratio(measured[i].features, own);
        std::vector<double> c = recorded.Contributions(measured[i].features, own);
        for (size_t g = 0; g < far.size(); ++g) far[g] += c[g];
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

      std::string nearest;
      double best = 1e9;
      for (const auto& [m, r] : toOthers)
        if (Median(r) < best) best = Median(r), nearest = m;
      char near[64];
      std::snprintf(near, sizeof near, "%s %.2f", nearest.c_str(), best);
      std::printf("%-12s %-6s %6.2f  %-20s  %-36s  %-36s  %s\n", ref.folder, gait.name,
                  Median(ratios), near, Row(MedianOf(ours)).c_str(), Row(MedianOf(theirs)).c_str(),
                  Shares(far).c_str());
    }
  }
  if (tsv) std::fclose(tsv);

  bool met = Report(recorded, rec, layout, measured, only);
  // Which of the pack's folders the recordings themselves tell apart: the pairs the pack's
  // own distinctness test holds it to.
  std::printf("\nfolders whose recordings are told apart:");
  for (size_t a = 0; a < std::size(kReferences); ++a)
    for (size_t b = a + 1; b < std::size(kReferences); ++b)
      if (recorded.Separates(Names(kReferences[a].recordings), Names(kReferences[b].recordings)))
        std::printf(" %s/%s", kReferences[a].folder, kReferences[b].folder);
  std::printf("\n");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("%zu recorded takes, %zu of the pack's, %.1f s\n", rows.size(), layout.size(),
              seconds);
  return met ? 0 : 1;
}
