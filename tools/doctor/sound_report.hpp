// What each sound file will sound like in the game, measured from its decoded samples: the
// figures and warnings the doctor prints for sound-pack authors. No file system here, so
// that every figure is testable from samples alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/pack_rules.hpp"
#include "catalog/sound_categories.hpp"
#include "common/sound/audio_file.hpp"
#include "common/sound/dsp.hpp"

namespace tessaline {

// The module plays every sound at this absolute rate, whatever the file was recorded at.
constexpr uint32_t kGameRate = kPlayRate;

struct SoundMeasure {
  bool looked = false;     // the samples were read (AudioVerdict::kPlayable)
  double seconds = 0.0;    // length as the game plays it
  double leadingMs = 0.0;  // silence before the first sound, as the game plays it
  // Maximum momentary loudness (tools::MaxMomentaryLufs) as the game plays the file, at
  // kGameRate: the level import sets; meaningless when silent.
  double levelDb = 0.0;
  bool silent = false;  // no sample above kSilenceThreshold
  uint32_t clippedRuns = 0;
  // Places where the recording a take was imported from clips within it, as import notes in
  // the file: import lowers the level, so the file itself no longer reaches full scale.
  size_t clippedBeforeImport = 0;
  // The longest steady stretch (10 ms windows within kSteadyBandDb of each other) well below
  // the take's loudest window and above silence: hiss left after the step. 0 when none.
  double steadySeconds = 0.0;
  double steadyBelowDb = 0.0;  // how far below the loudest window it lies
  // The first sample against the loudest of the first millisecond, and that against the
  // take's peak, in dB: a take cut in the middle of a sound jumps from silence to a level
  // the sound had already reached.
  double startJumpDb = -200.0;
  double startLevelDb = -200.0;
};

// A take starts in the middle of a sound when its very first sample is already within
// kCutStartJumpDb of its first millisecond's loudest and that millisecond lies within
// kCutStartLevelDb of the take's peak. A step's own start rises from near zero, even a hard
// one that reaches its peak within a fraction of a millisecond.
constexpr double kCutStartJumpDb = -6.0;
constexpr double kCutStartLevelDb = -20.0;

// A take is mostly noise when a steady stretch of this much, and at least half the take,
// lies this far below its loudest 10 ms: a step rises and decays, hiss stays level.
constexpr double kSteadyBandDb = 3.0;
constexpr double kSteadyMinSeconds = 0.2;
constexpr double kSteadyBelowDb = 10.0;
constexpr double kSteadyFloorDbfs = -60.0;

// Frames before the first sample whose magnitude exceeds kSilenceThreshold (all of them
// when none does).
size_t LeadingSilentFrames(const std::vector<float>& samples);

SoundMeasure MeasureSound(const AudioFileInfo& info);

// The same for a file of any playable kind: the judge's samples, or for Ogg and MP3 data the
// decoder's, from the file's bytes.
SoundMeasure MeasureTake(const AudioFileInfo& info, const uint8_t* bytes, size_t size);

// "plays 8.1% slower and 1.5 semitones lower: export at 44100 Hz", or "" at 44100 Hz (and
// when the rate is unknown).
std::string RateWarning(uint32_t rate);

// What a warning about one file is about, for the count by kind.
enum class FileWarningKind : uint8_t {
  kRate,
  kSilent,
  kLeadingSilence,
  kClipping,
  kLength,
  kNoise,
  kCutStart,
};

struct FileWarning {
  FileWarningKind kind;
  std::string text;  // with its consequence in the game
};

// The warnings about one file on its own.
std::vector<FileWarning> FileWarnings(const AudioFileInfo& info, const SoundMeasure& measure);

using tools::Median;

// "raise by 18.1 dB (import does it)": what brings a level to the pack's, as import does.
std::string LevelRemedy(double levelDb);

// What to do with a file in a ground folder (damageFolder: in sounds\damage\) that no
// pattern of the folder takes, naming the file it should be: "rename to walk_l_01.wav" for
// walk_l.wav, where takeCount[slot] files of each pattern are there already. Empty for a
// name that is no sound file (a text, a picture).
std::string NeverReadRemedy(const std::string& name, bool damageFolder,
                            const size_t (&takeCount)[8]);

// Whether a file name's extension is one sound files have (.wav, .ogg, .mp3, .aif, ...).
bool LooksLikeSoundFile(const std::string& name);

// One line for a refused file: why, and what to do ("truncated: ...").
std::string RefusalText(const AudioFileInfo& info);

}  // namespace tessaline
