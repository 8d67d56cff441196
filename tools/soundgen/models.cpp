#include "soundgen/models.hpp"

#include <algorithm>
#include <cmath>

namespace tessaline::soundgen {

namespace {

// A filter retuned while it runs keeps what it holds.
Biquad WithState(Biquad tuned, const Biquad& running) {
  tuned.x1 = running.x1, tuned.x2 = running.x2, tuned.y1 = running.y1, tuned.y2 = running.y2;
  return tuned;
}

ModeSet Voiced(ModeSet m, const Voicing& v) {
  m.count = std::max(1, static_cast<int>(std::lround(m.count * v.modeCountScale)));
  m.lowHz *= v.pitchScale;
  m.highHz *= v.pitchScale;
  m.tauS *= v.dampingScale;
  return m;
}

GrainSet Voiced(GrainSet g, const Voicing& v) {
  g.ratePerS *= v.grainRateScale;
  g.lowHz *= v.pitchScale;
  g.highHz *= v.pitchScale;
  g.tauLowS *= v.dampingScale;
  g.tauHighS *= v.dampingScale;
  return g;
}

NoiseBand Voiced(NoiseBand b, const Voicing& v) {
  b.lowHz *= v.pitchScale;
  b.highHz *= v.pitchScale;
  return b;
}

Floor Voiced(Floor f, const Voicing& v) {
  f.modes = Voiced(f.modes, v);
  f.thump = Voiced(f.thump, v);
  f.thump.gain *= v.bodyGainScale;
  f.shoe.contactS *= v.contactScale;
  f.shoe.clickTopHz /= v.contactScale;
  f.grit = Voiced(f.grit, v);
  f.grit.gain *= v.gritGainScale;
  if (f.looseGrit) {
    f.looseGrit = Voiced(*f.looseGrit, v);
    f.looseGrit->gain *= v.gritGainScale;
  }
  if (f.rattle) f.rattle->modes = Voiced(f.rattle->modes, v);
  return f;
}

Aggregate Voiced(Aggregate a, const Voicing& v) {
  a.grains = Voiced(a.grains, v);
  if (a.fine) a.fine = Voiced(*a.fine, v);
  a.bed = Voiced(a.bed, v);
  a.bed.gain *= v.gritGainScale;
  a.thump = Voiced(a.thump, v);
  a.thump.gain *= v.bodyGainScale;
  a.contactS *= v.contactScale;
  return a;
}

// The hard sole's click at each contact, at click times the peak of what the floor gives:
// a burst of broadband noise over a millisecond or two, the toe's as much smaller as it
// lands lighter.
void AddHardClicks(Signal& out, const Shoe& shoe, const Plan& p, const Voicing& v, Rng& rng) {
  if (shoe.hardClick <= 0) return;
  double peak = 1e-12;
  for (double s : out) peak = std::max(peak, std::fabs(s));
  Signal noise = BandNoise(out.size(), 1200, 14000, rng);
  double tau = shoe.hardClickS * v.contactScale / 3;
  for (const Contact& c : p.contacts) {
    double gain = shoe.hardClick * v.clickScale * peak * c.weight * (0.6 + 0.6 * p.brightness) *
                  rng.Range(0.7, 1.1);
    for (size_t i = At(c.timeS); i < std::min(out.size(), At(c.timeS + 8 * tau)); ++i)
      out[i] += gain * Pulse(static_cast<double>(i) / kFs - c.timeS, 0.00008, tau) * noise[i];
  }
}

// The sole's squeak as it slides: a relaxation oscillation (a slow load, a sudden slip) at a
// rate gliding from hz to hz * endRatio with a jittered period, rung through the sole's edge
// at the rate, under a window that opens as the sole breaks loose. Its level follows the
// scuff and the take, since a sole does not squeak the same at every step.
void AddSqueak(Signal& out, const Squeak& sq, const Plan& p, Rng& rng) {
  double peak = 1e-12;
  for (double s : out) peak = std::max(peak, std::fabs(s));
  double start = p.scuffStartS + sq.onsetS * rng.Range(0.6, 1.4);
  double length = sq.lengthS * rng.Range(0.6, 1.3) * (1.1 - 0.4 * p.brightness);
  double hz = sq.hz * rng.Range(0.85, 1.15) * (0.9 + 0.3 * p.brightness);
  double gain = sq.gain * peak * p.scuffLevel * rng.Range(0.5, 1.0);
  Signal saw(out.size(), 0.0);
  double phase = 0, period = 1 + sq.jitter * rng.Noise();
  for (size_t i = At(start); i < std::min(out.size(), At(start + length)); ++i) {
    double u = (static_cast<double>(i) / kFs - start) / length;
    double rate = hz * std::pow(sq.endRatio, u);
    phase += rate / kFs / period;
    if (phase >= 1) phase -= 1, period = 1 + sq.jitter * rng.Noise();
    // Rises quickly as the sole grips, fades as it lets go.
    double env = std::min(1.0, u * 8) * (1 - u) * (1 - u);
    saw[i] = env * (2 * phase - 1);
  }
  Biquad edge = BandPass(hz * std::sqrt(sq.endRatio), hz / sq.qHz);
  AddScaled(out, Run(edge, saw), gain);
}

}  // namespace

// Solid floors: an impact on damped noisy modes of the floor, the shoe's thump, the
// contact's own click, and grit under the sole as the foot rolls.
Signal SolidStep(const Floor& floor, const Plan& p, const Voicing& v, Rng& rng) {
  Floor fl = Voiced(floor, v);
  double pitch = 1 + 0.03 * p.foot + rng.Range(-0.04, 0.04);
  Signal x = Excitation(p, fl.shoe.contactS / kWalkHeelS, fl.shoe.noise, fl.shoe.noiseTauS, rng);
  Signal out = RingModes(fl.modes, x, pitch, rng);
  // A faster gait strikes harder and brighter; a heavier one lower.
  ModeSet thump = fl.thump;
  thump.gain *= std::sqrt(p.weight) * (1.5 - v.gaitBodyDrop * p.brightness);
  AddScaled(out, RingModes(thump, x, pitch / std::sqrt(p.weight), rng), 1.0);

  Biquad click = LowPass(fl.shoe.clickTopHz * (0.6 + 1.0 * p.brightness));
  double contactSamples = fl.shoe.contactS * kFs;
  AddScaled(out, Run(click, Run(click, x)),
            fl.shoe.click * contactSamples * (0.6 + 0.8 * p.brightness));

  Signal grit =
      BandNoise(out.size(), fl.grit.lowHz, fl.grit.highHz * (0.8 + 0.4 * p.brightness), rng);
  Signal rough = Wobble(out.size(), 40, 0.8, rng);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / kFs;
    double scuff = p.scuffLevel * Window(t, p.scuffStartS, p.scuffEndS);
    out[i] += fl.grit.gain * (0.5 + 0.8 * p.brightness) * scuff * rough[i] * grit[i];
  }
  if (fl.looseGrit) {
    Signal drive(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      double t = static_cast<double>(i) / kFs;
      drive[i] =
          p.scuffLevel * Window(t, p.scuffStartS, p.scuffEndS) * 2 + 0.5 * Pulse(t, 0.002, 0.03);
    }
    AddScaled(out, Grains(*fl.looseGrit, drive, pitch, rng), 1.0);
  }
  if (fl.rattle) {
    Signal hits(out.size(), 0.0);
    for (const Contact& c : p.contacts) {
      double t = c.timeS, amp = c.weight * rng.Range(0.5, 0.8);
      int count = fl.rattle->hitsPerContact + rng.Int(-1, 2);
      for (int k = 0; k < count; ++k) {
        t += rng.Range(0.006, 0.03);
        size_t at = At(t);
        if (at + 30 >= hits.size()) break;
        for (size_t i = 0; i < 20; ++i) hits[at + i] += amp * std::sin(kPi * (i + 0.5) / 20) / 12.7;
        amp *= rng.Range(0.45, 0.75);
      }
    }
    AddScaled(out, RingModes(fl.rattle->modes, hits, pitch, rng), 1.0);
  }
  if (fl.squeak) AddSqueak(out, *fl.squeak, p, rng);
  AddHardClicks(out, fl.shoe, p, v, rng);
  return out;
}

// Glass: the pane's modes, each at its figure moved a little by where the heel meets the
// pane, struck by the sole's contact and ringing as glass does; the frame's low thump; a
// faint grit of the sole's scuff; the click on top.
Signal PaneStep(const Pane& pane, const Plan& p, const Voicing& v, Rng& rng) {
  double pitch = (1 + 0.02 * p.foot + rng.Range(-0.03, 0.03)) * v.pitchScale;
  Signal x = Excitation(p, pane.shoe.contactS * v.contactScale / kWalkHeelS, pane.shoe.noise,
                        pane.shoe.noiseTauS, rng);
  Signal out(x.size(), 0.0);
  // A harder, faster foot comes down on more of the pane at once, damping it sooner, and
  // sets its higher modes off more.
  double damping = 1.2 - 0.5 * p.brightness;
  for (const PaneMode& m : pane.modes) {
    Biquad mode =
        Resonator(m.hz * pitch * rng.Range(0.98, 1.02), m.tauS * v.dampingScale * damping);
    double gain = m.gain * rng.Range(0.6, 1.0) * std::pow(m.hz / 2000, 0.5 * p.brightness);
    for (size_t i = 0; i < x.size(); ++i) out[i] += gain * mode.Tick(x[i]);
  }
  ModeSet thump = Voiced(pane.thump, v);
  thump.gain *= v.bodyGainScale * std::sqrt(p.weight) * (1.5 - v.gaitBodyDrop * p.brightness);
  AddScaled(out, RingModes(thump, x, 1 / std::sqrt(p.weight), rng), 1.0);
  Signal grit =
      BandNoise(out.size(), pane.grit.lowHz * v.pitchScale, pane.grit.highHz * v.pitchScale, rng);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / kFs;
    out[i] += pane.grit.gain * v.gritGainScale * p.scuffLevel *
              Window(t, p.scuffStartS, p.scuffEndS) * grit[i];
  }
  AddHardClicks(out, pane.shoe, p, v, rng);
  return out;
}

Signal SlipEnvelope(size_t length, const Voicing& v, Rng& rng) {
  // A slip is over in about a millisecond; their sizes spread over a range as wide as a
  // grain's (a stem bending against one snapping).
  if (v.slipRatePerS <= 0) return Signal(length, 1.0);
  return Slips(length, v.slipRatePerS, 0.0012, 8, rng);
}

Signal AggregateStep(const Aggregate& ground, const Plan& p, const Voicing& v, Rng& rng) {
  Aggregate ag = Voiced(ground, v);
  double pitch = 1 + 0.03 * p.foot + rng.Range(-0.04, 0.04);
  Signal drive(p.force.size());
  for (size_t i = 0; i < drive.size(); ++i)
    drive[i] = std::pow(std::max(0.0, p.force[i]), ag.drivePower);
  // A faster foot crushes harder: more, smaller and brighter grains.
  double crush = 0.8 + 0.5 * p.brightness;
  GrainSet grains = ag.grains;
  grains.ratePerS *= crush;
  grains.gain *= crush;
  Signal out = Grains(grains, drive, pitch * crush, rng);
  if (ag.fine) {
    GrainSet fine = *ag.fine;
    fine.gain *= 0.5 + 1.2 * p.brightness;
    AddScaled(out, Grains(fine, drive, pitch * crush, rng), 1.0);
  }
  Signal bed = BandNoise(out.size(), ag.bed.lowHz, ag.bed.highHz * (0.8 + 0.4 * p.brightness), rng);
  Signal wobble = Wobble(out.size(), 25, ag.bedWobble, rng);
  Signal slips = SlipEnvelope(out.size(), v, rng);
  double bedGain = ag.bed.gain * (0.6 + 0.9 * p.brightness);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] += bedGain * drive[i] * wobble[i] * slips[i] * bed[i];
  Signal x = Excitation(p, ag.contactS / kWalkHeelS, 0.3, 0.01, rng);
  ModeSet thump = ag.thump;
  thump.gain *= p.weight * (1.3 - 0.8 * p.brightness);
  AddScaled(out, RingModes(thump, x, pitch / std::sqrt(p.weight), rng), 1.0);
  return out;
}

namespace {

// A jump out of shallow water. The legs driving down and out shove the water aside: a low,
// broad surge of the displaced body that lasts until it settles, most of a second. What the
// legs lift streams off and falls back, a spray that thickens as it comes down, until the
// main lump lands: it opens a cavity that closes on itself, and the air it traps rings as a
// few large bubbles (millimetres across: a few hundred hertz to 2 kHz), the loudest moment.
// The spray is spent soon after; the last drops and the surge linger. Of the voicing,
// rollOffScale is how long the lifted water stays up, dampingScale how soon the spray and
// the cavity's plunge die, modeCountScale how many bubbles the cavity traps.
Signal WaterJump(const Plan& p, const Voicing& v, Rng& rng) {
  size_t length = p.force.size();
  double lengthS = static_cast<double>(length) / kFs;
  double landS = rng.Range(0.22, 0.34) * v.rollOffScale, growS = rng.Range(0.055, 0.07);
  double sprayTauS = rng.Range(0.05, 0.07) * v.dampingScale;
  double settledS = std::min(lengthS - 0.01, rng.Range(0.72, 0.77)), settlingS = 0.2;
  Signal surge(length), spray(length), drops(length), plunge(length);
  for (size_t i = 0; i < length; ++i) {
    double t = static_cast<double>(i) / kFs, u = t - landS;
    double settling = std::clamp((t - settledS + settlingS) / settlingS, 0.0, 1.0);
    surge[i] = std::min(1.0, t / 0.05) * (0.5 + 0.5 * std::cos(kPi * settling));
    spray[i] = u < 0 ? std::exp(u / growS) : std::exp(-u / sprayTauS);
    drops[i] = u < 0 ? std::exp(u / growS) : std::exp(-u / (1.5 * sprayTauS));
    plunge[i] = Pulse(u, 0.003, 0.06 * v.dampingScale);
  }
  Signal low = BandNoise(length, 40 * v.pitchScale, 300 * v.pitchScale, rng);
  Signal sheet = BandNoise(length, 900 * v.pitchScale, 16000, rng);
  Signal thud = BandNoise(length, 300 * v.pitchScale, 1600 * v.pitchScale, rng);
  Signal heave = Wobble(length, 6, 0.8, rng), fizz = Wobble(length, 40, 0.6, rng);
  Signal out(length, 0.0);
  for (size_t i = 0; i < length; ++i)
    out[i] = v.bodyGainScale * surge[i] * heave[i] * low[i] +
             v.gritGainScale * spray[i] * fizz[i] * sheet[i] + plunge[i] * thud[i];
  // Falling drops: small bubbles, each a short chirp in the top octaves.
  AddBubbles(out, drops, 260 * v.grainRateScale, 0.0006 / v.pitchScale, 0.002 / v.pitchScale, 0.15,
             rng);
  // The cavity's bubbles, the largest first, pinched off within a tenth of a second, each
  // smaller one quieter.
  constexpr double kLargestM = 0.006, kSmallestShare = 0.25;
  int bubbles = static_cast<int>(std::lround(rng.Range(4, 7) * v.modeCountScale));
  for (int b = 0; b < bubbles; ++b) {
    double x = static_cast<double>(b) / bubbles;
    double r = kLargestM * std::pow(kSmallestShare, x) * rng.Range(0.85, 1.15) / v.pitchScale;
    AddBubble(out, landS + 0.12 * x + rng.Range(0.0, 0.01), r, 0.6 * std::sqrt(r / kLargestM));
  }
  return out;
}

}  // namespace

Signal WaterStep(const Plan& p, const Voicing& v, Rng& rng) {
  if (p.motion == Motion::kJump) return WaterJump(p, v, rng);
  size_t length = p.force.size();
  Signal out(length, 0.0);
  // Splash: each contact throws water, a noise burst that dies over about a tenth of a second,
  // and the slosh of the displaced water, lower and slower.
  Signal splash(length, 0.0), slosh(length, 0.0), bubbleDrive(length, 0.0);
  for (const Contact& c : p.contacts) {
    double tau = rng.Range(0.06, 0.11) * (p.motion == Motion::kLand ? 1.4 : 1.0) * v.dampingScale;
    for (size_t i = At(c.timeS); i < length; ++i) {
      double t = static_cast<double>(i) / kFs - c.timeS;
      splash[i] += c.weight * Pulse(t, 0.004, tau);
      slosh[i] += c.weight * Pulse(t, 0.03, 0.16);
      bubbleDrive[i] += c.weight * Pulse(t - 0.01, 0.02, 0.12);
    }
  }
  for (size_t i = 0; i < length; ++i) {
    double t = static_cast<double>(i) / kFs;
    double lift = Window(t, p.scuffStartS, p.stanceEndS + 0.05);
    slosh[i] += 0.5 * lift;
    bubbleDrive[i] += 0.6 * lift;
  }
  Signal hiss = BandNoise(length, (500 + 500 * p.brightness) * v.pitchScale,
                          (3000 + 5000 * p.brightness) * v.pitchScale, rng);
  Signal low = BandNoise(length, 150 * v.pitchScale, 900 * v.pitchScale, rng);
  Signal wobble = Wobble(length, 18, 0.9, rng);
  // The spray is the water's fine part, the slosh its body.
  for (size_t i = 0; i < length; ++i)
    out[i] += v.gritGainScale * (0.3 + 0.5 * p.brightness) * splash[i] * hiss[i] +
              v.bodyGainScale * 0.55 * slosh[i] * wobble[i] * low[i];
  AddBubbles(out, bubbleDrive, 220 * v.grainRateScale, 0.0008 / v.pitchScale, 0.0065 / v.pitchScale,
             0.5, rng);
  // The slap of the sole on the surface.
  Signal slap = BandNoise(length, 1200 * v.pitchScale, 6000 * v.pitchScale, rng);
  for (const Contact& c : p.contacts)
    for (size_t i = At(c.timeS); i < std::min(length, At(c.timeS + 0.02)); ++i)
      out[i] +=
          0.6 * c.weight * Pulse(static_cast<double>(i) / kFs - c.timeS, 0.0005, 0.004) * slap[i];
  return out;
}

// The rim's fizz: bubbles a second at a full, steady sinking; the sinking rate that counts
// as full (per second, in the force's units, times this); the bubbles' level.
constexpr double kRimFizzPerS = 600, kRimFizzS = 0.02, kRimFizzGain = 0.1;

Signal MudStep(const Plan& p, const Voicing& v, Rng& rng) {
  size_t length = p.force.size();
  double pitch = (1 + 0.03 * p.foot + rng.Range(-0.05, 0.05)) * v.pitchScale;
  Signal out(length, 0.0);
  // Squelch: the wet soil pressed out under the sole, a low noise through a resonance that
  // opens as the pressure builds; broad, since it flows out through many channels at once.
  Signal noise = BandNoise(length, 80, 900 * (0.7 + 0.8 * p.brightness), rng);
  Biquad squelch;
  double squelchLength = p.stanceEndS * 0.8;
  for (size_t i = 0; i < length; ++i) {
    double t = static_cast<double>(i) / kFs;
    if (i % 32 == 0) {
      double x = std::min(1.0, t / std::max(0.05, squelchLength));
      squelch =
          WithState(BandPass((260 + 740 * x) * pitch * (0.8 + 0.5 * p.brightness), 1.5), squelch);
    }
    double env = std::min(1.0, p.force[i]) * std::exp(-t / std::max(0.08, squelchLength));
    out[i] += 1.6 * env * squelch.Tick(noise[i]);
  }
  Signal drive(length);
  for (size_t i = 0; i < length; ++i) drive[i] = p.force[i] * 0.6;
  // Air trapped under the sole in bubbles of 2-6 mm (about 500-1500 Hz): a larger one does
  // not hold together in mud this thick.
  AddBubbles(out, drive, 90, 0.002, 0.006, 0.35, rng);
  // The water pressed out at the sole's rim breaks into a fizz of small bubbles, 1.5-2.2 mm
  // (about 1.4-2 kHz), while the foot sinks and the load still grows.
  Signal squeeze(length, 0.0);
  for (size_t i = 1; i < length; ++i)
    squeeze[i] = std::clamp((p.force[i] - p.force[i - 1]) * kFs * kRimFizzS, 0.0, 1.5);
  AddBubbles(out, squeeze, kRimFizzPerS, 0.0015, 0.0022, kRimFizzGain, rng);
  // Suction release: as the foot lifts, air rushes into the hollow it leaves, a rising
  // sucking noise cut off when the seal breaks, and a small pop.
  double release = p.motion == Motion::kJump ? p.scuffEndS : p.stanceEndS * rng.Range(0.8, 0.95);
  double span = rng.Range(0.04, 0.07);
  Signal suck = BandNoise(length, 200, 3000 * (0.7 + 0.8 * p.brightness), rng);
  Biquad sucking;
  for (size_t i = At(release); i < std::min(length, At(release + span + 0.004)); ++i) {
    double x = (static_cast<double>(i) / kFs - release) / span;
    if (i % 16 == 0)
      sucking = WithState(BandPass((350 + 1300 * std::min(1.0, x * x)) * pitch, 4), sucking);
    double env = x < 1 ? x * x : std::max(0.0, 1 - (x - 1) * span / 0.004);
    out[i] += (0.4 + 0.8 * p.brightness) * env * sucking.Tick(suck[i]);
  }
  AddBubble(out, release + span, rng.Range(0.0025, 0.0035), 0.25);
  // The soft, low thud of the foot sinking in.
  Signal x = Excitation(p, 0.003 * v.contactScale / kWalkHeelS, 0.3, 0.01, rng);
  AddScaled(
      out,
      RingModes(
          {.count = 3, .lowHz = 55, .highHz = 130, .tauS = 0.03 * v.dampingScale, .gain = 1.2}, x,
          pitch, rng),
      p.weight * (1.3 - 0.8 * p.brightness));
  return out;
}

// --- A hard landing: the body's heavy, low, noisy impact, then bits of debris.

Signal FallSound(const Plan& p, const Voicing& v, Rng& rng) {
  size_t length = p.force.size();
  // Gear and bone strike the ground, not a soft sole: contacts a quarter of the plan's.
  Signal x = Excitation(p, 0.25 * v.contactScale, 0.6, 0.02, rng);
  Signal out = RingModes(
      Voiced(
          ModeSet{
              .count = 10, .lowHz = 45, .highHz = 240, .tauS = 0.035, .tauTilt = 0.3, .gain = 2.2},
          v),
      x, rng.Range(0.9, 1.1), rng);
  AddScaled(out,
            RingModes(Voiced(ModeSet{.count = 8,
                                     .lowHz = 250,
                                     .highHz = 1400,
                                     .tauS = 0.02,
                                     .tauTilt = 0.4,
                                     .gain = 0.5},
                             v),
                      x, 1.0, rng),
            1.0);
  // The gear and the ground's surface struck at once: a short, dense mid-band crack that
  // carries the fall's weight into the range a listener places it by.
  Signal crack = BandNoise(length, 250 * v.pitchScale, 2500 * v.pitchScale, rng);
  for (const Contact& c : p.contacts)
    for (size_t i = At(c.timeS); i < std::min(length, At(c.timeS + 0.25)); ++i)
      out[i] += 3.0 * c.weight *
                Pulse(static_cast<double>(i) / kFs - c.timeS, 0.001, 0.03 * v.dampingScale) *
                crack[i];
  Signal thud = BandNoise(length, 40 * v.pitchScale, 900 * v.pitchScale, rng);
  for (const Contact& c : p.contacts)
    for (size_t i = At(c.timeS); i < length; ++i)
      out[i] +=
          0.35 * c.weight * Pulse(static_cast<double>(i) / kFs - c.timeS, 0.003, 0.05) * thud[i];
  Signal drive(length, 0.0);
  for (size_t i = 0; i < length; ++i)
    drive[i] = Pulse(static_cast<double>(i) / kFs - 0.004, 0.01, 0.16 * v.rollOffScale);
  AddScaled(out,
            Grains(Voiced(GrainSet{.ratePerS = 1400,
                                   .lowHz = 1500,
                                   .highHz = 6000,
                                   .tauLowS = 0.002,
                                   .tauHighS = 0.007,
                                   .gain = 0.5,
                                   .skew = 2.0},
                          v),
                   drive, 1.0, rng),
            v.gritGainScale);
  AddScaled(out,
            Grains(Voiced(GrainSet{.ratePerS = 300,
                                   .lowHz = 500,
                                   .highHz = 1600,
                                   .tauLowS = 0.004,
                                   .tauHighS = 0.012,
                                   .gain = 0.6,
                                   .skew = 1.5},
                          v),
                   drive, 1.0, rng),
            v.gritGainScale);
  // A few bigger bits land later, each a small bounce of its own; how long the debris keeps
  // moving is the fall's roll-off.
  Signal bounces(length, 0.0);
  int count = rng.Int(3, 6);
  for (int k = 0; k < count; ++k) {
    double t = rng.Range(0.15, 0.85) * v.rollOffScale;
    for (size_t i = At(t); i < std::min(length, At(t + 0.05)); ++i)
      bounces[i] += rng.Range(0.5, 1.0) * Pulse(static_cast<double>(i) / kFs - t, 0.001, 0.01);
  }
  AddScaled(out,
            Grains(Voiced(GrainSet{.ratePerS = 2500,
                                   .lowHz = 1200,
                                   .highHz = 5000,
                                   .tauLowS = 0.002,
                                   .tauHighS = 0.006,
                                   .gain = 0.6,
                                   .skew = 1.5},
                          v),
                   bounces, 1.0, rng),
            v.gritGainScale);
  return out;
}

}  // namespace tessaline::soundgen
