#include "soundgen/synth.hpp"

#include <stk/BiQuad.h>
#include <stk/Stk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

#include "soundgen/pack.hpp"

namespace tessaline::soundgen {

namespace {

constexpr double kFs = kRate;
constexpr double kPi = 3.14159265358979323846;
using Signal = std::vector<double>;

// splitmix64: small, fast, and the same sequence everywhere, unlike libc's rand().
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  double LogRange(double lo, double hi) { return lo * std::pow(hi / lo, Uniform()); }
  double Noise() { return 2.0 * Uniform() - 1.0; }
  double Sign() { return Uniform() < 0.5 ? -1.0 : 1.0; }
  int Int(int lo, int hi) { return lo + static_cast<int>(Uniform() * (hi - lo + 1)); }

 private:
  uint64_t state_;
};

uint64_t Seed(const std::string& category, int slot, int take) {
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](uint8_t byte) { h = (h ^ byte) * 0x100000001b3ull; };
  for (char c : category) mix(static_cast<uint8_t>(c));
  mix('/');
  mix(static_cast<uint8_t>(slot));
  mix('/');
  mix(static_cast<uint8_t>(take));
  return h;
}

// STK filters enter a library-wide list in their constructor and leave it in their
// destructor, and that list has no lock: the generator's threads make and destroy them one
// at a time.
std::mutex stkListLock;

class Filters {
 public:
  explicit Filters(size_t count) {
    std::lock_guard<std::mutex> hold(stkListLock);
    for (size_t i = 0; i < count; ++i) filters_.push_back(std::make_unique<stk::BiQuad>());
  }
  ~Filters() {
    std::lock_guard<std::mutex> hold(stkListLock);
    filters_.clear();
  }
  Filters(const Filters&) = delete;
  Filters& operator=(const Filters&) = delete;
  stk::BiQuad& operator[](size_t i) { return *filters_[i]; }
  size_t size() const { return filters_.size(); }

 private:
  std::vector<std::unique_ptr<stk::BiQuad>> filters_;
};

// Two poles at hz whose ring decays by 1/e in tau seconds; a unit impulse rings at amplitude 1.
void SetMode(stk::BiQuad& f, double hz, double tau) {
  double r = std::exp(-1.0 / (tau * kFs));
  double w = 2 * kPi * std::min(hz, 0.45 * kFs) / kFs;
  f.setCoefficients(std::sin(w), 0, 0, -2 * r * std::cos(w), r * r);
}

// Second-order sections after the audio EQ cookbook.
void SetLowPass(stk::BiQuad& f, double hz, double q = 0.7071) {
  double w = 2 * kPi * std::min(hz, 0.45 * kFs) / kFs, c = std::cos(w);
  double alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
  f.setCoefficients((1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0,
                    (1 - alpha) / a0);
}
void SetHighPass(stk::BiQuad& f, double hz, double q = 0.7071) {
  double w = 2 * kPi * std::min(hz, 0.45 * kFs) / kFs, c = std::cos(w);
  double alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
  f.setCoefficients((1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0,
                    (1 - alpha) / a0);
}
void SetBandPass(stk::BiQuad& f, double hz, double q) {
  double w = 2 * kPi * std::min(hz, 0.45 * kFs) / kFs, c = std::cos(w);
  double alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
  f.setCoefficients(alpha / a0, 0, -alpha / a0, -2 * c / a0, (1 - alpha) / a0);
}

void SetHighShelf(stk::BiQuad& f, double hz, double db) {
  double a = std::pow(10.0, db / 40.0), w = 2 * kPi * hz / kFs, c = std::cos(w);
  double alpha = std::sin(w) / 2 * std::sqrt(2.0), root = 2 * std::sqrt(a) * alpha;
  double a0 = (a + 1) - (a - 1) * c + root;
  f.setCoefficients(a * ((a + 1) + (a - 1) * c + root) / a0, -2 * a * ((a - 1) + (a + 1) * c) / a0,
                    a * ((a + 1) + (a - 1) * c - root) / a0, 2 * ((a - 1) - (a + 1) * c) / a0,
                    ((a + 1) - (a - 1) * c - root) / a0);
}

Signal Run(stk::BiQuad& f, const Signal& x) {
  Signal y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = f.tick(x[i]);
  return y;
}

// Noise limited to lo..hi Hz (two sections each side, so the band's edges are steep enough
// to keep a "low" sound out of the top octave).
Signal BandNoise(size_t length, double lo, double hi, Rng& rng) {
  Signal x(length);
  for (double& v : x) v = rng.Noise();
  Filters f(4);
  SetHighPass(f[0], lo);
  SetHighPass(f[1], lo);
  SetLowPass(f[2], hi);
  SetLowPass(f[3], hi);
  for (size_t i = 0; i < 4; ++i) x = Run(f[i], x);
  return x;
}

void AddScaled(Signal& into, const Signal& x, double gain) {
  for (size_t i = 0; i < into.size() && i < x.size(); ++i) into[i] += gain * x[i];
}

size_t At(double seconds) {
  return static_cast<size_t>(std::max(0.0, seconds) * kFs);
}

// --- The foot: when its parts meet the ground, how hard, and the force over time.

enum class Motion { kWalk, kRun, kSprint, kJump, kLand, kFall };

struct Contact {
  double time;      // seconds from the start
  double weight;    // share of the body's weight behind it
  double duration;  // seconds the shoe takes to stop: short is hard and bright
};

// A walking heel's contact, the reference the floors' own contact times are given for.
constexpr double kWalkHeel = 0.0035;

struct Plan {
  Motion motion = Motion::kWalk;
  double foot = 0;  // -1 left, +1 right, 0 both or neither
  std::vector<Contact> contacts;
  double scuffStart = 0, scuffEnd = 0, scuffLevel = 0;  // roll-off or push-off
  double stanceEnd = 0;                                 // the foot leaves the ground
  double brightness = 0;                                // 0 soft and slow .. 1 hard and fast
  double weight = 1;                                    // how heavily the body comes down
  double length = 0;                                    // seconds synthesised
  Signal force;                                         // ground reaction force, about 0..1.5
};

double Pulse(double t, double rise, double decay) {
  if (t < 0) return 0;
  return (1 - std::exp(-t / rise)) * std::exp(-t / decay);
}

// Raised-cosine window from a to b with a quick rise and a slower fall.
double Window(double t, double a, double b) {
  if (t <= a || t >= b) return 0;
  double x = (t - a) / (b - a);
  double rise = 0.25;
  if (x < rise) return 0.5 - 0.5 * std::cos(kPi * x / rise);
  return 0.5 + 0.5 * std::cos(kPi * (x - rise) / (1 - rise));
}

Plan MakePlan(int slot, Rng& rng) {
  Plan p;
  if (slot <= 5) {
    p.motion = slot < 2 ? Motion::kWalk : slot < 4 ? Motion::kRun : Motion::kSprint;
    // Two feet are not mirror images: the right one lands a touch later on the ball and a
    // touch brighter, with each take's own spread on top.
    p.foot = slot % 2 == 0 ? -1 : 1;
  } else {
    p.motion = slot == 6 ? Motion::kJump : slot == 7 ? Motion::kLand : Motion::kFall;
  }
  double asym = 1 + 0.06 * p.foot;
  switch (p.motion) {
    case Motion::kWalk: {
      double ball = rng.Range(0.065, 0.11) * asym;
      p.contacts = {{0, 1.0, rng.Range(0.0030, 0.0040)},
                    {ball, rng.Range(0.55, 0.75), rng.Range(0.0035, 0.0045)}};
      p.scuffStart = ball;
      p.scuffEnd = ball + rng.Range(0.13, 0.2);
      p.scuffLevel = rng.Range(0.3, 0.42);
      p.stanceEnd = p.scuffEnd + 0.08;
      p.brightness = 0.1;
      p.weight = 1.0;
      break;
    }
    case Motion::kRun: {
      double ball = rng.Range(0.028, 0.048) * asym;
      p.contacts = {{0, 1.0, rng.Range(0.0020, 0.0026)},
                    {ball, rng.Range(0.75, 0.9), rng.Range(0.0022, 0.0028)}};
      p.scuffStart = ball;
      p.scuffEnd = ball + rng.Range(0.08, 0.12);
      p.scuffLevel = rng.Range(0.28, 0.36);
      p.stanceEnd = p.scuffEnd + 0.04;
      p.brightness = 0.5;
      p.weight = 1.0;
      break;
    }
    case Motion::kSprint: {
      // A sprint lands on the forefoot; the heel touches lightly, if at all.
      double heel = rng.Range(0.012, 0.024) * asym;
      p.contacts = {{0, 1.0, rng.Range(0.0013, 0.0017)},
                    {heel, rng.Range(0.3, 0.45), rng.Range(0.0018, 0.0024)}};
      p.scuffStart = heel;
      p.scuffEnd = heel + rng.Range(0.03, 0.05);
      p.scuffLevel = rng.Range(0.2, 0.28);
      p.stanceEnd = p.scuffEnd + 0.02;
      p.brightness = 0.9;
      p.weight = 1.05;
      break;
    }
    case Motion::kJump: {
      // Push-off: the shoe scuffs as the weight goes onto the toes, then the toes leave
      // with a lighter knock.
      p.scuffStart = 0;
      p.scuffEnd = rng.Range(0.07, 0.1);
      p.scuffLevel = rng.Range(0.55, 0.7);
      p.contacts = {{rng.Range(0.012, 0.03), rng.Range(0.45, 0.55), rng.Range(0.004, 0.005)}};
      p.stanceEnd = p.scuffEnd + 0.02;
      p.brightness = 0.5;
      p.weight = 0.7;
      break;
    }
    case Motion::kLand: {
      double second = rng.Range(0.012, 0.04);
      p.contacts = {{0, 1.3, rng.Range(0.0055, 0.007)},
                    {second, rng.Range(1.0, 1.2), rng.Range(0.0055, 0.007)}};
      p.scuffStart = second + 0.02;
      p.scuffEnd = second + rng.Range(0.18, 0.26);
      p.scuffLevel = rng.Range(0.25, 0.35);
      p.stanceEnd = p.scuffEnd + 0.1;
      p.brightness = 0.3;
      p.weight = 1.4;
      break;
    }
    case Motion::kFall: {
      double limb = rng.Range(0.05, 0.12);
      p.contacts = {{0, 2.0, rng.Range(0.010, 0.013)}, {limb, rng.Range(0.6, 0.8), 0.008}};
      p.scuffStart = limb;
      p.scuffEnd = limb + rng.Range(0.2, 0.3);
      p.scuffLevel = 0.3;
      p.stanceEnd = p.scuffEnd;
      p.brightness = 0.2;
      p.weight = 2.0;
      break;
    }
  }
  p.brightness = std::clamp(p.brightness + 0.04 * p.foot + rng.Range(-0.05, 0.05), 0.0, 1.0);
  p.length = p.stanceEnd + 0.2;
  if (p.motion == Motion::kFall) p.length = 1.1;
  p.force.assign(At(p.length), 0.0);
  double decay = p.motion == Motion::kWalk     ? 0.12
                 : p.motion == Motion::kSprint ? 0.05
                 : p.motion == Motion::kFall   ? 0.2
                                               : 0.08;
  for (size_t i = 0; i < p.force.size(); ++i) {
    double t = static_cast<double>(i) / kFs, f = 0;
    for (const Contact& c : p.contacts) f += c.weight * Pulse(t - c.time, 3 * c.duration, decay);
    // The weight stays on the foot until it lifts, and moves as it rolls.
    f += 0.35 * Window(t, 0, p.stanceEnd) + p.scuffLevel * Window(t, p.scuffStart, p.scuffEnd);
    p.force[i] = f;
  }
  return p;
}

// The shoe meeting the ground: one half-sine force pulse of unit area per contact, so slow
// contacts excite little above 1/duration, plus a short noise tail, which turns the modes it
// drives into noisy resonances rather than steady tones.
Signal Excitation(const Plan& p, double durationScale, double noise, double noiseTau, Rng& rng) {
  Signal x(p.force.size(), 0.0), tail(p.force.size(), 0.0);
  for (const Contact& c : p.contacts) {
    double duration = c.duration * durationScale;
    size_t n = std::max<size_t>(2, At(duration)), start = At(c.time);
    double area = 0;
    for (size_t i = 0; i < n; ++i) area += std::sin(kPi * (static_cast<double>(i) + 0.5) / n);
    for (size_t i = 0; i < n && start + i < x.size(); ++i)
      x[start + i] += c.weight * std::sin(kPi * (static_cast<double>(i) + 0.5) / n) / area;
    double perSample = noise * c.weight / std::sqrt(noiseTau * kFs);
    for (size_t i = 0; i < At(5 * noiseTau) && start + i < x.size(); ++i)
      tail[start + i] +=
          perSample * rng.Noise() * std::exp(-static_cast<double>(i) / (noiseTau * kFs));
  }
  // The noise is as soft as the shoe: no more top than the pulse itself has.
  double contact = p.contacts.front().duration * durationScale;
  Filters f(2);
  SetLowPass(f[0], 0.8 / contact);
  SetLowPass(f[1], 0.8 / contact);
  tail = Run(f[1], Run(f[0], tail));
  AddScaled(x, tail, 1.0);
  return x;
}

struct ModeSet {
  int count;
  double lo, hi;   // Hz, log-uniformly spread: dense and inharmonic
  double tau;      // seconds at lo
  double tauTilt;  // tau(f) = tau * (lo / f)^tauTilt: high modes die sooner
  double gain;
};

// Modes at random frequencies (another spot of the floor each take), each driven by x.
Signal RingModes(const ModeSet& m, const Signal& x, double pitch, Rng& rng) {
  Signal y(x.size(), 0.0);
  Filters f(1);
  for (int i = 0; i < m.count; ++i) {
    // One mode in each of count equal slices of the range (in octaves), at a random place in
    // it: inharmonic and different every take, yet spread alike from take to take.
    double slice = std::log(m.hi / m.lo) / m.count;
    double hz = m.lo * std::exp(slice * (i + rng.Uniform())) * pitch;
    double tau = m.tau * std::pow(m.lo / hz, m.tauTilt) * rng.Range(0.75, 1.25);
    double gain = m.gain * rng.Range(0.6, 1.0) / std::sqrt(static_cast<double>(m.count));
    SetMode(f[0], hz, tau);
    f[0].clear();
    // The wave takes a little while to reach each part of the floor: the modes do not all
    // start on the same sample, which would stack into one sharp spike.
    size_t delay = At(rng.Range(0, 0.0015));
    for (size_t n = 0; n + delay < x.size(); ++n) y[n + delay] += gain * f[0].tick(x[n]);
  }
  return y;
}

// Grain events (PhISEM): fired at random with a rate that follows drive, each a tiny
// impulse into one of a few resonators retuned at random for it.
struct GrainSet {
  double rate;          // events per second at drive 1
  double lo, hi;        // Hz of the grains' resonances
  double tauLo, tauHi;  // their decay, seconds
  double gain;
  double skew;  // above 1: many small grains, few big ones
};

Signal Grains(const GrainSet& g, const Signal& drive, double pitch, Rng& rng) {
  constexpr size_t kVoices = 8;
  Filters f(kVoices);
  for (size_t v = 0; v < kVoices; ++v) SetMode(f[v], g.lo * pitch, g.tauLo);
  Signal y(drive.size(), 0.0);
  size_t next = 0;
  for (size_t n = 0; n < drive.size(); ++n) {
    double d = std::max(0.0, drive[n]);
    double input[kVoices] = {};
    if (rng.Uniform() < g.rate * d / kFs) {
      size_t v = next++ % kVoices;
      SetMode(f[v], rng.LogRange(g.lo, g.hi) * pitch, rng.Range(g.tauLo, g.tauHi));
      input[v] = g.gain * std::sqrt(d) * std::pow(rng.Uniform(), g.skew) * rng.Sign();
    }
    double sum = 0;
    for (size_t v = 0; v < kVoices; ++v) sum += f[v].tick(input[v]);
    y[n] = sum;
  }
  return y;
}

// Slow random wobble around 1 (depth 0..1), for textures that are never quite level.
Signal Wobble(size_t length, double hz, double depth, Rng& rng) {
  Signal x(length);
  for (double& v : x) v = rng.Noise();
  Filters f(2);
  SetLowPass(f[0], hz);
  SetLowPass(f[1], hz);
  x = Run(f[1], Run(f[0], x));
  double peak = 1e-9;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  for (double& v : x) v = std::max(0.0, 1 + depth * v / peak);
  return x;
}

// --- Solid floors: an impact on damped noisy modes of the floor, the shoe's thump, the
// contact's own click, and grit under the sole as the foot rolls.

struct Shoe {
  double contact;          // how long a walking heel takes to stop on the floor, seconds
  double noise, noiseTau;  // noise in the excitation, and how soon it dies
  double click, clickHz;   // the contact's own sound, and its top
};

struct Band {
  double gain, lo, hi;
};

struct Floor {
  ModeSet modes;
  ModeSet thump;
  Shoe shoe;
  Band grit;        // scuffing under the sole as the foot rolls
  GrainSet grains;  // loose grit under the sole
  int rattles;      // loose parts striking again after each impact
  ModeSet rattle;
};

Signal SolidStep(const Floor& fl, const Plan& p, Rng& rng) {
  double pitch = 1 + 0.03 * p.foot + rng.Range(-0.04, 0.04);
  Signal x = Excitation(p, fl.shoe.contact / kWalkHeel, fl.shoe.noise, fl.shoe.noiseTau, rng);
  Signal out = RingModes(fl.modes, x, pitch, rng);
  // A faster gait strikes harder and brighter; a heavier one lower.
  ModeSet thump = fl.thump;
  thump.gain *= std::sqrt(p.weight) * (1.5 - 1.2 * p.brightness);
  AddScaled(out, RingModes(thump, x, pitch / std::sqrt(p.weight), rng), 1.0);

  Filters f(2);
  SetLowPass(f[0], fl.shoe.clickHz * (0.6 + 1.0 * p.brightness));
  SetLowPass(f[1], fl.shoe.clickHz * (0.6 + 1.0 * p.brightness));
  double contactSamples = fl.shoe.contact * kFs;
  AddScaled(out, Run(f[1], Run(f[0], x)),
            fl.shoe.click * contactSamples * (0.6 + 0.8 * p.brightness));

  Signal grit = BandNoise(out.size(), fl.grit.lo, fl.grit.hi * (0.8 + 0.4 * p.brightness), rng);
  Signal rough = Wobble(out.size(), 40, 0.8, rng);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / kFs;
    double scuff = p.scuffLevel * Window(t, p.scuffStart, p.scuffEnd);
    out[i] += fl.grit.gain * (0.5 + 0.8 * p.brightness) * scuff * rough[i] * grit[i];
  }
  if (fl.grains.rate > 0) {
    Signal drive(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      double t = static_cast<double>(i) / kFs;
      drive[i] =
          p.scuffLevel * Window(t, p.scuffStart, p.scuffEnd) * 2 + 0.5 * Pulse(t, 0.002, 0.03);
    }
    AddScaled(out, Grains(fl.grains, drive, pitch, rng), 1.0);
  }
  if (fl.rattles > 0) {
    Signal hits(out.size(), 0.0);
    for (const Contact& c : p.contacts) {
      double t = c.time, amp = c.weight * rng.Range(0.5, 0.8);
      int count = fl.rattles + rng.Int(-1, 2);
      for (int k = 0; k < count; ++k) {
        t += rng.Range(0.006, 0.03);
        size_t at = At(t);
        if (at + 30 >= hits.size()) break;
        for (size_t i = 0; i < 20; ++i) hits[at + i] += amp * std::sin(kPi * (i + 0.5) / 20) / 12.7;
        amp *= rng.Range(0.45, 0.75);
      }
    }
    AddScaled(out, RingModes(fl.rattle, hits, pitch, rng), 1.0);
  }
  return out;
}

// --- Aggregates: grains whose rate and energy follow the force, a soft thump of the ground
// giving under the foot, and a noise bed for what is too fine to hear as grains.

struct Aggregate {
  GrainSet grains;
  GrainSet fine;      // a second, finer population (rate 0 for none)
  double drivePower;  // grain rate follows force^drivePower
  double bed, bedLo, bedHi;
  double bedWobble;
  ModeSet thump;
  double contact;
};

Signal AggregateStep(const Aggregate& ag, const Plan& p, Rng& rng) {
  double pitch = 1 + 0.03 * p.foot + rng.Range(-0.04, 0.04);
  Signal drive(p.force.size());
  for (size_t i = 0; i < drive.size(); ++i)
    drive[i] = std::pow(std::max(0.0, p.force[i]), ag.drivePower);
  // A faster foot crushes harder: more, smaller and brighter grains.
  double crush = 0.8 + 0.5 * p.brightness;
  GrainSet grains = ag.grains;
  grains.rate *= crush;
  grains.gain *= crush;
  Signal out = Grains(grains, drive, pitch * crush, rng);
  if (ag.fine.rate > 0) {
    GrainSet fine = ag.fine;
    fine.gain *= 0.5 + 1.2 * p.brightness;
    AddScaled(out, Grains(fine, drive, pitch * crush, rng), 1.0);
  }
  Signal bed = BandNoise(out.size(), ag.bedLo, ag.bedHi * (0.8 + 0.4 * p.brightness), rng);
  Signal wobble = Wobble(out.size(), 25, ag.bedWobble, rng);
  double bedGain = ag.bed * (0.6 + 0.9 * p.brightness);
  for (size_t i = 0; i < out.size(); ++i) out[i] += bedGain * drive[i] * wobble[i] * bed[i];
  Signal x = Excitation(p, ag.contact / kWalkHeel, 0.3, 0.01, rng);
  ModeSet thump = ag.thump;
  thump.gain *= p.weight * (1.3 - 0.8 * p.brightness);
  AddScaled(out, RingModes(thump, x, pitch / std::sqrt(p.weight), rng), 1.0);
  return out;
}

// --- Liquids: bubbles after Minnaert and van den Doel, and splash noise.

// A bubble of radius r metres at time t0, scaled by amp: rings at 3/r Hz, decays at
// 0.13/r + 0.0072 r^-1.5 per second, and its pitch rises as it nears the surface.
void AddBubble(Signal& out, double t0, double radius, double amp) {
  double f0 = 3.0 / radius;
  double d = 0.13 / radius + 0.0072 * std::pow(radius, -1.5);
  double sigma = 0.1 * d;
  size_t start = At(t0), length = At(6.9 / d);
  double phase = 0;
  for (size_t i = 0; i < length && start + i < out.size(); ++i) {
    double t = static_cast<double>(i) / kFs;
    phase += 2 * kPi * f0 * (1 + sigma * t) / kFs;
    // A 1 ms rise: a bubble forms, it does not switch on.
    double rise = std::min(1.0, t / 0.001);
    out[start + i] += amp * rise * std::exp(-d * t) * std::sin(phase);
  }
}

void AddBubbles(Signal& out, const Signal& drive, double rate, double rLo, double rHi, double gain,
                Rng& rng) {
  for (size_t n = 0; n < out.size(); ++n) {
    if (rng.Uniform() < rate * std::max(0.0, drive[n]) / kFs) {
      double r = rng.LogRange(rLo, rHi);
      AddBubble(out, static_cast<double>(n) / kFs, r,
                gain * std::pow(r / rHi, 1.5) * rng.Range(0.5, 1.0));
    }
  }
}

Signal WaterStep(const Plan& p, Rng& rng) {
  size_t length = p.force.size();
  Signal out(length, 0.0);
  // Splash: each contact throws water, a noise burst that dies over about a tenth of a second,
  // and the slosh of the displaced water, lower and slower.
  Signal splash(length, 0.0), slosh(length, 0.0), bubbleDrive(length, 0.0);
  for (const Contact& c : p.contacts) {
    double tau = rng.Range(0.06, 0.11) * (p.motion == Motion::kLand ? 1.4 : 1.0);
    for (size_t i = At(c.time); i < length; ++i) {
      double t = static_cast<double>(i) / kFs - c.time;
      splash[i] += c.weight * Pulse(t, 0.004, tau);
      slosh[i] += c.weight * Pulse(t, 0.03, 0.16);
      bubbleDrive[i] += c.weight * Pulse(t - 0.01, 0.02, 0.12);
    }
  }
  for (size_t i = 0; i < length; ++i) {
    double t = static_cast<double>(i) / kFs;
    double lift = Window(t, p.scuffStart, p.stanceEnd + 0.05);
    slosh[i] += 0.5 * lift;
    bubbleDrive[i] += 0.6 * lift;
  }
  Signal hiss = BandNoise(length, 500 + 500 * p.brightness, 3000 + 5000 * p.brightness, rng);
  Signal low = BandNoise(length, 150, 900, rng);
  Signal wobble = Wobble(length, 18, 0.9, rng);
  for (size_t i = 0; i < length; ++i)
    out[i] +=
        (0.3 + 0.5 * p.brightness) * splash[i] * hiss[i] + 0.55 * slosh[i] * wobble[i] * low[i];
  AddBubbles(out, bubbleDrive, 220, 0.0008, 0.0065, 0.5, rng);
  // The slap of the sole on the surface.
  Signal slap = BandNoise(length, 1200, 6000, rng);
  for (const Contact& c : p.contacts)
    for (size_t i = At(c.time); i < std::min(length, At(c.time + 0.02)); ++i)
      out[i] +=
          0.6 * c.weight * Pulse(static_cast<double>(i) / kFs - c.time, 0.0005, 0.004) * slap[i];
  return out;
}

Signal MudStep(const Plan& p, Rng& rng) {
  size_t length = p.force.size();
  double pitch = 1 + 0.03 * p.foot + rng.Range(-0.05, 0.05);
  Signal out(length, 0.0);
  // Squelch: the wet soil pressed out under the sole, a low noise through a resonance that
  // opens as the pressure builds.
  Signal noise = BandNoise(length, 80, 900 * (0.7 + 0.8 * p.brightness), rng);
  Filters f(1);
  double squelchLength = p.stanceEnd * 0.8;
  for (size_t i = 0; i < length; ++i) {
    double t = static_cast<double>(i) / kFs;
    if (i % 32 == 0) {
      double x = std::min(1.0, t / std::max(0.05, squelchLength));
      SetBandPass(f[0], (220 + 380 * x) * pitch * (0.8 + 0.5 * p.brightness), 2.5);
    }
    double env = std::min(1.0, p.force[i]) * std::exp(-t / std::max(0.08, squelchLength));
    out[i] += 1.6 * env * f[0].tick(noise[i]);
  }
  Signal drive(length);
  for (size_t i = 0; i < length; ++i) drive[i] = p.force[i] * 0.6;
  AddBubbles(out, drive, 90, 0.004, 0.011, 0.35, rng);
  // Suction release: as the foot lifts, air rushes into the hollow it leaves, a rising
  // sucking noise cut off when the seal breaks, and a small pop.
  double release = p.motion == Motion::kJump ? p.scuffEnd : p.stanceEnd * rng.Range(0.8, 0.95);
  double span = rng.Range(0.04, 0.07);
  Signal suck = BandNoise(length, 200, 3000 * (0.7 + 0.8 * p.brightness), rng);
  Filters g(1);
  for (size_t i = At(release); i < std::min(length, At(release + span + 0.004)); ++i) {
    double x = (static_cast<double>(i) / kFs - release) / span;
    if (i % 16 == 0) SetBandPass(g[0], (350 + 1300 * std::min(1.0, x * x)) * pitch, 4);
    double env = x < 1 ? x * x : std::max(0.0, 1 - (x - 1) * span / 0.004);
    out[i] += (0.4 + 0.8 * p.brightness) * env * g[0].tick(suck[i]);
  }
  AddBubble(out, release + span, rng.Range(0.0025, 0.0035), 0.25);
  // The soft, low thud of the foot sinking in.
  Signal x = Excitation(p, 0.012 / kWalkHeel, 0.3, 0.01, rng);
  AddScaled(out, RingModes({3, 55, 130, 0.03, 0, 1.2}, x, pitch, rng),
            p.weight * (1.3 - 0.8 * p.brightness));
  return out;
}

// --- A hard landing: the body's heavy, low, noisy impact, then bits of debris.

Signal FallSound(const Plan& p, Rng& rng) {
  size_t length = p.force.size();
  Signal x = Excitation(p, 1.0, 0.6, 0.02, rng);
  Signal out = RingModes({10, 45, 240, 0.055, 0.3, 2.2}, x, rng.Range(0.9, 1.1), rng);
  AddScaled(out, RingModes({8, 250, 1400, 0.02, 0.4, 0.5}, x, 1.0, rng), 1.0);
  Signal thud = BandNoise(length, 40, 900, rng);
  for (const Contact& c : p.contacts)
    for (size_t i = At(c.time); i < length; ++i)
      out[i] +=
          0.35 * c.weight * Pulse(static_cast<double>(i) / kFs - c.time, 0.003, 0.05) * thud[i];
  Signal drive(length, 0.0);
  for (size_t i = 0; i < length; ++i)
    drive[i] = Pulse(static_cast<double>(i) / kFs - 0.004, 0.01, 0.16);
  AddScaled(out, Grains({1400, 1500, 6000, 0.002, 0.007, 0.5, 2.0}, drive, 1.0, rng), 1.0);
  AddScaled(out, Grains({300, 500, 1600, 0.004, 0.012, 0.6, 1.5}, drive, 1.0, rng), 1.0);
  // A few bigger bits land later, each a small bounce of its own.
  Signal bounces(length, 0.0);
  int count = rng.Int(3, 6);
  for (int k = 0; k < count; ++k) {
    double t = rng.Range(0.15, 0.85);
    for (size_t i = At(t); i < std::min(length, At(t + 0.05)); ++i)
      bounces[i] += rng.Range(0.5, 1.0) * Pulse(static_cast<double>(i) / kFs - t, 0.001, 0.01);
  }
  AddScaled(out, Grains({2500, 1200, 5000, 0.002, 0.006, 0.6, 1.5}, bounces, 1.0, rng), 1.0);
  return out;
}

// --- The materials.

const Floor kConcrete{{12, 250, 3000, 0.012, 0.3, 0.35},
                      {4, 70, 220, 0.025, 0, 1.6},
                      {0.0016, 0.5, 0.01, 0.12, 2200},
                      {0.3, 900, 5500},
                      {320, 1800, 5000, 0.001, 0.003, 0.35, 2.5},
                      0,
                      {}};
const Floor kTile{{24, 800, 6000, 0.025, 0.3, 1.6},
                  {3, 110, 300, 0.02, 0, 0.7},
                  {0.0011, 0.4, 0.008, 0.15, 4500},
                  {0.06, 1500, 7000},
                  {160, 2500, 7000, 0.001, 0.002, 0.2, 2.5},
                  0,
                  {}};
const Floor kWood{{12, 180, 1400, 0.03, 0.4, 2.0},
                  {2, 70, 140, 0.03, 0, 0.5},
                  {0.0026, 0.35, 0.012, 0.12, 1500},
                  {0.06, 600, 3200},
                  {0, 1, 2, 0.001, 0.002, 0, 1},
                  0,
                  {}};
const Floor kMetal{{40, 400, 9000, 0.055, 0.3, 2.0},
                   {2, 90, 200, 0.02, 0, 0.25},
                   {0.0005, 0.7, 0.035, 0.15, 5000},
                   {0.1, 2000, 8000},
                   {0, 1, 2, 0.001, 0.002, 0, 1},
                   0,
                   {}};
const Floor kMetalGrate{{22, 600, 8000, 0.03, 0.35, 1.2}, {2, 90, 200, 0.02, 0, 0.3},
                        {0.0009, 0.6, 0.02, 0.2, 5500},   {0.1, 2000, 8000},
                        {0, 1, 2, 0.001, 0.002, 0, 1},    5,
                        {8, 1200, 6500, 0.02, 0.2, 2.0}};
const Floor kGlass{{16, 2000, 10000, 0.025, 0.2, 0.8},
                   {3, 150, 350, 0.015, 0, 0.35},
                   {0.0006, 0.3, 0.006, 0.15, 8000},
                   {0.12, 3000, 11000},
                   {140, 4000, 10000, 0.0008, 0.002, 0.25, 2.0},
                   0,
                   {}};
const Floor kRubber{{6, 150, 700, 0.012, 0.2, 0.6},
                    {4, 50, 140, 0.03, 0, 1.2},
                    {0.004, 0.25, 0.015, 0.1, 600},
                    {0.04, 250, 1200},
                    {0, 1, 2, 0.001, 0.002, 0, 1},
                    0,
                    {}};

const Aggregate kGravel{{900, 1100, 3800, 0.002, 0.007, 0.55, 2.0},
                        {500, 3000, 7000, 0.0008, 0.002, 0.2, 2.0},
                        0.8,
                        0.06,
                        1000,
                        4000,
                        0.7,
                        {2, 90, 170, 0.025, 0, 0.7},
                        0.006};
// Sand gives: a soft, low hiss as it is pressed, fine grains, a muffled thud.
const Aggregate kSand{{2500, 1500, 5000, 0.0003, 0.001, 0.12, 1.5},
                      {0, 1, 2, 0.001, 0.002, 0, 1},
                      1.5,
                      0.2,
                      500,
                      4000,
                      0.4,
                      {2, 60, 120, 0.03, 0, 0.8},
                      0.012};
const Aggregate kDirt{{650, 500, 2500, 0.003, 0.01, 0.6, 2.0},
                      {200, 1500, 3500, 0.001, 0.003, 0.2, 2.0},
                      0.9,
                      0.07,
                      250,
                      1600,
                      0.6,
                      {3, 75, 180, 0.03, 0, 1.2},
                      0.007};
// Grass: a level, bright swish of blades with stems cracking in it.
const Aggregate kGrass{{260, 3000, 8000, 0.001, 0.003, 0.4, 3.0},
                       {0, 1, 2, 0.001, 0.002, 0, 1},
                       0.4,
                       0.3,
                       3000,
                       12000,
                       0.9,
                       {2, 70, 140, 0.03, 0, 0.35},
                       0.009};

}  // namespace

void PrepareSynthesis() {
  std::lock_guard<std::mutex> hold(stkListLock);
  stk::Stk::setSampleRate(kFs);
}

std::vector<float> Synthesize(const std::string& category, int slot, int take) {
  bool damage = category == "damage";
  if (damage != (slot == kDamageSlot) || slot < 0 || slot > kDamageSlot) return {};
  Rng rng(Seed(category, slot, take));
  Plan plan = MakePlan(slot, rng);
  // Water is much longer than a dry step.
  if (category == "water") {
    plan.length += 0.2;
    plan.force.resize(At(plan.length), 0.0);
  }
  Signal out;
  if (damage)
    out = FallSound(plan, rng);
  else if (category == "concrete")
    out = SolidStep(kConcrete, plan, rng);
  else if (category == "tile")
    out = SolidStep(kTile, plan, rng);
  else if (category == "wood")
    out = SolidStep(kWood, plan, rng);
  else if (category == "metal")
    out = SolidStep(kMetal, plan, rng);
  else if (category == "metal_grate")
    out = SolidStep(kMetalGrate, plan, rng);
  else if (category == "glass")
    out = SolidStep(kGlass, plan, rng);
  else if (category == "rubber")
    out = SolidStep(kRubber, plan, rng);
  else if (category == "gravel")
    out = AggregateStep(kGravel, plan, rng);
  else if (category == "sand")
    out = AggregateStep(kSand, plan, rng);
  else if (category == "dirt")
    out = AggregateStep(kDirt, plan, rng);
  else if (category == "grass")
    out = AggregateStep(kGrass, plan, rng);
  else if (category == "water")
    out = WaterStep(plan, rng);
  else if (category == "mud")
    out = MudStep(plan, rng);
  else
    return {};
  if (!damage) {
    // The harder and faster the foot, the brighter everything it sets off: the same tilt a
    // player hears between a stroll and a dash on any ground.
    Filters tilt(1);
    SetHighShelf(tilt[0], 250, 14 * (plan.brightness - 0.45));
    out = Run(tilt[0], out);
  }
  double peak = 1e-12;
  for (double v : out) peak = std::max(peak, std::fabs(v));
  std::vector<float> samples(out.size());
  for (size_t i = 0; i < out.size(); ++i) samples[i] = static_cast<float>(0.9 * out[i] / peak);
  return samples;
}

}  // namespace tessaline::soundgen
