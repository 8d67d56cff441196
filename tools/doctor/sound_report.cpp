/*
 * Turns one sound file's decoded samples into figures, and the figures into advice for the pack's
 * author. MeasureTake is the entry for a file's bytes: it decodes and mixes what the probe left
 * undecoded, then MeasureSound works out length, silence, loudness, steady noise and the shape of
 * the start. FileWarnings compares those figures with the limits and words the results, while
 * RefusalText covers files that will not play. NeverReadRemedy works from the name alone, for
 * files no pattern takes. No state is kept between calls.
 */
#include "sound_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "audio/sound_bank.hpp"
#include "common/sound/audio_decode.hpp"
#include "common/sound/loudness.hpp"
#include "common/sound/wav_format.hpp"
#include "platform/wildcard.hpp"

namespace tessaline {

namespace {

// Takes doubles only, so counts are converted on the way in and formats must use %f forms. A
// format with one conversion ignores b. Text past 159 characters is cut, which is why longer
// messages use their own buffers.
std::string Printf(const char* format, double a, double b = 0.0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Changes ASCII letters only, so the result does not depend on the locale and other bytes of a
    // name pass through.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// "walk_l" of "walk_l_*.wav".
std::string PatternStem(int slot) {
  std::string_view pattern = kBankPatterns[slot];
  return std::string(pattern.substr(0, pattern.find("_*")));
}

// Extensions of sound files, with what the audio library makes of the data in a .wav name.
struct SoundExtension {
  const char* extension;
  const char* inside;  // "Ogg": the library plays it inside a .wav name; null: it cannot
};
// Kept in lower case, because ExtensionOf lowers the name before comparing.
constexpr SoundExtension kSoundExtensions[] = {
    {".wav", "WAV"},   {".wave", "WAV"},  {".ogg", "Ogg"},   {".oga", "Ogg"},    {".mp3", "MP3"},
    {".aif", "AIFF"},  {".aiff", "AIFF"}, {".aifc", "AIFF"}, {".flac", nullptr}, {".opus", nullptr},
    {".m4a", nullptr}, {".aac", nullptr}, {".wma", nullptr},
};

const SoundExtension* ExtensionOf(const std::string& name) {
  std::string lower = Lower(name);
  for (const SoundExtension& e : kSoundExtensions) {
    size_t length = std::char_traits<char>::length(e.extension);
    // The name must be longer than the extension: a file called just ".wav" is not taken for a
    // sound file.
    if (lower.size() > length && lower.compare(lower.size() - length, length, e.extension) == 0) {
      return &e;
    }
  }
  return nullptr;
}

}  // namespace

std::string LevelRemedy(double levelDb) {
  // Positive when the sound is quieter than the pack: a level 7 dB above the target gives -7 and
  // reads "lower by 7.0 dB".
  double change = tools::kPackLoudnessLufs - levelDb;
  return (change >= 0 ? "raise" : "lower") +
         Printf(" by %.1f dB (import does it)", std::fabs(change));
}

bool LooksLikeSoundFile(const std::string& name) {
  return ExtensionOf(name) != nullptr;
}

// Tries the answers from most to least specific: not a sound, not playable, a bare pattern name to
// number, a name that only needs .wav, and last the list of patterns. The author's own capitals
// are kept in the new name, so JUMP.WAV becomes JUMP_01.wav.
std::string NeverReadRemedy(const std::string& name, bool damageFolder,
                            const size_t (&takeCount)[8]) {
  const SoundExtension* extension = ExtensionOf(name);
  if (extension == nullptr) return "";
  if (extension->inside == nullptr) {
    // Adding 1 to the pointer skips the dot, giving "flac" for ".flac".
    return std::string("the audio library cannot play ") + (extension->extension + 1) +
           ": export it as a 16-bit WAV, or bring it in with import";
  }
  size_t dot = name.find_last_of('.');
  std::string stem = name.substr(0, dot);
  // In the damage folder the slots before kLandSlot are passed over, so jump_01.wav gets no new
  // name there.
  int first = damageFolder ? kLandSlot : 0;
  // A bare pattern name ("walk_l") takes the next free number.
  std::string wav;
  for (int slot = first; slot < 8 && wav.empty(); ++slot) {
    if (Lower(stem) == PatternStem(slot)) {
      // The number follows the count of takes, not the highest number in use: with three walk_l
      // takes present, walk_l.wav becomes walk_l_04.wav.
      wav = stem + Printf("_%02.0f.wav", static_cast<double>(takeCount[slot] + 1));
    }
  }
  if (wav.empty()) {
    for (int slot = first; slot < 8 && wav.empty(); ++slot) {
      // Here only the extension is wrong: walk_l_01.ogg would match as walk_l_01.wav, so its
      // number is kept.
      if (WildcardMatch(kBankPatterns[slot], (stem + ".wav").c_str())) wav = stem + ".wav";
    }
  }
  std::string why;
  if (std::string_view(extension->inside) != "WAV") {
    why = std::string(": the module looks for .wav names, and the audio library plays ") +
          extension->inside + " inside them";
  }
  if (!wav.empty()) return "rename to " + wav + why;
  if (damageFolder) return "the damage folder takes only land_*.wav (hard landings)";
  return "matches no pattern: the module reads walk_l_*.wav, walk_r_*.wav, run_l_*.wav, "
         "run_r_*.wav, sprint_l_*.wav, sprint_r_*.wav, jump_*.wav and land_*.wav" +
         why;
}

size_t LeadingSilentFrames(const std::vector<float>& samples) {
  // A sample exactly at the threshold still counts as silence; only a greater magnitude ends the
  // lead.
  size_t i = 0;
  while (i < samples.size() && std::fabs(samples[i]) <= kSilenceThreshold) ++i;
  return i;
}

namespace {

// The longest run of 10 ms windows whose levels stay within kSteadyBandDb, below the
// loudest window by kSteadyBelowDb and above kSteadyFloorDbfs, in windows; its level in
// belowDb. A sliding band: each window extends the run while the run's range allows it.
size_t SteadyWindows(const std::vector<float>& samples, double& belowDb) {
  const size_t window = kGameRate / 100;
  std::vector<double> levels;
  // At 44100 Hz a window is 441 samples. A remainder shorter than that is left out, so a take
  // under 10 ms has no windows and gives 0.
  for (size_t at = 0; at + window <= samples.size(); at += window) {
    double sum = 0.0;
    for (size_t i = at; i < at + window; ++i) sum += double(samples[i]) * samples[i];
    // The tiny addend keeps log10 away from zero: a window of pure zeros reads -200 dB.
    levels.push_back(10.0 * std::log10(sum / window + 1e-20));
  }
  if (levels.empty()) return 0;
  double loudest = *std::max_element(levels.begin(), levels.end());
  size_t best = 0;
  for (size_t start = 0; start < levels.size(); ++start) {
    double low = levels[start], high = levels[start];
    size_t end = start;
    // The range is tested with the next window included before low and high are updated, so a
    // window that would break the band is left out of the run.
    while (end < levels.size() &&
           std::max(high, levels[end]) - std::min(low, levels[end]) <= kSteadyBandDb) {
      low = std::min(low, levels[end]);
      high = std::max(high, levels[end]);
      ++end;
    }
    // The upper test keeps out the sound itself, such as a long even tone; the lower one keeps out
    // silence. With the loudest window at -10 dB, a run between -33 and -31 dB passes both and
    // lies 21 dB below. belowDb is written only when a run passes.
    if (end - start > best && high <= loudest - kSteadyBelowDb && low > kSteadyFloorDbfs) {
      best = end - start;
      belowDb = loudest - high;
    }
    // The next start cannot give a longer run before this one's end.
    if (end == levels.size()) break;
  }
  return best;
}

}  // namespace

SoundMeasure MeasureSound(const AudioFileInfo& info) {
  SoundMeasure m;
  // Any other verdict returns with looked false, which tells callers that the remaining figures
  // are only defaults.
  if (info.verdict != AudioVerdict::kPlayable) return m;
  m.looked = true;
  // Divided by the game's rate, not the file's: one second recorded at 48000 Hz has 48000 frames
  // and lasts about 1.09 s in the game.
  m.seconds = static_cast<double>(info.frames) / kGameRate;
  size_t leading = LeadingSilentFrames(info.samples);
  // Also true when there are no samples at all.
  m.silent = leading == info.samples.size();
  m.leadingMs = 1000.0 * static_cast<double>(leading) / kGameRate;
  m.levelDb = tools::MaxMomentaryLufs(info.samples.data(), info.samples.size(),
                                      static_cast<int>(kGameRate));
  m.clippedRuns = info.clippedRuns;
  m.steadySeconds = static_cast<double>(SteadyWindows(info.samples, m.steadyBelowDb)) / 100.0;
  // A sound that is not silent has at least one sample and a peak above zero, so s[0] and the
  // division by peak below are valid.
  if (!m.silent) {
    const std::vector<float>& s = info.samples;
    float peak = 0.0f, first = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
      peak = std::max(peak, std::fabs(s[i]));
      if (i < kGameRate / 1000) first = std::max(first, std::fabs(s[i]));
    }
    auto db = [](double ratio) { return ratio > 0.0 ? 20.0 * std::log10(ratio) : -200.0; };
    // With a first sample of 0.4, a first millisecond reaching 0.5 and a peak of 0.8, the jump is
    // -1.9 dB and the start level -4.1 dB: both pass the cut-start limits. A first millisecond of
    // zeros gives -200 without dividing.
    m.startJumpDb = first > 0.0f ? db(std::fabs(s[0]) / first) : -200.0;
    m.startLevelDb = db(first / peak);
  }
  return m;
}

SoundMeasure MeasureTake(const AudioFileInfo& info, const uint8_t* bytes, size_t size) {
  if (info.verdict != AudioVerdict::kPlayableOpaque) {
    SoundMeasure measure = MeasureSound(info);
    // The import note is read only from files that were measured; a refused file keeps a count of
    // 0.
    if (measure.looked) measure.clippedBeforeImport = ClippedPlaces(WavInfoComment(bytes, size));
    return measure;
  }
  // Ogg (and whatever else the decoder reads) is measured from its decoded samples, by the
  // judge's rules: the channels' mean, and runs of three samples of a channel at full scale.
  tools::DecodedAudio decoded = tools::DecodeAudio(bytes, size);
  // Data the decoder cannot read is left unmeasured, not refused: looked stays false and only the
  // rate can be warned about.
  if (!decoded.ok || decoded.channels <= 0) return SoundMeasure{};
  AudioFileInfo mixed;
  // MeasureSound returns early for any other verdict, so the mix has to be marked playable.
  mixed.verdict = AudioVerdict::kPlayable;
  size_t channels = static_cast<size_t>(decoded.channels);
  // Samples are interleaved, so i / channels is the frame and i % channels the channel. Whole
  // division drops an incomplete last frame.
  mixed.frames = decoded.samples.size() / channels;
  mixed.samples.assign(mixed.frames, 0.0f);
  std::vector<uint32_t> run(channels, 0);
  for (size_t i = 0; i < mixed.frames * channels; ++i) {
    float sample = decoded.samples[i];
    mixed.samples[i / channels] += sample / static_cast<float>(channels);
    uint32_t& length = run[i % channels];
    length = std::fabs(sample) >= 1.0f ? length + 1 : 0;
    // Tested for equality so that a run counts once however long it gets: five full-scale samples
    // in a row add one.
    if (length == 3) ++mixed.clippedRuns;
  }
  return MeasureSound(mixed);
}

std::string RateWarning(uint32_t rate) {
  // A rate of 0 means unknown, and returning here also keeps it out of the division.
  if (rate == 0 || rate == kGameRate) return "";
  // The game plays rate's frames in 44100 Hz time: faster and higher below 44100.
  double speed = static_cast<double>(kGameRate) / rate;
  // Twelve semitones for each doubling of speed: 22050 Hz plays at twice the speed, 100.0% faster
  // and 12.0 semitones higher.
  double semitones = 12.0 * std::log2(speed);
  std::string text = speed < 1.0 ? Printf("plays %.1f%% slower and %.1f semitones lower",
                                          100.0 * (1.0 - speed), -semitones)
                                 : Printf("plays %.1f%% faster and %.1f semitones higher",
                                          100.0 * (speed - 1.0), semitones);
  return text + ": export at 44100 Hz";
}

// Warnings come out in a fixed order and several may apply to one file.
std::vector<FileWarning> FileWarnings(const AudioFileInfo& info, const SoundMeasure& measure) {
  std::vector<FileWarning> warnings;
  // Comes before the looked test because the rate is known even for a file whose samples were not
  // measured.
  std::string rate = RateWarning(info.sampleRate);
  if (!rate.empty()) warnings.push_back({FileWarningKind::kRate, rate});
  if (!measure.looked) return warnings;
  if (measure.silent) {
    warnings.push_back({FileWarningKind::kSilent, "holds only silence: it plays nothing"});
    // Nothing else is worth saying about a silent file: its whole length would also count as
    // leading silence.
    return warnings;
  }
  if (measure.leadingMs > kLeadingSilenceLimitMs) {
    warnings.push_back({FileWarningKind::kLeadingSilence,
                        Printf("every step starts %.0f ms late: the file begins with silence; "
                               "trim it",
                               measure.leadingMs)});
  }
  if (measure.clippedRuns > 0) {
    warnings.push_back({FileWarningKind::kClipping,
                        Printf("clipped in %.0f places: it will crackle; export it again at a "
                               "lower level",
                               measure.clippedRuns)});
  }
  // Separate from the runs found in the file itself, so one file can get two warnings of the
  // clipping kind.
  if (measure.clippedBeforeImport > 0) {
    warnings.push_back(
        {FileWarningKind::kClipping,
         Printf("clipped before import: its recording clips in %.0f places here, whose peaks "
                "are lost; record it lower and import it again",
                static_cast<double>(measure.clippedBeforeImport))});
  }
  // Both conditions are needed: 0.3 s of hiss in a 1.0 s take is long enough but under half, and
  // 0.15 s in a 0.25 s take is over half but too short.
  if (measure.steadySeconds >= kSteadyMinSeconds && measure.steadySeconds >= measure.seconds / 2) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "mostly noise: %.2f s of its %.2f s is a steady hiss %.0f dB below the step; "
                  "cut the take where the step has faded",
                  measure.steadySeconds, measure.seconds, measure.steadyBelowDb);
    warnings.push_back({FileWarningKind::kNoise, text});
  }
  // The second condition spares a take that opens abruptly in something faint, where the step's
  // own rise is still whole.
  if (measure.startJumpDb > kCutStartJumpDb && measure.startLevelDb > kCutStartLevelDb) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "starts in the middle of a sound: its first sample jumps at once to %.0f dB "
                  "below its peak, with no rise; it clicks and its attack is lost: cut it again "
                  "from the recording where the step begins (import does it)",
                  -measure.startLevelDb);
    // The level is stored as a negative figure and printed negated, so -5 reads as "5 dB below its
    // peak".
    warnings.push_back({FileWarningKind::kCutStart, text});
  }
  if (measure.seconds > kLengthLimitSeconds) {
    warnings.push_back({FileWarningKind::kLength,
                        Printf("lasts %.1f s in the game: it overlaps the next steps; keep it "
                               "under %.1f s",
                               measure.seconds, kLengthLimitSeconds)});
  }
  return warnings;
}

std::string RefusalText(const AudioFileInfo& info) {
  switch (info.verdict) {
    case AudioVerdict::kPlayable:
    case AudioVerdict::kPlayableOpaque:
      return AudioVerdictText(info.verdict);
    case AudioVerdict::kEmpty:
      return "empty";
    case AudioVerdict::kTruncated:
      return "truncated: the file stops before its sound does (a copy or export cut short?)";
    case AudioVerdict::kNoSignature:
      return "no audio signature: not a WAV, AIFF, OGG or MP3 file";
    case AudioVerdict::kChunkPastEnd:
      return "a chunk size runs past the end of the file: the file is damaged";
    case AudioVerdict::kBadFormat:
      return "its format fields describe no sound (no channels, rate 0 or a wrong frame size)";
    case AudioVerdict::kUndecodable:
      return "the sound stream does not decode: the file is damaged or cut short; export it "
             "again";
    case AudioVerdict::kNoDecoder:
      // The one verdict that needs the format's details, so it leaves the switch for the text
      // built below.
      break;
  }
  const char* name = nullptr;
  switch (info.formatTag) {
    case 0x0002:
      name = "Microsoft ADPCM";
      break;
    case 0x0011:
      name = "IMA ADPCM";
      break;
    case 0x0006:
      name = "A-law";
      break;
    case 0x0007:
      name = "mu-law";
      break;
    // An unlisted tag leaves name null, and the message then relies on the general format text
    // alone.
    default:
      break;
  }
  std::string what = AudioFormatText(info);
  // For Ogg this replaces the general format text, since the codec inside the container is what
  // cannot be decoded.
  if (info.container == AudioContainer::kOgg) what = "an Ogg stream that is not Vorbis";
  if (name != nullptr) what += std::string(", ") + name;
  return "no decoder for this format (" + what + "): export as 16-bit PCM WAV";
}

}  // namespace tessaline
