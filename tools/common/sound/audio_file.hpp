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
  kRiffWave,  // RIFF/WAVE holding PCM or float (RF64 is not taken)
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
  kPlayable = 0,    // the library plays it, and its samples are in AudioFileInfo::samples
  kPlayableOpaque,  // the library plays it (OGG, MP3), but its samples cannot be read here
  kEmpty,           // no bytes at all
  kTruncated,       // a header stops before its end, the sound data stops before the length
                    // its header gives, or there are no sample bytes at all
  kNoSignature,     // no audio signature the library knows
  kChunkPastEnd,    // a chunk other than the sound data runs past the end of the file
  kNoDecoder,       // a format the library has no decoder for (ADPCM, other format tags)
  kBadFormat,       // format fields that describe no sound: no channels, rate 0, a frame size
                    // that does not fit the sample size
  kUndecodable,     // a compressed stream that does not decode: an MP3 without two frames in
                    // a row, an Ogg Vorbis stream whose headers or first audio do not decode
};

struct AudioFileInfo {
  AudioVerdict verdict = AudioVerdict::kNoSignature;
  AudioContainer container = AudioContainer::kUnknown;
  AudioEncoding encoding = AudioEncoding::kUnknown;
  uint16_t formatTag = 0;   // RIFF/WAVE: the format tag, or the sub-format's for an extensible
                            // header; 0 otherwise
  bool extensible = false;  // RIFF/WAVE with format tag 0xFFFE
  uint16_t channels = 0;    // also for OGG and MP3 when their first header says
  uint32_t sampleRate = 0;  // also for OGG and MP3 when their first header says
  uint16_t bitsPerSample = 0;
  uint64_t frames = 0;  // frames of sound (kPlayable only)
  // kPlayable only: the sound mixed down to one channel (the mean of the channels), as
  // floats where 1.0 is full scale; integer PCM is scaled so that its largest value reads
  // just below 1.0 and float samples are taken as they are (they may exceed 1.0).
  std::vector<float> samples;
  // kPlayable only, over the decoded frames and every channel before the mix: the largest
  // magnitude, and the number of runs of three or more consecutive samples of one channel
  // at full scale (the extreme codes of integer PCM, 1.0 or beyond for float), the usual
  // sign that a recording was clipped rather than merely normalised to 0 dBFS.
  float peak = 0.0f;
  uint32_t clippedRuns = 0;
  // Ogg and MP3 (kPlayableOpaque): where the compressed stream lies in the bytes judged, for a
  // decoder to take it from there.
  uint64_t streamOffset = 0;
  uint64_t streamSize = 0;
};

// Judges size bytes. Never reads outside them, never throws, and caps what it decodes at
// maxFrames frames (the rest is counted in frames but not decoded).
AudioFileInfo ProbeAudioFile(const uint8_t* bytes, size_t size, uint64_t maxFrames = 44100ull * 60);

// As ProbeAudioFile, but for kPlayable the samples are every channel's, interleaved, with no
// mix: channels x decoded frames of them.
AudioFileInfo ProbeAudioFileChannels(const uint8_t* bytes, size_t size, uint64_t maxFrames);

// A short English text for a verdict: "plays", "plays, but cannot be looked inside",
// "empty file", "truncated", "no audio signature", "a chunk size runs past the end of the
// file", "no decoder for this format", "format fields that describe no sound". Naming the
// format tag of a kNoDecoder file is the caller's job.
const char* AudioVerdictText(AudioVerdict verdict);

// "16-bit PCM", "24-bit PCM (extensible)", "32-bit float", "Ogg Vorbis", "MP3", "AIFF 16-bit",
// or "format tag 0x0002" for a RIFF/WAVE format without a decoder.
std::string AudioFormatText(const AudioFileInfo& info);

}  // namespace tessaline
