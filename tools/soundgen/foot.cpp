#include "soundgen/foot.hpp"

#include <algorithm>
#include <cmath>

#include "audio/sound_bank.hpp"

namespace tessaline::soundgen {

Plan MakePlan(int slot, double rollOffScale, double heelToBallScale, Rng& rng) {
  Plan p;
  switch (slot) {
    case kWalkLeft:
    case kWalkRight:
      p.motion = Motion::kWalk;
      break;
    case kRunLeft:
    case kRunRight:
      p.motion = Motion::kRun;
      break;
    case kSprintLeft:
    case kSprintRight:
      p.motion = Motion::kSprint;
      break;
    case kJumpSlot:
      p.motion = Motion::kJump;
      break;
    case kLandSlot:
      p.motion = Motion::kLand;
      break;
    default:
      p.motion = Motion::kFall;
      break;
  }
  // Two feet are not mirror images: the right one lands a touch later on the ball and a
  // touch brighter, with each take's own spread on top.
  if (slot == kWalkLeft || slot == kRunLeft || slot == kSprintLeft) p.foot = -1;
  if (slot == kWalkRight || slot == kRunRight || slot == kSprintRight) p.foot = 1;
  double asym = 1 + 0.06 * p.foot;
  switch (p.motion) {
    case Motion::kWalk: {
      double ball = rng.Range(0.065, 0.11) * asym * heelToBallScale;
      p.contacts = {{0, 1.0, rng.Range(0.0030, 0.0040)},
                    {ball, rng.Range(0.55, 0.75), rng.Range(0.0035, 0.0045)}};
      p.scuffStartS = ball;
      p.scuffEndS = ball + rng.Range(0.13, 0.2);
      p.scuffLevel = rng.Range(0.3, 0.42);
      p.stanceEndS = p.scuffEndS + 0.08;
      p.brightness = 0.1;
      p.weight = 1.0;
      break;
    }
    case Motion::kRun: {
      double ball = rng.Range(0.028, 0.048) * asym * heelToBallScale;
      p.contacts = {{0, 1.0, rng.Range(0.0020, 0.0026)},
                    {ball, rng.Range(0.75, 0.9), rng.Range(0.0022, 0.0028)}};
      p.scuffStartS = ball;
      p.scuffEndS = ball + rng.Range(0.08, 0.12);
      p.scuffLevel = rng.Range(0.28, 0.36);
      p.stanceEndS = p.scuffEndS + 0.04;
      p.brightness = 0.5;
      p.weight = 1.0;
      break;
    }
    case Motion::kSprint: {
      // A sprint lands on the forefoot; the heel touches lightly, if at all.
      double heel = rng.Range(0.012, 0.024) * asym * heelToBallScale;
      p.contacts = {{0, 1.0, rng.Range(0.0013, 0.0017)},
                    {heel, rng.Range(0.3, 0.45), rng.Range(0.0018, 0.0024)}};
      p.scuffStartS = heel;
      p.scuffEndS = heel + rng.Range(0.03, 0.05);
      p.scuffLevel = rng.Range(0.2, 0.28);
      p.stanceEndS = p.scuffEndS + 0.02;
      p.brightness = 0.9;
      p.weight = 1.05;
      break;
    }
    case Motion::kJump: {
      // Push-off: the shoe scuffs as the weight goes onto the toes, then the toes leave
      // with a lighter knock.
      p.scuffStartS = 0;
      p.scuffEndS = rng.Range(0.07, 0.1);
      p.scuffLevel = rng.Range(0.55, 0.7);
      p.contacts = {{rng.Range(0.012, 0.03), rng.Range(0.45, 0.55), rng.Range(0.004, 0.005)}};
      p.stanceEndS = p.scuffEndS + 0.02;
      p.brightness = 0.5;
      p.weight = 0.7;
      break;
    }
    case Motion::kLand: {
      double second = rng.Range(0.012, 0.04);
      p.contacts = {{0, 1.3, rng.Range(0.0055, 0.007)},
                    {second, rng.Range(1.0, 1.2), rng.Range(0.0055, 0.007)}};
      p.scuffStartS = second + 0.02;
      p.scuffEndS = second + rng.Range(0.18, 0.26);
      p.scuffLevel = rng.Range(0.25, 0.35);
      p.stanceEndS = p.scuffEndS + 0.1;
      p.brightness = 0.3;
      p.weight = 1.4;
      break;
    }
    case Motion::kFall: {
      double limb = rng.Range(0.05, 0.12);
      p.contacts = {{0, 2.0, rng.Range(0.010, 0.013)}, {limb, rng.Range(0.6, 0.8), 0.008}};
      p.scuffStartS = limb;
      p.scuffEndS = limb + rng.Range(0.2, 0.3);
      p.scuffLevel = 0.3;
      p.stanceEndS = p.scuffEndS;
      p.brightness = 0.2;
      p.weight = 2.0;
      break;
    }
  }
  p.scuffEndS = p.scuffStartS + (p.scuffEndS - p.scuffStartS) * rollOffScale;
  p.stanceEndS = p.scuffEndS + (p.stanceEndS - p.scuffEndS) * rollOffScale;
  p.brightness = std::clamp(p.brightness + 0.04 * p.foot + rng.Range(-0.05, 0.05), 0.0, 1.0);
  p.lengthS = p.stanceEndS + 0.2;
  if (p.motion == Motion::kFall) p.lengthS = 1.1;
  p.force.assign(At(p.lengthS), 0.0);
  double decay = p.motion == Motion::kWalk     ? 0.12
                 : p.motion == Motion::kSprint ? 0.05
                 : p.motion == Motion::kFall   ? 0.2
                                               : 0.08;
  for (size_t i = 0; i < p.force.size(); ++i) {
    double t = static_cast<double>(i) / kFs, f = 0;
    for (const Contact& c : p.contacts) f += c.weight * Pulse(t - c.timeS, 3 * c.durationS, decay);
    // The weight stays on the foot until it lifts, and moves as it rolls.
    f += 0.35 * Window(t, 0, p.stanceEndS) + p.scuffLevel * Window(t, p.scuffStartS, p.scuffEndS);
    p.force[i] = f;
  }
  return p;
}

// The shoe meeting the ground: one half-sine force pulse of unit area per contact, so slow
// contacts excite little above 1/duration, plus a short noise tail, which turns the modes it
// drives into noisy resonances rather than steady tones.
Signal Excitation(const Plan& p, double durationScale, double noise, double noiseTauS, Rng& rng) {
  Signal x(p.force.size(), 0.0), tail(p.force.size(), 0.0);
  for (const Contact& c : p.contacts) {
    double duration = c.durationS * durationScale;
    size_t n = std::max<size_t>(2, At(duration)), start = At(c.timeS);
    double area = 0;
    for (size_t i = 0; i < n; ++i) area += std::sin(kPi * (static_cast<double>(i) + 0.5) / n);
    for (size_t i = 0; i < n && start + i < x.size(); ++i)
      x[start + i] += c.weight * std::sin(kPi * (static_cast<double>(i) + 0.5) / n) / area;
    double perSample = noise * c.weight / std::sqrt(noiseTauS * kFs);
    for (size_t i = 0; i < At(5 * noiseTauS) && start + i < x.size(); ++i)
      tail[start + i] +=
          perSample * rng.Noise() * std::exp(-static_cast<double>(i) / (noiseTauS * kFs));
  }
  // The noise is as soft as the shoe: no more top than the pulse itself has.
  double contact = p.contacts.front().durationS * durationScale;
  tail = Run(LowPass(0.8 / contact), Run(LowPass(0.8 / contact), tail));
  AddScaled(x, tail, 1.0);
  return x;
}

}  // namespace tessaline::soundgen
