// Any bytes as a sound file: the judge never reads outside them, and what it calls playable
// is consistent with the bytes it was given, and with what the doctor measures from it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/sound/audio_decode.hpp"
#include "common/sound/audio_file.hpp"
#include "common/sound/wav_codecs.hpp"
#include "sound_report.hpp"

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that the sanitizer sees a read one past the end.
  std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* start = bytes.empty() ? nullptr : bytes.data();
  AudioFileInfo info = ProbeAudioFile(start, bytes.size(), 4096);
  AudioFormatText(info);
  if (AudioVerdictText(info.verdict) == nullptr) std::abort();
  if (size == 0 && info.verdict != AudioVerdict::kEmpty) std::abort();
  // The decoder takes what the judge takes, keeps its channels whole, and gives a reason
  // for whatever it refuses.
  tools::DecodedAudio decoded = tools::DecodeAudio(start, bytes.size());
  if (decoded.ok) {
    if (decoded.channels <= 0 || decoded.sampleRate <= 0 || decoded.samples.empty() ||
        decoded.samples.size() % decoded.channels != 0 ||
        decoded.samples.size() > tools::kMaxDecodedSamples)
      std::abort();
  } else if (decoded.reason.empty() || (info.verdict == AudioVerdict::kPlayable &&
                                        info.sampleRate <= tools::kMaxSampleRateHz)) {
    std::abort();
  }
  // import's decoder of the codecs the library does not play holds to the same.
  tools::DecodedAudio recording = tools::DecodeRecording(start, bytes.size());
  if (recording.ok
          ? recording.channels <= 0 || recording.sampleRate <= 0 || recording.samples.empty() ||
                recording.samples.size() % recording.channels != 0 ||
                recording.samples.size() > tools::kMaxDecodedSamples
          : recording.reason.empty())
    std::abort();
  if (info.verdict != AudioVerdict::kPlayable) {
    if (!info.samples.empty() || info.frames != 0) std::abort();
    RefusalText(info);
    return 0;
  }
  // Every frame it counts is held in the bytes, and it decodes at most what it was allowed.
  uint64_t frameBytes = static_cast<uint64_t>(info.channels) * ((info.bitsPerSample + 7) / 8);
  if (info.channels == 0 || info.sampleRate == 0 || frameBytes == 0) std::abort();
  if (info.frames == 0 || info.frames * frameBytes > size) std::abort();
  if (info.samples.size() != (info.frames < 4096 ? info.frames : 4096)) std::abort();
  for (float v : info.samples) {
    if (std::isnan(v) || std::fabs(v) > info.peak + 1e-6f) std::abort();
  }
  SoundMeasure measure = MeasureSound(info);
  if (measure.leadingMs < 0.0 || (!measure.silent && std::isnan(measure.levelDb))) std::abort();
  FileWarnings(info, measure);
  return 0;
}
