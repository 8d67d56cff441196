/*
 * Synthesises sound sample by sample from seeded random numbers, second-order filters and random
 * envelopes. The filter designers return only coefficients; Run takes a whole signal through one,
 * while the ringing sources tick their filters themselves. A drive or excitation signal sets when
 * and how strongly modes, grains and bubbles sound. Apart from seeding, randomness comes from the
 * generator the caller passes in, so adding, dropping or reordering a draw changes everything
 * generated after it.
 */
#include "soundgen/dsp.hpp"

#include <algorithm>
#include <cmath>

namespace tessaline::soundgen {

uint64_t Rng::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, so the result can be 0 but never
// reaches 1.
double Rng::Uniform() {
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

double Rng::LogRange(double lo, double hi) {
  return lo * std::pow(hi / lo, Uniform());
}

// FNV-1a over the category, slot and take with slashes between. Only the low byte of slot and take
// enters, so they are told apart within 0..255.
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

namespace {

// Angular frequency, kept under the Nyquist limit.
double Omega(double hz) {
  // The cap holds the angle at 0.9 pi, where the sine is still positive and the filters keep a
  // usable width.
  return 2 * kPi * std::min(hz, 0.45 * kFs) / kFs;
}

Biquad Normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

// A pole pair of radius r: an impulse rings at hz and falls to 1/e after tauS seconds, peaking
// near 1 whatever the pitch.
Biquad Resonator(double hz, double tauS) {
  double r = std::exp(-1.0 / (tauS * kFs)), w = Omega(hz);
  return {std::sin(w), 0, 0, -2 * r * std::cos(w), r * r};
}

Biquad LowPass(double hz, double q) {
  double w = Omega(hz), c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return Normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad HighPass(double hz, double q) {
  double w = Omega(hz), c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return Normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad BandPass(double hz, double q) {
  double w = Omega(hz), c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return Normalised(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad HighShelf(double hz, double gainDb) {
  // Dividing by 40 gives the square root of the gain, as the shelf applies it twice: 6 dB makes a
  // about 1.41 and the top about 2.
  double a = std::pow(10.0, gainDb / 40.0), w = Omega(hz), c = std::cos(w);
  double root = 2 * std::sqrt(a) * std::sin(w) / 2 * std::sqrt(2.0);
  return Normalised(a * ((a + 1) + (a - 1) * c + root), -2 * a * ((a - 1) + (a + 1) * c),
                    a * ((a + 1) + (a - 1) * c - root), (a + 1) - (a - 1) * c + root,
                    2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - root);
}

// The filter is taken by value, so its running state ends with the call and the caller's copy
// stays as it was.
Signal Run(Biquad f, const Signal& x) {
  Signal y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = f.Tick(x[i]);
  return y;
}

Signal BandNoise(size_t length, double loHz, double hiHz, Rng& rng) {
  Signal x(length);
  for (double& v : x) v = rng.Noise();
  // Two sections each side: steep enough edges to keep a "low" sound out of the top octave.
  for (int i = 0; i < 2; ++i) x = Run(HighPass(loHz), x);
  for (int i = 0; i < 2; ++i) x = Run(LowPass(hiHz), x);
  return x;
}

// Slow noise scaled by its own peak, around 1: a depth of 0.3 stays within 0.7..1.3. Depths above
// 1 are clipped at zero.
Signal Wobble(size_t length, double rateHz, double depth, Rng& rng) {
  Signal x(length);
  for (double& v : x) v = rng.Noise();
  x = Run(LowPass(rateHz), Run(LowPass(rateHz), x));
  double peak = 1e-9;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  for (double& v : x) v = std::max(0.0, 1 + depth * v / peak);
  return x;
}

Signal Slips(size_t length, double ratePerS, double tauS, double spreadDb, Rng& rng) {
  Signal e(length, 0.0);
  double decay = std::exp(-1.0 / (tauS * kFs)), chance = ratePerS / kFs, level = 0;
  // Decibels to natural-log units: a spread of 6 dB gives 0.69, so one deviation doubles or halves
  // a slip.
  double sigma = spreadDb / 20 * std::log(10.0);
  for (size_t i = 0; i < length; ++i) {
    level *= decay;
    if (rng.Uniform() < chance) {
      // Uniform can return 0, whose logarithm is infinite; the floor keeps the Box-Muller draw
      // finite.
      double u = std::max(rng.Uniform(), 1e-12), w = rng.Uniform();
      double gaussian = std::sqrt(-2 * std::log(u)) * std::cos(2 * 3.14159265358979323846 * w);
      level += std::exp(sigma * gaussian);
    }
    e[i] = level;
  }
  double square = 0;
  for (double v : e) square += v * v;
  // Scaling to an RMS of 1 keeps loudness independent of rate and decay; with no slips the signal
  // stays zero.
  double rms = std::sqrt(square / std::max<size_t>(length, 1));
  if (rms > 0)
    for (double& v : e) v /= rms;
  return e;
}

void AddScaled(Signal& into, const Signal& x, double gain) {
  for (size_t i = 0; i < into.size() && i < x.size(); ++i) into[i] += gain * x[i];
}

size_t At(double seconds) {
  return static_cast<size_t>(std::max(0.0, seconds) * kFs);
}

double Pulse(double t, double riseS, double decayS) {
  if (t < 0) return 0;
  return (1 - std::exp(-t / riseS)) * std::exp(-t / decayS);
}

// Rises over the first quarter and falls over the rest: from 0 to 1 it peaks at 0.25 and is back
// to half at 0.625.
double Window(double t, double a, double b) {
  if (t <= a || t >= b) return 0;
  double x = (t - a) / (b - a);
  constexpr double kRise = 0.25;
  if (x < kRise) return 0.5 - 0.5 * std::cos(kPi * x / kRise);
  return 0.5 + 0.5 * std::cos(kPi * (x - kRise) / (1 - kRise));
}

Signal RingModes(const ModeSet& m, const Signal& excitation, double pitch, Rng& rng) {
  Signal y(excitation.size(), 0.0);
  // Equal slices in log frequency, one mode in each: 100 to 1600 Hz with four modes gives one per
  // octave before pitch is applied.
  double slice = std::log(m.highHz / m.lowHz) / m.count;
  for (int i = 0; i < m.count; ++i) {
    double hz = m.lowHz * std::exp(slice * (i + rng.Uniform())) * pitch;
    double tau = m.tauS * std::pow(m.lowHz / hz, m.tauTilt) * rng.Range(0.75, 1.25);
    double gain = m.gain * rng.Range(0.6, 1.0) / std::sqrt(static_cast<double>(m.count));
    Biquad mode = Resonator(hz, tau);
    // The wave takes a little while to reach each part of the floor: the modes do not all
    // start on the same sample, which would stack into one sharp spike.
    size_t delay = At(rng.Range(0, 0.0015));
    for (size_t n = 0; n + delay < excitation.size(); ++n)
      y[n + delay] += gain * mode.Tick(excitation[n]);
  }
  return y;
}

// The drive sets both how often grains start and how loud they are: at 0.25 they come a quarter as
// often, at half the amplitude.
Signal Grains(const GrainSet& g, const Signal& drive, double pitch, Rng& rng) {
  constexpr size_t kVoices = 8;
  std::vector<Biquad> voices(kVoices, Resonator(g.lowHz * pitch, g.tauLowS));
  Signal y(drive.size(), 0.0);
  size_t next = 0;
  for (size_t n = 0; n < drive.size(); ++n) {
    double d = std::max(0.0, drive[n]);
    double input[kVoices] = {};
    if (rng.Uniform() < g.ratePerS * d / kFs) {
      size_t v = next++ % kVoices;
      // Voices are reused in turn, so a ninth grain replaces the first and cuts off what is left
      // of its ring.
      voices[v] =
          Resonator(rng.LogRange(g.lowHz, g.highHz) * pitch, rng.Range(g.tauLowS, g.tauHighS));
      input[v] = g.gain * std::sqrt(d) * std::pow(rng.Uniform(), g.skew) * rng.Sign();
    }
    double sum = 0;
    for (size_t v = 0; v < kVoices; ++v) sum += voices[v].Tick(input[v]);
    y[n] = sum;
  }
  return y;
}

void AddBubble(Signal& out, double t0S, double radiusM, double amp) {
  // Minnaert's relation: a 3 mm radius sounds at 1000 Hz. Its damping d is then about 87 per
  // second, and 6.9 / d ends it after 79 ms, 60 dB down.
  double f0 = 3.0 / radiusM;
  double d = 0.13 / radiusM + 0.0072 * std::pow(radiusM, -1.5);
  double sigma = 0.1 * d;
  size_t start = At(t0S), length = At(6.9 / d);
  double phase = 0;
  for (size_t i = 0; i < length && start + i < out.size(); ++i) {
    double t = static_cast<double>(i) / kFs;
    // The phase is summed step by step because the pitch climbs; multiplying the current frequency
    // by t would overstate the climb.
    phase += 2 * kPi * f0 * (1 + sigma * t) / kFs;
    // A 1 ms rise: a bubble forms, it does not switch on.
    double rise = std::min(1.0, t / 0.001);
    out[start + i] += amp * rise * std::exp(-d * t) * std::sin(phase);
  }
}

// Drive must be at least as long as out. Smaller bubbles are quieter: a quarter of highRadiusM
// gives an eighth of the gain.
void AddBubbles(Signal& out, const Signal& drive, double ratePerS, double lowRadiusM,
                double highRadiusM, double gain, Rng& rng) {
  for (size_t n = 0; n < out.size(); ++n) {
    if (rng.Uniform() < ratePerS * std::max(0.0, drive[n]) / kFs) {
      double r = rng.LogRange(lowRadiusM, highRadiusM);
      AddBubble(out, static_cast<double>(n) / kFs, r,
                gain * std::pow(r / highRadiusM, 1.5) * rng.Range(0.5, 1.0));
    }
  }
}

}  // namespace tessaline::soundgen
