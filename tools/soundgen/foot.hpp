// The foot: when its parts meet the ground, how hard, how long each contact takes, and the
// ground reaction force over the step, for each gait and for jumps and landings.
#pragma once

#include <vector>

#include "soundgen/dsp.hpp"

namespace tessaline::soundgen {

enum class Motion { kWalk, kRun, kSprint, kJump, kLand, kFall };

struct Contact {
  double timeS;      // from the start
  double weight;     // share of the body's weight behind it
  double durationS;  // the shoe takes to stop: short is hard and bright
};

// A walking heel's contact, the reference the floors' own contact times are given for.
constexpr double kWalkHeelS = 0.0035;

struct Plan {
  Motion motion = Motion::kWalk;
  double foot = 0;  // -1 left, +1 right, 0 both or neither
  std::vector<Contact> contacts;
  double scuffStartS = 0, scuffEndS = 0, scuffLevel = 0;  // roll-off or push-off
  double stanceEndS = 0;                                  // the foot leaves the ground
  double brightness = 0;                                  // 0 soft and slow .. 1 hard and fast
  double weight = 1;                                      // how heavily the body comes down
  double lengthS = 0;                                     // synthesised
  Signal force;                                           // ground reaction force, about 0..1.5
};

// The plan of a slot (a BankSlot, or kDamageSlot for a fall). rollOffScale stretches the
// roll-off (or push-off) scuff and the stance after it: how long the sole keeps rubbing.
// heelToBallScale stretches the time from the first contact of a step to the second: a foot
// that comes down flat (on a slick floor, in a hard sole) lands both as one double click.
Plan MakePlan(int slot, double rollOffScale, double heelToBallScale, Rng& rng);

// The shoe meeting the ground: one half-sine force pulse of unit area per contact, lasting
// the contact's duration times durationScale (slow contacts excite little above
// 1/duration), plus a noise tail dying over noiseTauS, which turns the modes it drives into
// noisy resonances rather than steady tones.
Signal Excitation(const Plan& p, double durationScale, double noise, double noiseTauS, Rng& rng);

}  // namespace tessaline::soundgen
