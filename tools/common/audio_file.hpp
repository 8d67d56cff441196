// What the real audio library will make of one sound file, judged from its bytes: whether it
// can be played at all, in which container and encoding, and (for the formats whose samples
// can be read here) the samples themselves. The doctor and the preview's rendering library
// both judge files this way, so that neither borrows the stand-in library's narrower rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

enum class AudioContainer : uint8_t {
  kUnknown = 0,
  kRiffWave,  // RIFF/WAVE (also RF64 is not taken)
  kAiff,      // FORM/AIFF or FORM/AIFC (uncompressed)
  kOgg,       // an Ogg stream ("OggS"), bare or inside a RIFF/WAVE wrapper
  kMp3,       // MPEG audio frames (or an ID3 tag before them), bare or in a RIFF/WAVE wrapper
};

enum class AudioEncoding : uint8_t {
  kUnknown = 0,
  kPcmInt,    // integer PCM, 8 (unsigned), 16, 24 or 32 bit
  kPcmFloat,  // IEEE float, 32 or 64 bit
  kOggVorbis,
  kMpeg,
};

enum class AudioVerdict : uint8_t {
  kPlayable = 0,      // the library plays it, and its samples are in AudioFileInfo::samples
  kPlayableOpaque,    // the library plays it (OGG, MP3), but its samples cannot be read here
  kEmpty,             // no bytes at all
  kTruncated,         // a header stops before its end, or there are no sample bytes at all
  kNoSignature,       // no audio signature the library knows
  kChunkPastEnd,      // a chunk's size runs past the end of the file
  kNoDecoder,         // a format the library has no decoder for (ADPCM, other format tags)
};

struct AudioFileInfo {
  AudioVerdict verdict = AudioVerdict::kNoSignature;
  AudioContainer container = AudioContainer::kUnknown;
  AudioEncoding encoding = AudioEncoding::kUnknown;
  uint16_t formatTag = 0;  // RIFF/WAVE: the format tag, or the sub-format's for an extensible
                           // header; 0 otherwise
  bool extensible = false; // RIFF/WAVE with format tag 0xFFFE
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 0;
  uint64_t frames = 0;  // frames of sound (kPlayable only)
  // kPlayable only: the sound mixed down to one channel (the mean of the channels), as
  // floats where 1.0 is full scale; integer PCM is scaled so that its largest value reads
  // just below 1.0 and float samples are taken as they are (they may exceed 1.0).
  std::vector<float> samples;
};

// Judges size bytes. Never reads outside them, never throws, and caps what it decodes at
// maxFrames frames (the rest is counted in frames but not decoded).
AudioFileInfo ProbeAudioFile(const uint8_t* bytes, size_t size,
                             uint64_t maxFrames = 44100ull * 60);

// A short English text for a verdict: "plays", "plays (not looked inside)", "empty file",
// "truncated", "no audio signature", "a chunk size runs past the end of the file",
// "no decoder for this format" (the last with the format tag when one is known is
// AudioVerdictText's caller's job).
const char* AudioVerdictText(AudioVerdict verdict);

// "16-bit PCM", "24-bit PCM (extensible)", "32-bit float", "Ogg Vorbis", "MP3", "AIFF 16-bit".
std::string AudioFormatText(const AudioFileInfo& info);

}  // namespace tessaline
