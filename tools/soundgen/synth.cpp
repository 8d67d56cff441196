#include "soundgen/synth.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>

namespace tessaline::soundgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxSeconds = 0.7;
constexpr float kPeak = 0.89f;  // about -1 dBFS

// The generator's own uniform draws from raw MT19937 outputs: the standard distributions
// are not specified bit for bit, and the pack must come out the same on every build.
class Rng {
 public:
  explicit Rng(uint32_t seed) : gen_(seed) {}
  double Uniform() { return (gen_() >> 8) * (1.0 / 16777216.0); }
  double Range(double a, double b) { return a + (b - a) * Uniform(); }
  double Noise() { return Uniform() * 2.0 - 1.0; }
  int Count(int low, int high) { return low + static_cast<int>(gen_() % (high - low + 1)); }

 private:
  std::mt19937 gen_;
};

// Second-order filter sections after the usual audio cookbook formulas.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;

  double Run(double x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }

  static Biquad Make(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad f;
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
    return f;
  }
  static Biquad LowPass(double hz, double q) {
    double w = 2 * kPi * std::min(hz, kRate * 0.45) / kRate, c = std::cos(w);
    double alpha = std::sin(w) / (2 * q);
    return Make((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
  }
  static Biquad HighPass(double hz, double q) {
    double w = 2 * kPi * std::min(hz, kRate * 0.45) / kRate, c = std::cos(w);
    double alpha = std::sin(w) / (2 * q);
    return Make((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
  }
  // Peak gain 1 at the centre.
  static Biquad BandPass(double hz, double q) {
    double w = 2 * kPi * std::min(hz, kRate * 0.45) / kRate, c = std::cos(w);
    double alpha = std::sin(w) / (2 * q);
    return Make(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
  }
};

using Buffer = std::vector<double>;

// Linear attack, then exponential decay with time constant tau, stepped one sample at a
// time (the decay by a constant factor per sample).
class Envelope {
 public:
  Envelope(double attack, double tau)
      : attackSamples_(std::max(1.0, attack * kRate)), decay_(std::exp(-1.0 / (tau * kRate))) {}
  double Next() {
    if (n_ < attackSamples_) return ++n_ / attackSamples_;
    return level_ *= decay_;
  }

 private:
  double attackSamples_, decay_;
  double n_ = 0, level_ = 1;
};

// Seconds after which an envelope has fallen below -80 dB.
double Tail(double attack, double tau) {
  return attack + tau * 9.2;
}

size_t Index(double seconds) {
  return static_cast<size_t>(std::max(0.0, seconds) * kRate);
}

// Filtered noise under an envelope, starting at t0. gate (optional) scales each sample.
template <typename Gate>
void NoiseBurst(Buffer& out, Rng& rng, double t0, double attack, double tau, double amp,
                Biquad filter, Gate gate) {
  size_t begin = Index(t0), end = std::min(out.size(), Index(t0 + Tail(attack, tau)));
  Envelope envelope(attack, tau);
  for (size_t i = begin; i < end; ++i) {
    double t = (i - begin) / static_cast<double>(kRate);
    out[i] += amp * envelope.Next() * gate(t) * filter.Run(rng.Noise());
  }
}
void NoiseBurst(Buffer& out, Rng& rng, double t0, double attack, double tau, double amp,
                Biquad filter) {
  NoiseBurst(out, rng, t0, attack, tau, amp, filter, [](double) { return 1.0; });
}

// A damped partial at hz, gliding exponentially by glide (a frequency ratio) per glideTime.
// A steady partial turns a phasor instead of calling sin for every sample.
void Tone(Buffer& out, double t0, double hz, double attack, double tau, double amp,
          double glide = 1.0, double glideTime = 1.0, double phase = 0.0) {
  size_t begin = Index(t0), end = std::min(out.size(), Index(t0 + Tail(attack, tau)));
  Envelope envelope(attack, tau);
  if (glide == 1.0) {
    if (hz >= kRate * 0.45) return;
    std::complex<double> turn = std::polar(1.0, 2 * kPi * hz / kRate), at = std::polar(1.0, phase);
    for (size_t i = begin; i < end; ++i) {
      out[i] += amp * envelope.Next() * at.imag();
      at *= turn;
      if ((i - begin) % 1024 == 1023) at /= std::abs(at);  // keep it on the unit circle
    }
    return;
  }
  double angle = phase, f = hz, step = std::pow(glide, 1.0 / (glideTime * kRate));
  for (size_t i = begin; i < end; ++i) {
    if (f >= kRate * 0.45) break;
    out[i] += amp * envelope.Next() * std::sin(angle);
    angle += 2 * kPi * f / kRate;
    f *= step;
  }
}

// One foot meeting the ground (or leaving it): the category's characteristic sound at t0
// with strength s (0..1) and pitch factor p.
void Concrete(Buffer& out, Rng& rng, double t0, double s, double p) {
  NoiseBurst(out, rng, t0, 0.0004, 0.006, 1.0 * s, Biquad::BandPass(3800 * p, 0.9));
  NoiseBurst(out, rng, t0, 0.0002, 0.002, 0.5 * s, Biquad::HighPass(6500 * p, 0.7));
  Tone(out, t0, 150 * p, 0.0005, 0.010, 0.35 * s);
  NoiseBurst(out, rng, t0 + 0.004, 0.002, 0.018, 0.12 * s, Biquad::BandPass(2500 * p, 2.0));
}

void Dirt(Buffer& out, Rng& rng, double t0, double s, double p) {
  NoiseBurst(out, rng, t0, 0.002, 0.030, 1.0 * s, Biquad::LowPass(650 * p, 0.7));
  Tone(out, t0, 85 * p, 0.002, 0.030, 0.6 * s);
  for (int k = 0; k < 4; ++k) {
    NoiseBurst(out, rng, t0 + rng.Range(0.003, 0.045), 0.0003, 0.003, 0.15 * s,
               Biquad::BandPass(1200 * p, 1.5));
  }
}

void Glass(Buffer& out, Rng& rng, double t0, double s, double p) {
  NoiseBurst(out, rng, t0, 0.0002, 0.0025, 0.8 * s, Biquad::HighPass(5000 * p, 0.7));
  int shards = rng.Count(6, 9);
  for (int k = 0; k < shards; ++k) {
    Tone(out, t0 + rng.Range(0.0, 0.025), rng.Range(3000, 9000) * p, 0.0002,
         rng.Range(0.010, 0.050), rng.Range(0.15, 0.35) * s, 1.0, 1.0, rng.Range(0, 6.28));
  }
}

void Grass(Buffer& out, Rng& rng, double t0, double s, double p) {
  // Rustle: slow random amplitude wobble over the swish.
  Biquad wobble = Biquad::LowPass(45, 0.7);
  std::vector<double> gate(Index(0.6) + 1);
  for (double& g : gate) g = wobble.Run(rng.Noise());
  double scale = 0;
  for (double g : gate) scale = std::max(scale, std::fabs(g));
  auto rustle = [&](double t) {
    double g = gate[std::min(gate.size() - 1, Index(t))] / (scale > 0 ? scale : 1);
    return 0.55 + 0.45 * g;
  };
  NoiseBurst(out, rng, t0, 0.020, 0.070, 1.0 * s, Biquad::BandPass(3200 * p, 0.6), rustle);
  NoiseBurst(out, rng, t0 + 0.01, 0.030, 0.090, 0.35 * s, Biquad::BandPass(6000 * p, 0.8), rustle);
}

void Gravel(Buffer& out, Rng& rng, double t0, double s, double p) {
  int grains = rng.Count(22, 34);
  for (int k = 0; k < grains; ++k) {
    double when = 0.16 * std::pow(rng.Uniform(), 1.7);
    double amp = s * (0.4 + 0.6 * rng.Uniform()) * (1.0 - 0.5 * when / 0.16);
    NoiseBurst(out, rng, t0 + when, 0.0003, rng.Range(0.0015, 0.004), amp,
               Biquad::BandPass(rng.Range(1200, 3600) * p, 1.5));
  }
  Tone(out, t0, 120 * p, 0.001, 0.012, 0.25 * s);
}

void Metal(Buffer& out, Rng& rng, double t0, double s, double p) {
  NoiseBurst(out, rng, t0, 0.0002, 0.002, 0.6 * s, Biquad::HighPass(4000 * p, 0.7));
  // Inharmonic plate partials: the ring of a struck sheet.
  const double ratios[] = {1.0, 1.59, 2.32, 3.14, 4.25, 5.36, 6.63, 9.38};
  const double amps[] = {1.0, 0.6, 0.7, 0.45, 0.5, 0.3, 0.35, 0.2};
  const double taus[] = {0.16, 0.14, 0.12, 0.10, 0.09, 0.07, 0.06, 0.04};
  for (int k = 0; k < 8; ++k) {
    Tone(out, t0, 430 * p * ratios[k], 0.0005, taus[k] * (0.6 + 0.4 * s), 0.4 * amps[k] * s, 1.0,
         1.0, rng.Range(0, 6.28));
  }
  Tone(out, t0, 200 * p, 0.0005, 0.015, 0.3 * s);
}

void MetalGrate(Buffer& out, Rng& rng, double t0, double s, double p) {
  Tone(out, t0, 310 * p, 0.0005, 0.060, 0.35 * s);
  int pings = rng.Count(6, 8);
  double when = t0;
  for (int k = 0; k < pings; ++k) {
    double a = s * std::pow(0.8, k);
    for (double hz : {1750.0, 2950.0, 4600.0}) {
      Tone(out, when, hz * p * (1 + 0.02 * rng.Noise()), 0.0003, rng.Range(0.012, 0.020), 0.35 * a,
           1.0, 1.0, rng.Range(0, 6.28));
    }
    NoiseBurst(out, rng, when, 0.0002, 0.003, 0.5 * a, Biquad::BandPass(3000 * p, 1.0));
    when += rng.Range(0.016, 0.028);
  }
}

void Mud(Buffer& out, Rng& rng, double t0, double s, double p) {
  // A resonance sweeping down: the squelch. Coefficients are refreshed every 32 samples.
  double attack = 0.008, tau = 0.070;
  size_t begin = Index(t0), end = std::min(out.size(), Index(t0 + Tail(attack, tau)));
  Biquad f = Biquad::BandPass(900 * p + 220, 3.5);
  Envelope envelope(attack, tau);
  for (size_t i = begin; i < end; ++i) {
    double t = (i - begin) / static_cast<double>(kRate);
    if ((i - begin) % 32 == 0) {
      Biquad next = Biquad::BandPass(900 * p * std::exp(-t / 0.06) + 220, 3.5);
      next.z1 = f.z1;
      next.z2 = f.z2;
      f = next;
    }
    out[i] += 1.3 * s * envelope.Next() * f.Run(rng.Noise());
  }
  Tone(out, t0 + 0.05, 330 * p, 0.002, 0.020, 0.3 * s, 0.55, 0.05);
}

void Rubber(Buffer& out, Rng& rng, double t0, double s, double p) {
  Tone(out, t0, 105 * p, 0.001, 0.022, 1.0 * s);
  NoiseBurst(out, rng, t0, 0.001, 0.012, 0.5 * s, Biquad::LowPass(500 * p, 0.7));
  Tone(out, t0 + 0.01, 1450 * p, 0.010, 0.025, 0.12 * s, 1.3, 0.05);
}

void Sand(Buffer& out, Rng& rng, double t0, double s, double p) {
  // Fine grains: the hiss is switched on and off at random every millisecond or so.
  std::vector<double> gate(Index(0.6) / 40 + 2);
  for (double& g : gate) g = rng.Uniform() < 0.55 ? 1.0 : 0.15;
  auto grains = [&](double t) { return gate[std::min(gate.size() - 1, Index(t) / 40)]; };
  NoiseBurst(out, rng, t0, 0.008, 0.050, 0.7 * s, Biquad::BandPass(5000 * p, 0.8), grains);
  NoiseBurst(out, rng, t0, 0.002, 0.020, 0.3 * s, Biquad::LowPass(300 * p, 0.7));
}

void Tile(Buffer& out, Rng& rng, double t0, double s, double p) {
  NoiseBurst(out, rng, t0, 0.0002, 0.0018, 1.0 * s, Biquad::HighPass(3500 * p, 0.7));
  Tone(out, t0, 2350 * p, 0.0003, 0.030, 0.3 * s, 1.0, 1.0, rng.Range(0, 6.28));
  Tone(out, t0, 3720 * p, 0.0003, 0.020, 0.2 * s, 1.0, 1.0, rng.Range(0, 6.28));
  Tone(out, t0, 180 * p, 0.0005, 0.008, 0.3 * s);
}

void Water(Buffer& out, Rng& rng, double t0, double s, double p) {
  NoiseBurst(out, rng, t0, 0.005, 0.060, 0.8 * s, Biquad::LowPass(1100 * p, 0.7));
  NoiseBurst(out, rng, t0, 0.010, 0.040, 0.25 * s, Biquad::BandPass(2500 * p, 1.0));
  int bubbles = rng.Count(5, 8);
  for (int k = 0; k < bubbles; ++k) {
    Tone(out, t0 + rng.Range(0.0, 0.18), rng.Range(260, 520) * p, 0.001, rng.Range(0.010, 0.025),
         rng.Range(0.25, 0.5) * s, 1.7, 0.03);
  }
}

void Wood(Buffer& out, Rng& rng, double t0, double s, double p) {
  Tone(out, t0, 190 * p, 0.0008, 0.045, 0.8 * s);
  Tone(out, t0, 510 * p, 0.0005, 0.030, 0.5 * s);
  Tone(out, t0, 1130 * p, 0.0003, 0.012, 0.3 * s);
  NoiseBurst(out, rng, t0, 0.0002, 0.002, 0.4 * s, Biquad::BandPass(2500 * p, 1.0));
}

using Recipe = void (*)(Buffer&, Rng&, double, double, double);

struct NamedRecipe {
  const char* category;
  Recipe impact;
};

// Category names as the module's sound folders are named.
const NamedRecipe kRecipes[] = {
    {"concrete", Concrete},
    {"dirt", Dirt},
    {"glass", Glass},
    {"grass", Grass},
    {"gravel", Gravel},
    {"metal", Metal},
    {"metal_grate", MetalGrate},
    {"mud", Mud},
    {"rubber", Rubber},
    {"sand", Sand},
    {"tile", Tile},
    {"water", Water},
    {"wood", Wood},
};

// The hard landing: a heavy body thud with a crack, the same on every surface.
void Damage(Buffer& out, Rng& rng, double p) {
  Tone(out, 0, 55 * p, 0.002, 0.090, 1.0);
  NoiseBurst(out, rng, 0, 0.002, 0.060, 0.8, Biquad::LowPass(250 * p, 0.7));
  for (double when : {0.0, 0.012 + rng.Range(0, 0.006), 0.030 + rng.Range(0, 0.01)}) {
    NoiseBurst(out, rng, when, 0.0002, 0.004, 0.45, Biquad::HighPass(2500 * p, 0.7));
  }
}

uint32_t Seed(const std::string& category, int slot, int take) {
  uint32_t h = 2166136261u;  // FNV-1a over the name, then slot and take
  for (char c : category) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  h = (h ^ static_cast<uint32_t>(slot)) * 16777619u;
  h = (h ^ static_cast<uint32_t>(take)) * 16777619u;
  return h;
}

// Cuts the silent tail, fades the end (gently where a ring is cut short) and scales the peak
// to kPeak.
std::vector<float> Finish(const Buffer& sound) {
  double peak = 0;
  for (double x : sound) peak = std::max(peak, std::fabs(x));
  if (peak <= 0) return {};
  size_t end = sound.size();
  while (end > 0 && std::fabs(sound[end - 1]) < peak * 3e-3) --end;
  size_t fade = std::min(end, Index(end == sound.size() ? 0.06 : 0.005));
  std::vector<float> out(end);
  for (size_t i = 0; i < end; ++i) {
    double g = kPeak / peak;
    if (i + fade >= end) g *= static_cast<double>(end - i) / (fade + 1);
    out[i] = static_cast<float>(sound[i] * g);
  }
  return out;
}

}  // namespace

std::vector<float> Synthesize(const std::string& category, int slot, int take) {
  Rng rng(Seed(category, slot, take));
  Buffer sound(Index(kMaxSeconds));
  // Takes differ in pitch and timing, so a bank's files are told apart by ear.
  double takePitch = 1.0 + 0.07 * (take % 3 - 1) + 0.02 * rng.Noise();
  if (slot == kDamageSlot) {
    if (category != "damage") return {};
    Damage(sound, rng, takePitch);
    return Finish(sound);
  }
  if (slot < 0 || slot > kDamageSlot) return {};
  Recipe impact = nullptr;
  for (const NamedRecipe& r : kRecipes) {
    if (category == r.category) impact = r.impact;
  }
  if (impact == nullptr) return {};

  if (slot <= 5) {
    int gait = slot / 2, foot = slot % 2;
    // Walking rolls heel to toe; faster gaits strike harder, brighter and shorter.
    const double toeDelay[] = {0.075, 0.045, 0.028};
    const double heel[] = {0.8, 0.95, 1.0};
    const double toe[] = {0.5, 0.4, 0.3};
    const double bright[] = {1.0, 1.08, 1.15};
    double p = takePitch * bright[gait] * (foot == 1 ? 0.96 : 1.0);
    double jitter = 0.006 * rng.Noise();
    impact(sound, rng, 0.0, heel[gait], p);
    impact(sound, rng, toeDelay[gait] + jitter, toe[gait], p * 1.05);
  } else if (slot == 6) {
    // Take-off: a push from the toes and a scuff as the feet leave.
    impact(sound, rng, 0.0, 0.7, takePitch * 1.05);
    impact(sound, rng, 0.03 + 0.005 * rng.Noise(), 0.45, takePitch * 1.1);
    NoiseBurst(sound, rng, 0.01, 0.030, 0.060, 0.25, Biquad::HighPass(1000, 0.7));
  } else {
    // Landing: both feet, close together, with the body's weight behind them.
    impact(sound, rng, 0.0, 1.0, takePitch * 0.92);
    impact(sound, rng, 0.035 + 0.006 * rng.Noise(), 0.85, takePitch * 0.95);
    Tone(sound, 0.0, 70 * takePitch, 0.002, 0.050, 0.35);
  }
  return Finish(sound);
}

}  // namespace tessaline::soundgen
