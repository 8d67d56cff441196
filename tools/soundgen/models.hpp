// The physical models a material is one of, each driven by the foot's Plan: solid floors
// (an impact on damped noisy modes), aggregates (grains following the force), water
// (splash and bubbles), mud (squelch and suction) and the body's hard landing.
#pragma once

#include <optional>

#include "soundgen/dsp.hpp"
#include "soundgen/foot.hpp"

namespace tessaline::soundgen {

struct Shoe {
  double contactS;    // how long a walking heel takes to stop on the floor
  double noise;       // noise in the excitation, relative to the pulse
  double noiseTauS;   // and how soon it dies
  double click;       // the contact's own sound
  double clickTopHz;  // and its top
  // A hard sole on a hard floor: the heel's edge and the floor are both too stiff to give,
  // so the first millisecond or two is a broadband click up to 10 kHz, the toe's a smaller
  // one. Its level is to the peak of the floor's own response; 0 for a soft sole.
  double hardClick = 0;
  double hardClickS = 0.0015;  // 1-3 ms
};

struct NoiseBand {
  double gain, lowHz, highHz;
};

// Loose parts striking again a few to tens of milliseconds after each impact.
struct Rattle {
  int hitsPerContact;
  ModeSet modes;
};

// A rubber sole sliding on a smooth floor (vinyl, linoleum, a gym's boards) does not rub
// evenly: it sticks, loads, and lets go again a thousand or more times a second. The train of
// slips is a squeak, a pitched partial in 1-3 kHz with its overtones, that glides down as the
// slide slows and wavers from one slip to the next.
struct Squeak {
  double hz;        // the slips' rate as the slide starts, Hz
  double endRatio;  // the rate at its end to the start: a slowing slide squeaks lower
  double jitter;    // each slip's period off the rate, as a share of it
  double qHz;       // the sole's edge ringing under the slips: bandwidth of the partial, Hz
  double onsetS;    // how long after the scuff starts the sole breaks loose, s
  double lengthS;   // how long it squeaks, s
  double gain;      // to the peak of the floor's own response
};

struct Floor {
  ModeSet modes;  // the floor's own modes
  ModeSet thump;  // the body's weight meeting it, low
  Shoe shoe;
  NoiseBand grit;                                    // scuffing under the sole as the foot rolls
  std::optional<GrainSet> looseGrit = std::nullopt;  // grit under the sole
  std::optional<Rattle> rattle = std::nullopt;
  std::optional<Squeak> squeak = std::nullopt;
};

struct Aggregate {
  GrainSet grains;
  std::optional<GrainSet> fine = std::nullopt;  // a second, finer population
  double drivePower;                            // grain rate follows force^drivePower
  NoiseBand bed;                                // what is too fine to hear as grains
  double bedWobble;                             // 0..1
  ModeSet thump;                                // the ground giving under the foot
  double contactS;
};

// A glass floor: a hard, stiff plate. The sole's click, then the pane's own bending modes,
// bright and lightly damped (a high Q: they ring on for 50-200 ms, where a tile's die in a
// few milliseconds in its mortar), over a small low thump of the pane's frame.
struct PaneMode {
  double hz, tauS, gain;
};
struct Pane {
  PaneMode modes[5];
  ModeSet thump;
  Shoe shoe;
  NoiseBand grit;
};

struct Water {};
struct Mud {};

// How a material's model is voiced: the physical knobs a search over the measure against
// recordings turns, on top of the model's own parameters.
struct Voicing {
  double contactScale = 1;     // the shoe's contact times: longer is softer and duller
  double dampingScale = 1;     // every decay time of modes, grains and bubbles
  double pitchScale = 1;       // every resonance and noise band: smaller or stiffer parts
  double grainRateScale = 1;   // grain events per second
  double modeCountScale = 1;   // modal density: how many modes share each band
  double bodyGainScale = 1;    // the low thump of the body's weight against the rest
  double gritGainScale = 1;    // the scuff under the sole, the bed of fine grains
  double frictionDb = -90;     // the sole's broadband friction hiss under the force, dB to the peak
  double rollOffScale = 1;     // how long the sole keeps rubbing after the ball lands
  double heelToBallScale = 1;  // how soon the ball follows the heel: small is a flat-footed step
  double tiltDb = 0;           // spectral tilt: a high shelf at 1 kHz
  double lowCutHz = 0;         // none of the body below it (0: all of it)
  double gaitTiltDb = 14;      // how much brighter a dash is than a stroll (shelf at 250 Hz)
  double gaitBodyDrop = 1.2;   // how much of a floor's body a hard, fast foot loses: 0 none
  double clickScale = 1;       // the hard sole's click
  // How many micro-slips a second the sole's rubbing and a loose ground's fine bed break
  // into (stick-slip of grains and stems under the sole): 0 is an even rub, as on a polished
  // floor; a few hundred is the dense crackle recorded on grass and gravel.
  double slipRatePerS = 0;
};

// The micro-slips' envelope for v (1 throughout when it has none): a ground's rubbing, fine.
Signal SlipEnvelope(size_t length, const Voicing& v, Rng& rng);

Signal SolidStep(const Floor& floor, const Plan& p, const Voicing& v, Rng& rng);
Signal PaneStep(const Pane& pane, const Plan& p, const Voicing& v, Rng& rng);
Signal AggregateStep(const Aggregate& ground, const Plan& p, const Voicing& v, Rng& rng);
Signal WaterStep(const Plan& p, const Voicing& v, Rng& rng);
Signal MudStep(const Plan& p, const Voicing& v, Rng& rng);
Signal FallSound(const Plan& p, const Voicing& v, Rng& rng);

}  // namespace tessaline::soundgen
