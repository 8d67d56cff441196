// The tools' own loudness, true peak and resampler against Debian's libebur128 and libsoxr,
// on signals like the takes import meets. Each test prints its largest difference.
#include <ebur128.h>
#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "dsp.hpp"
#include "loudness.hpp"
#include "resample.hpp"

namespace tessaline::tools {
namespace {

// Runs the tools' loudness, true peak and resampler beside libebur128 and libsoxr on generated
// sines and noise bursts, and bounds the difference. The two level tests share one list of
// signals, each handed to our function and to an oracle wrapper that pads it with silence first.
// The resampling tests make their own sines, since a sine can also be computed directly at the
// output rate and serve as a second reference.
struct Signal {
  const char* name;
  int rate;
  std::vector<float> mono;
};

std::vector<float> Sine(int rate, double seconds, double amplitude, double hz, double phase = 0) {
  std::vector<float> out(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * i / rate + phase));
  return out;
}

// A footstep-like burst: noise with a fast attack and an exponential decay, after a pause.
std::vector<float> Step(int rate, double amplitude, double decayMs, unsigned seed) {
  // A fixed seed gives the same burst on each run, so the printed differences can be compared
  // between runs.
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<float> out(static_cast<size_t>(0.3 * rate), 0.0f);
  size_t start = static_cast<size_t>(0.05 * rate);
  for (size_t i = start; i < out.size(); ++i) {
    double t = 1000.0 * (i - start) / rate;
    // Dividing by 3 puts three standard deviations of the noise at amplitude, so a rare sample may
    // still exceed it.
    out[i] = static_cast<float>(amplitude * noise(random) * std::exp(-t / decayMs) / 3.0);
  }
  return out;
}

// The last signal has its samples 45 degrees off the crests: they reach 0.9 x 0.707 = 0.636, about
// 3 dB below the real peak of 0.9, so a plain sample peak would fail the comparison.
std::vector<Signal> Signals() {
  return {
      {"1 kHz sine at -20 dBFS, 48 kHz", 48000, Sine(48000, 1.0, 0.1, 1000)},
      {"100 Hz sine, 44.1 kHz", 44100, Sine(44100, 1.0, 0.5, 100)},
      {"10 kHz sine, 44.1 kHz", 44100, Sine(44100, 0.6, 0.3, 10000)},
      {"short step, 44.1 kHz", 44100, Step(44100, 0.8, 25, 1)},
      {"long step, 48 kHz", 48000, Step(48000, 0.5, 90, 2)},
      {"quiet step, 96 kHz", 96000, Step(96000, 0.02, 40, 3)},
      {"step, 22.05 kHz", 22050, Step(22050, 0.7, 30, 4)},
      {"sine at a quarter of the rate, peaks between samples", 44100,
       Sine(44100, 0.2, 0.9, 11025, kPi / 4)},
  };
}

struct Ebur128Free {
  // ebur128_destroy wants the address of the pointer and clears it; here that is the deleter's own
  // copy.
  void operator()(ebur128_state* st) const { ebur128_destroy(&st); }
};
using Ebur128 = std::unique_ptr<ebur128_state, Ebur128Free>;

// libebur128's momentary loudness after every 10 ms, with the clip followed by 400 ms of
// silence: the same windows as ours.
double OracleMaxMomentary(const Signal& s) {
  Ebur128 st(ebur128_init(1, s.rate, EBUR128_MODE_M));
  std::vector<float> padded = s.mono;
  // At 44.1 kHz this adds 17640 zeros. Some clips are shorter than the 400 ms window, and the
  // padding lets the window slide over their whole length and out again.
  padded.resize(s.mono.size() + s.rate * 4 / 10, 0.0f);
  size_t hop = s.rate / 100;
  // Stays at minus infinity for silence, the value the silent case below expects of our function
  // too.
  double best = -HUGE_VAL;
  for (size_t start = 0; start < padded.size(); start += hop) {
    // The last hop may be shorter, as the padded length need not be a multiple of it.
    size_t count = std::min(hop, padded.size() - start);
    ebur128_add_frames_float(st.get(), padded.data() + start, count);
    double loudness;
    if (ebur128_loudness_momentary(st.get(), &loudness) == EBUR128_SUCCESS)
      best = std::max(best, loudness);
  }
  return best;
}

double OracleTruePeak(const Signal& s) {
  Ebur128 st(ebur128_init(1, s.rate, EBUR128_MODE_TRUE_PEAK));
  std::vector<float> padded = s.mono;
  // The interpolation filter lags its input, so trailing zeros push the clip's last samples
  // through it; otherwise a peak near the end could be missed.
  padded.resize(s.mono.size() + 64, 0.0f);
  ebur128_add_frames_float(st.get(), padded.data(), padded.size());
  double peak = 0;
  ebur128_true_peak(st.get(), 0, &peak);
  return 20.0 * std::log10(peak);
}

TEST(DspOracle, MaxMomentaryLoudnessMatchesLibebur128) {
  double worst = 0.0;
  for (const Signal& s : Signals()) {
    double ours = MaxMomentaryLufs(s.mono.data(), s.mono.size(), s.rate);
    double oracle = OracleMaxMomentary(s);
    std::printf("  %-52s ours %8.3f LUFS, libebur128 %8.3f, difference %.4f LU\n", s.name, ours,
                oracle, ours - oracle);
    EXPECT_NEAR(ours, oracle, 0.02) << s.name;
    worst = std::max(worst, std::fabs(ours - oracle));
  }
  std::printf("largest loudness difference: %.4f LU\n", worst);
  std::vector<float> silence(44100, 0.0f);
  // Silence is compared with EXPECT_EQ because the difference of two infinities is not a number,
  // which a tolerance check would reject.
  EXPECT_EQ(MaxMomentaryLufs(silence.data(), silence.size(), 44100), -HUGE_VAL);
}

TEST(DspOracle, TruePeakMatchesLibebur128) {
  double worst = 0.0;
  for (const Signal& s : Signals()) {
    double ours = TruePeakDbtp(s.mono.data(), s.mono.size(), s.rate);
    double oracle = OracleTruePeak(s);
    double samplePeak = 0;
    for (float v : s.mono) samplePeak = std::max(samplePeak, std::fabs(static_cast<double>(v)));
    std::printf("  %-52s ours %7.3f dBTP, libebur128 %7.3f, sample peak %7.3f dBFS\n", s.name, ours,
                oracle, 20 * std::log10(samplePeak));
    // The interpolators differ near the Nyquist frequency, where noise at a low rate has
    // its share: there ours, with twice the taps, reads a little higher.
    EXPECT_NEAR(ours, oracle, 0.25) << s.name;
    // Interpolating can add a peak but not remove one, so the result may not fall below the
    // largest sample; 1e-9 allows for rounding.
    EXPECT_GE(ours, 20 * std::log10(samplePeak) - 1e-9) << s.name;
    worst = std::max(worst, std::fabs(ours - oracle));
  }
  std::printf("largest true-peak difference: %.3f dB\n", worst);
}

// The part of a resampled signal away from its ends, where both resamplers see whole kernels.
double SnrDb(const std::vector<float>& ours, const std::vector<float>& reference, size_t edge) {
  double signal = 0, noise = 0;
  // Written as i + edge because the sizes are unsigned: subtracting edge from a shorter signal
  // would wrap round to a huge limit.
  for (size_t i = edge; i + edge < std::min(ours.size(), reference.size()); ++i) {
    signal += static_cast<double>(reference[i]) * reference[i];
    double e = static_cast<double>(ours[i]) - reference[i];
    noise += e * e;
  }
  // The floor on noise avoids dividing by zero when both signals are identical.
  return 10.0 * std::log10(signal / std::max(noise, 1e-30));
}

TEST(DspOracle, ResamplingMatchesLibsoxr) {
  struct Case {
    int rate;
    double hz;
  };
  // Rates on both sides of 44100, each with a tone below the lower of the two Nyquist frequencies,
  // so that the tone should pass unchanged.
  const Case cases[] = {{48000, 1000},  {48000, 15000}, {96000, 5000}, {22050, 3000},
                        {32000, 12000}, {88200, 440},   {16000, 6000}, {11025, 200}};
  double worstOracle = 1e9, worstIdeal = 1e9;
  for (const Case& c : cases) {
    std::vector<float> in = Sine(c.rate, 0.5, 0.5, c.hz);
    std::vector<float> ours = Resample(in, c.rate);
    // The 16 spare frames let libsoxr return more than we do, so that done shows its true length
    // before the trim.
    std::vector<float> oracle(ours.size() + 16);
    size_t done = 0;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    ASSERT_EQ(soxr_oneshot(c.rate, kGameRateHz, 1, in.data(), in.size(), nullptr, oracle.data(),
                           oracle.size(), &done, &io, &quality, nullptr),
              nullptr);
    oracle.resize(done);
    EXPECT_EQ(ours.size(), static_cast<size_t>(std::llround(in.size() * 44100.0 / c.rate)));
    // Starts at phase 0 like the input, so the resampler must add no delay: one sample of shift at
    // 1 kHz would already bring the SNR down to about 17 dB.
    std::vector<float> ideal = Sine(kGameRateHz, 0.5, 0.5, c.hz);
    // 50 ms from each end: the input starts and stops abruptly there.
    double snrOracle = SnrDb(ours, oracle, 2205), snrIdeal = SnrDb(ours, ideal, 2205);
    std::printf(
        "  %6d Hz -> 44100 Hz, %5.0f Hz sine: %zu frames (libsoxr %zu), SNR %.1f dB "
        "against libsoxr, %.1f dB against the ideal sine (libsoxr's: %.1f dB)\n",
        c.rate, c.hz, ours.size(), done, snrOracle, snrIdeal, SnrDb(oracle, ideal, 2205));
    // 80 dB means an error about 1/10000 of the signal's amplitude.
    EXPECT_GT(snrOracle, 80.0);
    EXPECT_GT(snrIdeal, 80.0);
    worstOracle = std::min(worstOracle, snrOracle);
    worstIdeal = std::min(worstIdeal, snrIdeal);
  }
  std::printf("lowest SNR: %.1f dB against libsoxr, %.1f dB against the ideal\n", worstOracle,
              worstIdeal);
}

// What lies above the lower Nyquist frequency is removed, not folded back as a false tone.
TEST(DspOracle, ResamplingDownRemovesWhatCannotBeKept) {
  // Without a filter this tone would fold to 44100 - 30000 = 14100 Hz, well within hearing.
  std::vector<float> in = Sine(96000, 0.5, 0.5, 30000);  // above 22050 Hz
  std::vector<float> ours = Resample(in, 96000);
  double power = 0;
  for (size_t i = 2205; i + 2205 < ours.size(); ++i)
    power += static_cast<double>(ours[i]) * ours[i];
  // The loop skips 2205 samples at each end, hence 4410 fewer in the mean. The reference 0.125 is
  // the input sine's power, 0.5 squared over 2, so the result is relative to the input.
  double db = 10 * std::log10(power / (ours.size() - 4410) / 0.125);
  std::printf("  a 30 kHz sine at 96 kHz comes out at %.1f dB\n", db);
  EXPECT_LT(db, -80.0);
}

}  // namespace
}  // namespace tessaline::tools
