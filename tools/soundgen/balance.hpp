// What a listener hears first in a step beside its envelope: its tonal balance (where its
// energy sits across the third-octave bands from 100 Hz to 10 kHz) and its attack (how much
// of its opening is a broadband click, and the heel's and the toe's clicks apart). Both are
// measured on a prepared take (realism_features.hpp: leading silence cut, peak at 1).
#pragma once

#include <array>
#include <vector>

namespace tessaline::soundgen {

constexpr int kBalanceBands = 21;
using Balance = std::array<double, kBalanceBands>;

// Nominal centre of band b: 100 Hz * 10^(b/10), 100 Hz .. 10 kHz.
double BandCentreHz(int band);

// The energy-weighted long-term spectrum (Welch: 2048-point Hann frames at half overlap over
// the whole take, FFTW) summed into the bands, each in dB relative to the bands' total.
Balance MeasureBalance(const std::vector<float>& prepared);

// The mean of shapes, band by band in dB; all -inf-free (an empty list gives zeros).
Balance MeanBalance(const std::vector<Balance>& shapes);

// How far a shape is from a reference: the RMS of the band differences, the band with the
// largest difference from 125 Hz to 8 kHz (the bands a target holds), and every difference
// (ours minus theirs).
struct BalanceGap {
  double rmsDb = 0;
  int worstBand = 0;
  double worstDb = 0;  // signed
  Balance differenceDb{};
};
BalanceGap CompareBalance(const Balance& ours, const Balance& theirs);
// The bands the worst difference is looked for in: 125 Hz .. 8 kHz.
constexpr int kWorstLowBand = 1, kWorstHighBand = 19;

struct Attack {
  double highShare = 0;  // share of the first 10 ms's energy above 2 kHz, 0..1
  int clicks = 0;        // broadband transients (heel, toe, ...) in the take
  double spacingMs = 0;  // from the first click to the second; 0 with fewer than two
};
Attack MeasureAttack(const std::vector<float>& prepared);

// The texture of a take's body, which balance and attack do not see: an even hiss (sand
// pressed) or ring (a metal plate) keeps its short-time level close to its envelope, while
// the dense crackle of grains and stems breaking under a sole departs from it frame by frame,
// and a smooth hiss with a few sparse pops stays close to it between them. Grain is the
// median departure, in dB, of the level of 5.8 ms frames above 1 kHz from its 46 ms running
// median, over the body (from the first to the last frame whose running median is within
// 25 dB of its loudest). Steady noise scores under 1 dB, a recorded metal plate about 1 dB,
// recorded grass and gravel 1.2-3.8 dB.
struct Texture {
  double grainDb = 0;
};
Texture MeasureTexture(const std::vector<float>& prepared);

}  // namespace tessaline::soundgen
