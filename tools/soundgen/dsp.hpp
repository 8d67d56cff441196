// The generator's signal primitives: its own random numbers (the same on every platform and
// thread), a biquad, band-limited noise, damped modes, grain clouds and bubbles. Signals are
// doubles at kRate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "soundgen/pack.hpp"

namespace tessaline::soundgen {

constexpr double kFs = kRate;
constexpr double kPi = 3.14159265358979323846;
using Signal = std::vector<double>;

// splitmix64: small, fast, and the same sequence everywhere, unlike libc's rand().
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  double Uniform();  // 0..1
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  double LogRange(double lo, double hi);
  double Noise() { return 2.0 * Uniform() - 1.0; }
  double Sign() { return Uniform() < 0.5 ? -1.0 : 1.0; }
  int Int(int lo, int hi) { return lo + static_cast<int>(Uniform() * (hi - lo + 1)); }

 private:
  uint64_t state_;
};

// A seed from a file's identity, so each take is the same whichever thread makes it.
uint64_t Seed(const std::string& category, int slot, int take);

// Direct form I second-order section, a0 normalised to 1.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double Tick(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

// Two poles at hz whose ring decays by 1/e in tauS; a unit impulse rings at amplitude 1.
Biquad Resonator(double hz, double tauS);
// Audio EQ cookbook sections.
Biquad LowPass(double hz, double q = 0.7071);
Biquad HighPass(double hz, double q = 0.7071);
Biquad BandPass(double hz, double q);
Biquad HighShelf(double hz, double gainDb);

Signal Run(Biquad f, const Signal& x);
// White noise limited to loHz..hiHz by two sections on each side.
Signal BandNoise(size_t length, double loHz, double hiHz, Rng& rng);
// Slow random wobble around 1 (depth 0..1), for textures that are never quite level.
Signal Wobble(size_t length, double rateHz, double depth, Rng& rng);
// Rubbing that breaks into micro-slips (stick-slip on a rough, loose ground): an envelope of
// bursts fired at random at ratePerS, each decaying over tauS, their sizes log-normal with a
// spread of spreadDb; scaled to a mean square of 1, so that it shapes a noise's fine texture
// and not its level.
Signal Slips(size_t length, double ratePerS, double tauS, double spreadDb, Rng& rng);
void AddScaled(Signal& into, const Signal& x, double gain);
size_t At(double seconds);

// A pulse rising over riseS and decaying over decayS, 0 before t = 0.
double Pulse(double t, double riseS, double decayS);
// Raised-cosine window from a to b seconds with a quick rise and a slower fall.
double Window(double t, double a, double b);

// Damped modes spread log-uniformly over lowHz..highHz, one in each equal slice at a random
// place (another spot of the floor each take): dense and inharmonic.
struct ModeSet {
  int count = 0;
  double lowHz = 0, highHz = 0;
  double tauS = 0;     // decay to 1/e at lowHz
  double tauTilt = 0;  // tau(f) = tauS * (lowHz / f)^tauTilt: high modes die sooner
  double gain = 0;
};
Signal RingModes(const ModeSet& m, const Signal& excitation, double pitch, Rng& rng);

// Grain events (PhISEM): fired at random with a rate that follows drive, each a tiny impulse
// into one of a few resonators retuned at random for it.
struct GrainSet {
  double ratePerS = 0;  // events per second at drive 1
  double lowHz = 0, highHz = 0;
  double tauLowS = 0, tauHighS = 0;
  double gain = 0;
  double skew = 1;  // above 1: many small grains, few big ones
};
Signal Grains(const GrainSet& g, const Signal& drive, double pitch, Rng& rng);

// A bubble of radius radiusM at t0S (Minnaert and van den Doel): rings at 3/r Hz, decays at
// 0.13/r + 0.0072 r^-1.5 per second, its pitch rising as it nears the surface.
void AddBubble(Signal& out, double t0S, double radiusM, double amp);
// Bubbles fired at ratePerS times drive, radii log-uniform, amplitude growing as r^1.5.
void AddBubbles(Signal& out, const Signal& drive, double ratePerS, double lowRadiusM,
                double highRadiusM, double gain, Rng& rng);

}  // namespace tessaline::soundgen
