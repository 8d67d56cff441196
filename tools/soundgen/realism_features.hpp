// How far a take is from recorded footsteps of its material. Both sides are prepared alike
// (mono, 44.1 kHz, leading silence cut, peak-normalised) and described by the same
// features: log-mel band levels (their mean and their spread over time), spectral centroid,
// flatness and roll-off, the envelope (attack, time to -30 dB, length) and the number of
// transients. Features are standardised by the spread of all recorded takes, and each kind
// of feature weighs alike in a distance.
#pragma once

#include <string>
#include <vector>

namespace tessaline::soundgen {

// Reads any file libsndfile reads (WAV, Ogg Vorbis, ...), mixed to mono and resampled to
// 44.1 kHz when it is at another rate. False with the reason in error.
bool ReadComparable(const std::string& path, std::vector<float>& mono, std::string* error);

// The same preparation for both sides: starts at the first sample within 40 dB of the peak,
// peak at 1.
std::vector<float> Prepare(const std::vector<float>& mono);

// What the table prints beside the ratio, to show which way to move.
struct Descriptors {
  double lowShare = 0;   // share of the energy below 300 Hz, 0..1
  double highShare = 0;  // share above 4 kHz
  double centroidHz = 0;
  double decay30Ms = 0;   // from the loudest 5 ms until 30 dB below it for good
  double length30Ms = 0;  // from the start until 30 dB below the peak for good
  double attackMs = 0;    // from the start to the loudest 5 ms
  int transients = 0;     // distinct rises of 9 dB or more within 10 ms, above -30 dB
};
Descriptors Describe(const std::vector<float>& prepared);

// The feature vector of a prepared take.
std::vector<double> RealismFeatures(const std::vector<float>& prepared);

// The recorded takes of every material, standardised, and each material's centroid and
// typical spread.
class RecordedSet {
 public:
  // rows: feature vectors; material: one name per row; half: which half of the
  // cross-validation each row is in (0 the half a search fits, 1 the half it never sees),
  // all 0 when not given.
  RecordedSet(const std::vector<std::vector<double>>& rows,
              const std::vector<std::string>& material, const std::vector<int>& half = {});

  // Names of the materials, sorted.
  std::vector<std::string> Materials() const;
  // A take's distance to the pooled centroid of materials, divided by the recorded takes'
  // own mean distance to the centroid of the others of those materials (each held out of
  // it). 1.0 is as typical as a recorded take. Negative when materials hold fewer than two
  // takes.
  // With half 0 or 1, the same against that half of the takes alone: its centroid, and its
  // own spread where it holds two takes or more (the whole material's where it holds one).
  // With wholeSpread, a half's distance is over the whole material's spread: the scale of how
  // recorded takes of it vary, where a half's two takes give one distance, too few to be one.
  double Ratio(const std::vector<double>& features, const std::vector<std::string>& materials,
               int half = -1, bool wholeSpread = false) const;
  // Where a search that fits one half at best lands against all takes: the ratio, against
  // all of materials' takes, of a take lying at that half's centroid. Negative when
  // materials hold fewer than two takes.
  double CentreRatio(const std::vector<std::string>& materials, int half) const;
  // The squared standardised difference to the centroid of materials, summed per kind of
  // feature (band means, band spreads, spectrum, envelope): where a take is far.
  std::vector<double> Contributions(const std::vector<double>& features,
                                    const std::vector<std::string>& materials) const;
  // True when every recorded take of a, held out of it, lies nearer to the rest of a than to
  // b, and every take of b likewise: the recordings tell the two apart.
  bool Separates(const std::vector<std::string>& a, const std::vector<std::string>& b) const;

 private:
  std::vector<double> Standardise(const std::vector<double>& row) const;
  std::vector<std::vector<double>> Rows(const std::vector<std::string>& materials,
                                        int half = -1) const;
  double LeaveOneOutMean(const std::vector<std::vector<double>>& rows) const;

  std::vector<double> mean_, spread_, weight_;
  std::vector<std::vector<double>> rows_;  // standardised
  std::vector<std::string> material_;
  std::vector<int> half_;
};

}  // namespace tessaline::soundgen
