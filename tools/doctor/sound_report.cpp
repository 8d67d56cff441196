#include "sound_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tessaline {

namespace {

std::string Printf(const char* format, double a, double b = 0.0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

double ShortClipLevelDb(const std::vector<float>& samples) {
  // A sliding sum of squares gives every window position in one pass.
  double window = 0.0, loudest = 0.0;
  for (size_t i = 0; i < samples.size(); ++i) {
    window += static_cast<double>(samples[i]) * samples[i];
    if (i >= kLevelWindowFrames) {
      double leaving = samples[i - kLevelWindowFrames];
      window -= leaving * leaving;
    }
    loudest = std::max(loudest, window);
  }
  if (loudest <= 1e-20) return -std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(loudest / kLevelWindowFrames);
}

size_t LeadingSilentFrames(const std::vector<float>& samples) {
  size_t i = 0;
  while (i < samples.size() && std::fabs(samples[i]) <= kSilenceThreshold) ++i;
  return i;
}

SoundMeasure MeasureSound(const AudioFileInfo& info) {
  SoundMeasure m;
  if (info.verdict != AudioVerdict::kPlayable) return m;
  m.looked = true;
  m.seconds = static_cast<double>(info.frames) / kGameRate;
  size_t leading = LeadingSilentFrames(info.samples);
  m.silent = leading == info.samples.size();
  m.leadingMs = 1000.0 * static_cast<double>(leading) / kGameRate;
  m.levelDb = ShortClipLevelDb(info.samples);
  m.clippedRuns = info.clippedRuns;
  return m;
}

std::string RateWarning(uint32_t rate) {
  if (rate == 0 || rate == kGameRate) return "";
  // The game plays rate's frames in 44100 Hz time: faster and higher below 44100.
  double speed = static_cast<double>(kGameRate) / rate;
  double semitones = 12.0 * std::log2(speed);
  std::string text = speed < 1.0 ? Printf("plays %.1f%% slower and %.1f semitones lower",
                                          100.0 * (1.0 - speed), -semitones)
                                 : Printf("plays %.1f%% faster and %.1f semitones higher",
                                          100.0 * (speed - 1.0), semitones);
  return text + ": export at 44100 Hz";
}

std::vector<std::string> FileWarnings(const AudioFileInfo& info, const SoundMeasure& measure) {
  std::vector<std::string> warnings;
  std::string rate = RateWarning(info.sampleRate);
  if (!rate.empty()) warnings.push_back(rate);
  if (!measure.looked) return warnings;
  if (measure.silent) {
    warnings.push_back("holds only silence: it plays nothing");
    return warnings;
  }
  if (measure.leadingMs > kLeadingSilenceLimitMs) {
    warnings.push_back(
        Printf("every step starts %.0f ms late: the file begins with silence; "
               "trim it",
               measure.leadingMs));
  }
  if (measure.clippedRuns > 0) {
    warnings.push_back(
        Printf("clipped in %.0f places: it will crackle; export it again at a "
               "lower level",
               measure.clippedRuns));
  }
  if (measure.seconds > kLengthLimitSeconds) {
    warnings.push_back(
        Printf("lasts %.1f s in the game: it overlaps the next steps; keep it "
               "under %.1f s",
               measure.seconds, kLengthLimitSeconds));
  }
  return warnings;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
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
    default:
      break;
  }
  std::string what = AudioFormatText(info);
  if (info.container == AudioContainer::kOgg) what = "an Ogg stream that is not Vorbis";
  if (name != nullptr) what += std::string(", ") + name;
  return "no decoder for this format (" + what + "): export as 16-bit PCM WAV";
}

}  // namespace tessaline
