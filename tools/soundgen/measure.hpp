// What the pack's bars are about, measured on a take's samples: loudness and true peak
// (libebur128), onset, tail, length, and the spectral and temporal features that tell
// materials and gaits apart. Shared by the generator (which normalises by them), the
// listening page and the pack's tests.
#pragma once

#include <vector>

namespace tessaline::soundgen {

// Maximum momentary (400 ms) loudness in LUFS over the whole clip, windows stepped by 10 ms,
// the clip followed by 400 ms of silence so that clips shorter than a window count whole.
// -HUGE_VAL for silence.
double MaxMomentaryLufs(const std::vector<float>& mono);

// Energy of consecutive 5 ms frames, in dB (empty for an empty clip).
std::vector<double> EnvelopeDb(const std::vector<float>& mono);

// True peak (4x oversampled, libebur128) in dBFS.
double TruePeakDb(const std::vector<float>& mono);

// Milliseconds from the start to the first sample at or above thresholdDb dBFS; -1 if none.
double OnsetMs(const std::vector<float>& mono, double thresholdDb);

// RMS level of the last milliseconds of the clip in dBFS.
double TailDb(const std::vector<float>& mono, double milliseconds);

struct Shape {
  double centroidHz = 0;        // spectral centroid of the whole clip
  double brightness = 0;        // mean log2 frequency of the energy, 60 Hz..16 kHz: octaves
  double temporalCentroid = 0;  // seconds: where the energy sits in time
  double peakTime = 0;          // seconds to the loudest 5 ms frame
  double decay20 = 0;           // seconds from the loudest frame until 20 dB below it, for good
  double duration30 = 0;        // seconds from the start until 30 dB below the peak, for good
  double flatness = 0;          // spectral flatness 0..1: noise-like near 1, tonal near 0
  double roughness = 0;         // mean frame-to-frame change of the 5 ms envelope in dB
};
Shape MeasureShape(const std::vector<float>& mono);

// A feature vector for distances between sounds: 24 log-spaced band levels (60 Hz to 16 kHz,
// relative to the whole), and the temporal measures of Shape on comparable scales.
std::vector<double> Features(const std::vector<float>& mono);

// Magnitude spectrogram in dB: frames of 1024 samples (Hann) every hop samples, rows of
// bins log-spaced from 40 Hz to 20 kHz. frames x bins, row-major, time first.
std::vector<float> Spectrogram(const std::vector<float>& mono, int hop, int bins, int* frames);

}  // namespace tessaline::soundgen
