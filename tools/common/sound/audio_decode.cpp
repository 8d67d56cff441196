/*
 * Turns a sound file in memory into interleaved samples, or into a refusal that carries its
 * reason. A first probe with a limit of zero frames gives a verdict that picks the path. Vorbis
 * streams go to their own decoder, MP3 and unsupported formats are refused, and PCM or float is
 * probed again for its samples.
 */
#include "audio_decode.hpp"

#include <cmath>
#include <utility>

#include "audio_file.hpp"

namespace tessaline::tools {

namespace {

const char* FormatName(const AudioFileInfo& info) {
  bool aiff = info.container == AudioContainer::kAiff;
  if (info.encoding == AudioEncoding::kPcmFloat) {
    if (info.bitsPerSample == 64) return aiff ? "AIFF 64-bit float" : "WAV 64-bit float";
    return aiff ? "AIFF 32-bit float" : "WAV 32-bit float";
  }
  switch (info.bitsPerSample) {
    case 8:
      return aiff ? "AIFF 8-bit" : "WAV 8-bit PCM";
    case 16:
      return aiff ? "AIFF 16-bit" : "WAV 16-bit PCM";
    case 24:
      return aiff ? "AIFF 24-bit" : "WAV 24-bit PCM";
    default:
      return aiff ? "AIFF 32-bit" : "WAV 32-bit PCM";
  }
}

}  // namespace

DecodedAudio DecodeAudio(const uint8_t* data, size_t size) {
  // A first look decodes nothing, so that the size is known before any of it is held.
  AudioFileInfo shape = ProbeAudioFile(data, size, 0);
  switch (shape.verdict) {
    case AudioVerdict::kPlayable:
      break;
    case AudioVerdict::kPlayableOpaque:
      if (shape.encoding == AudioEncoding::kOggVorbis) {
        // The stream may sit inside a WAV wrapper, so decoding starts at the offset the probe
        // found, 0 for a bare Ogg file.
        return DecodeVorbis(data + shape.streamOffset, static_cast<size_t>(shape.streamSize));
      }
      return RefusedAudio(
          "MP3: cannot look inside (no MP3 decoder that builds into the Windows tools): "
          "export it as WAV or Ogg",
          "MP3");
    case AudioVerdict::kNoDecoder:
      return RefusedAudio(std::string(AudioVerdictText(shape.verdict)) + " (" +
                          AudioFormatText(shape) + ")");
    default:
      return RefusedAudio(AudioVerdictText(shape.verdict));
  }
  if (shape.sampleRate > kMaxSampleRateHz) return RefusedAudio("a sample rate no recording has");
  // The probe counts all frames even when it decodes none. A sample takes at least one byte of the
  // file, so the product cannot overflow.
  if (shape.frames * shape.channels > kMaxDecodedSamples) {
    return RefusedAudio("too long: over six minutes of sound; cut it into shorter files",
                        FormatName(shape));
  }
  AudioFileInfo info = ProbeAudioFileChannels(data, size, shape.frames);
  DecodedAudio out;
  out.ok = info.verdict == AudioVerdict::kPlayable;
  out.reason = out.ok ? "" : AudioVerdictText(info.verdict);
  out.sampleRate = static_cast<int>(info.sampleRate);
  out.channels = info.channels;
  out.samples = std::move(info.samples);
  out.format = FormatName(info);
  if (info.encoding == AudioEncoding::kPcmInt && info.bitsPerSample > 0) {
    // Integer samples reach one step less above zero than below: 16 bits give 1 - 2^-15 =
    // 32767/32768, 8 bits give 127/128.
    out.fullScale = static_cast<float>(1.0 - std::ldexp(1.0, 1 - info.bitsPerSample));
  }
  return out;
}

}  // namespace tessaline::tools
