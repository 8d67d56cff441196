// The file judge against files exported the way editors write them: which ones the real
// library plays, why the others are refused, and that the samples read back as written.
#include "audio_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/doubles/audio_fixtures.hpp"

namespace tessaline {
namespace {

// Builds sound files in memory, damages some of them at chosen bytes, and compares what
// ProbeAudioFile reports with what is expected. A table of named cases pairs file bytes with a
// verdict, container, encoding and format fields, and one test walks it. The other tests cover
// what the table leaves out: sample values, the mix to one channel, clipping counts, the decode
// cap and files cut at every length. The offsets used to patch WAVE files rely on the fixture
// writing a plain 44-byte header: RIFF header up to 12, format chunk up to 36, data chunk header
// up to 44.
constexpr AudioVerdict kPlays = AudioVerdict::kPlayable;
constexpr AudioVerdict kOpaque = AudioVerdict::kPlayableOpaque;

// Spread gives every channel the same tone, so the frame count is rate times seconds whatever the
// channel count: 44100 x 0.1 = 4410, and 9600 at 96 kHz. The frame counts in the table depend on
// this default length.
std::vector<uint8_t> Wav(uint16_t tag, uint16_t bits, uint16_t channels, uint32_t rate,
                         bool extensible = false, double seconds = 0.1) {
  return BuildWavFile(WavExport{tag, bits, channels, rate, extensible},
                      Spread(Tone(rate, seconds, 0.5), channels));
}

// The first keep bytes of a file, as a copy cut short leaves it.
std::vector<uint8_t> Cut(std::vector<uint8_t> file, size_t keep) {
  // keep must not exceed the file's size, or resize would pad with zero bytes instead of cutting.
  // The file is taken by value, so the caller's copy stays whole for later cases.
  file.resize(keep);
  return file;
}

// One row: the input bytes and what the judge must report for them. Refused files have
// expectations for the format fields too, since these hold what was learnt before the refusal: a
// file cut within its samples still reports 1 channel, 44100 Hz and 16 bits, while one cut inside
// its format chunk reports zeros.
struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  AudioVerdict verdict;
  AudioContainer container;
  AudioEncoding encoding;
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  uint64_t frames;  // for kPlayable
  const char* format;
};

// The patched WAVE files are copies of pcm16, which is itself a playable row, so a different
// verdict can be put down to the one change made.
std::vector<Case> Cases() {
  using C = AudioContainer;
  using E = AudioEncoding;
  std::vector<uint8_t> pcm16 = Wav(1, 16, 1, 44100);
  std::vector<uint8_t> lyingList = pcm16;
  // A LIST chunk after the data whose size runs past the end is never looked at ...
  lyingList.insert(lyingList.end(), {'L', 'I', 'S', 'T', 0xFF, 0, 0, 0});
  // ... but one before the data hides the sound.
  std::vector<uint8_t> listFirst(pcm16.begin(), pcm16.begin() + 36);
  // The size field reads 0x1000 = 4096 in little-endian order, but just the four bytes of INFO
  // belong to the chunk. Its claimed body starts at byte 44 and so covers the real data chunk
  // header, ending at 44 + 4096 = 4140, in the middle of the samples.
  listFirst.insert(listFirst.end(), {'L', 'I', 'S', 'T', 0x00, 0x10, 0, 0, 'I', 'N', 'F', 'O'});
  listFirst.insert(listFirst.end(), pcm16.begin() + 36, pcm16.end());
  std::vector<uint8_t> streamed = pcm16;  // data size left at 0xFFFFFFFF by a pipe writer
  // Bytes 40 to 43 hold the data chunk's size. The row still expects 4410 frames, so the length
  // must come from the bytes present; in truncated_data an ordinary size that exceeds them is
  // refused instead.
  std::fill_n(streamed.begin() + 40, 4, 0xFF);
  std::vector<uint8_t> noChannels = pcm16;
  // Byte 22 is the low byte of the channel count. The high byte is already 0 in a mono file, so
  // this makes the count 0 and leaves the rate and sample size readable.
  noChannels[22] = 0;
  std::vector<uint8_t> opus = BuildOggVorbisStart(1, 48000);
  // An Ogg page header with one segment takes 27 + 1 bytes, so offset 28 is where the first packet
  // starts and where the codec names itself. The container is still recognised, but the row
  // expects no encoding, channels or rate.
  std::memcpy(opus.data() + 28, "OpusHead", 8);
  std::vector<uint8_t> text = {'t', 'h', 'i', 's', ' ', 'i', 's', ' ', 't', 'e', 'x', 't'};
  std::vector<uint8_t> ogg = BuildOggVorbisFile(2, 48000);
  // The identification header lies within these 1000 bytes, so channels and rate are known, but
  // the headers after it are incomplete.
  std::vector<uint8_t> oggSetupCut(ogg.begin(), ogg.begin() + 1000);
  std::vector<uint8_t> oggSetupDamaged = ogg;
  // XOR with a nonzero value changes each of these 60 bytes while the file keeps its length, so
  // the failure is one of decoding and not of missing bytes.
  for (size_t i = 200; i < 260; ++i) oggSetupDamaged[i] ^= 0x5A;
  std::vector<uint8_t> mp3Junk = BuildMp3Frames(44100, 2, 1);
  // The text stands where a second frame header should be. With bytes there that are no header the
  // stream is undecodable; with nothing there, as in mp3_one_frame, it is truncated.
  mp3Junk.insert(mp3Junk.end(), text.begin(), text.end());
  // Too short to give channels or rate, so the row that wraps it expects the 1 channel and 44100
  // Hz of the WAVE header around it.
  std::vector<uint8_t> oggSignatureOnly = {'O', 'g', 'g', 'S'};
  // The content outranks the format tag: an Ogg stream in a wrapper tagged as PCM is still
  // expected as Ogg. Compressed rows expect 0 bits and 0 frames, because those fields are filled
  // for sound whose samples can be read.
  return {
      {"pcm8", Wav(1, 8, 1, 44100), kPlays, C::kRiffWave, E::kPcmInt, 1, 44100, 8, 4410,
       "8-bit PCM"},
      {"pcm16", pcm16, kPlays, C::kRiffWave, E::kPcmInt, 1, 44100, 16, 4410, "16-bit PCM"},
      {"pcm24_48k", Wav(1, 24, 1, 48000), kPlays, C::kRiffWave, E::kPcmInt, 1, 48000, 24, 4800,
       "24-bit PCM"},
      {"pcm32", Wav(1, 32, 2, 44100), kPlays, C::kRiffWave, E::kPcmInt, 2, 44100, 32, 4410,
       "32-bit PCM"},
      {"float32", Wav(3, 32, 1, 44100), kPlays, C::kRiffWave, E::kPcmFloat, 1, 44100, 32, 4410,
       "32-bit float"},
      {"float64", Wav(3, 64, 2, 22050), kPlays, C::kRiffWave, E::kPcmFloat, 2, 22050, 64, 2205,
       "64-bit float"},
      {"extensible16", Wav(1, 16, 1, 44100, true), kPlays, C::kRiffWave, E::kPcmInt, 1, 44100, 16,
       4410, "16-bit PCM (extensible)"},
      {"extensible24_48k_stereo", Wav(1, 24, 2, 48000, true), kPlays, C::kRiffWave, E::kPcmInt, 2,
       48000, 24, 4800, "24-bit PCM (extensible)"},
      {"extensible_float", Wav(3, 32, 2, 96000, true), kPlays, C::kRiffWave, E::kPcmFloat, 2, 96000,
       32, 9600, "32-bit float (extensible)"},
      {"aiff16", BuildAiffFile(16, 2, 44100, Spread(Tone(44100, 0.1, 0.5), 2)), kPlays, C::kAiff,
       E::kPcmInt, 2, 44100, 16, 4410, "AIFF 16-bit"},
      {"aiff24_48k", BuildAiffFile(24, 1, 48000, Tone(48000, 0.1, 0.5)), kPlays, C::kAiff,
       E::kPcmInt, 1, 48000, 24, 4800, "AIFF 24-bit"},
      {"ogg_bare", BuildOggVorbisFile(2, 44100), kOpaque, C::kOgg, E::kOggVorbis, 2, 44100, 0, 0,
       "Ogg Vorbis"},
      {"ogg_in_wav", WrapInWav(0x6771, 2, 48000, ogg), kOpaque, C::kOgg, E::kOggVorbis, 2, 48000, 0,
       0, "Ogg Vorbis"},
      {"ogg_in_pcm_tagged_wav", WrapInWav(1, 1, 44100, BuildOggVorbisFile(1, 44100)), kOpaque,
       C::kOgg, E::kOggVorbis, 1, 44100, 0, 0, "Ogg Vorbis"},
      // An Ogg stream plays only once its headers and first audio decode.
      {"ogg_identification_only", BuildOggVorbisStart(2, 44100), AudioVerdict::kTruncated, C::kOgg,
       E::kOggVorbis, 2, 44100, 0, 0, "Ogg Vorbis"},
      {"ogg_cut_in_setup", oggSetupCut, AudioVerdict::kTruncated, C::kOgg, E::kOggVorbis, 2, 48000,
       0, 0, "Ogg Vorbis"},
      {"ogg_damaged_setup", oggSetupDamaged, AudioVerdict::kUndecodable, C::kOgg, E::kOggVorbis, 2,
       48000, 0, 0, "Ogg Vorbis"},
      {"ogg_signature_only_in_wav", WrapInWav(1, 1, 44100, oggSignatureOnly),
       AudioVerdict::kTruncated, C::kOgg, E::kOggVorbis, 1, 44100, 0, 0, "Ogg Vorbis"},
      // MP3 plays only with two frame headers in a row: one sync word is no stream.
      {"mp3_bare", BuildMp3Frames(44100, 2, 2), kOpaque, C::kMp3, E::kMpeg, 2, 44100, 0, 0, "MP3"},
      {"mp3_id3", BuildMp3Frames(48000, 1, 2, true), kOpaque, C::kMp3, E::kMpeg, 1, 48000, 0, 0,
       "MP3"},
      {"mp3_in_wav", WrapInWav(0x55, 2, 44100, BuildMp3Frames(44100, 2, 3)), kOpaque, C::kMp3,
       E::kMpeg, 2, 44100, 0, 0, "MP3"},
      {"mp3_one_frame", BuildMp3Frames(44100, 2, 1), AudioVerdict::kTruncated, C::kMp3, E::kMpeg, 2,
       44100, 0, 0, "MP3"},
      {"mp3_sync_word_only",
       {0xFF, 0xFB, 0x90, 0x00},
       AudioVerdict::kTruncated,
       C::kMp3,
       E::kMpeg,
       2,
       44100,
       0,
       0,
       "MP3"},
      {"mp3_junk_after_a_frame", mp3Junk, AudioVerdict::kUndecodable, C::kMp3, E::kMpeg, 2, 44100,
       0, 0, "MP3"},
      {"mp3_tag_with_one_data_byte", WrapInWav(0x55, 1, 44100, {0xFF}), AudioVerdict::kTruncated,
       C::kMp3, E::kMpeg, 1, 44100, 0, 0, "MP3"},
      {"adpcm", Wav(2, 4, 1, 44100), AudioVerdict::kNoDecoder, C::kRiffWave, E::kUnknown, 1, 44100,
       16, 0, "format tag 0x0002"},
      {"pcm12", Wav(1, 12, 1, 44100), AudioVerdict::kNoDecoder, C::kRiffWave, E::kPcmInt, 1, 44100,
       12, 0, "12-bit PCM"},
      {"opus", opus, AudioVerdict::kNoDecoder, C::kOgg, E::kUnknown, 0, 0, 0, 0, "unknown format"},
      {"truncated_data", Cut(pcm16, pcm16.size() - 100), AudioVerdict::kTruncated, C::kRiffWave,
       E::kPcmInt, 1, 44100, 16, 0, "16-bit PCM"},
      {"truncated_format", Cut(pcm16, 30), AudioVerdict::kTruncated, C::kRiffWave, E::kUnknown, 0,
       0, 0, 0, "unknown format"},
      {"no_data_bytes", Cut(pcm16, 44), AudioVerdict::kTruncated, C::kRiffWave, E::kPcmInt, 1,
       44100, 16, 0, "16-bit PCM"},
      {"signature_only", Cut(pcm16, 3), AudioVerdict::kTruncated, C::kRiffWave, E::kUnknown, 0, 0,
       0, 0, "unknown format"},
      {"chunk_past_end", listFirst, AudioVerdict::kChunkPastEnd, C::kRiffWave, E::kUnknown, 0, 0, 0,
       0, "unknown format"},
      {"chunk_past_end_after_data", lyingList, kPlays, C::kRiffWave, E::kPcmInt, 1, 44100, 16, 4410,
       "16-bit PCM"},
      {"streamed_data_size", streamed, kPlays, C::kRiffWave, E::kPcmInt, 1, 44100, 16, 4410,
       "16-bit PCM"},
      {"no_channels", noChannels, AudioVerdict::kBadFormat, C::kRiffWave, E::kPcmInt, 0, 44100, 16,
       0, "16-bit PCM"},
      {"empty", {}, AudioVerdict::kEmpty, C::kUnknown, E::kUnknown, 0, 0, 0, 0, "unknown format"},
      {"no_signature", text, AudioVerdict::kNoSignature, C::kUnknown, E::kUnknown, 0, 0, 0, 0,
       "unknown format"},
  };
}

TEST(AudioFile, JudgesEachExportAsTheLibraryDoes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    AudioFileInfo info = ProbeAudioFile(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(info.verdict, c.verdict) << AudioVerdictText(info.verdict);
    EXPECT_EQ(info.container, c.container);
    EXPECT_EQ(info.encoding, c.encoding);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.sampleRate, c.rate);
    EXPECT_EQ(info.bitsPerSample, c.bits);
    EXPECT_EQ(info.frames, c.frames);
    EXPECT_EQ(AudioFormatText(info), c.format);
    if (c.verdict == kPlays) {
      // The longest row has 9600 frames, far below the default decode cap, so every frame must
      // have been decoded.
      ASSERT_EQ(info.samples.size(), c.frames);
    } else {
      EXPECT_TRUE(info.samples.empty());
    }
  }
}

// The decoded samples match what was written, to the precision of each format, so that a
// level measured from them is the same for PCM and float.
TEST(AudioFile, SamplesReadBackAtFullScale) {
  struct Export {
    const char* name;
    WavExport format;
    double tolerance;
  };
  // Each integer tolerance is about one code step of the format. The 32-bit case is limited by the
  // precision of float instead, and the float files must come back unchanged but for the 1e-7
  // added at the comparison.
  const Export exports[] = {
      {"pcm8", {1, 8, 1, 44100, false}, 1.0 / 128},
      {"pcm16", {1, 16, 2, 44100, false}, 1.0 / 32768},
      {"pcm24", {1, 24, 1, 48000, true}, 1.0 / 8388608},
      {"pcm32", {1, 32, 1, 44100, false}, 1e-7},
      {"float32", {3, 32, 2, 44100, false}, 0.0},
      {"float64", {3, 64, 1, 44100, false}, 0.0},
  };
  std::vector<float> tone = Tone(44100, 0.05, 0.7, 1000.0);
  for (const Export& e : exports) {
    SCOPED_TRACE(e.name);
    // Equal channels have the tone itself as their mean, so the mixed samples can be compared with
    // it directly. The rate in the header may differ from the tone's, as for pcm24, because
    // samples are matched by index.
    std::vector<uint8_t> file = BuildWavFile(e.format, Spread(tone, e.format.channels));
    AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
    // Stops the test on a size mismatch, since the loop below indexes both vectors.
    ASSERT_EQ(info.samples.size(), tone.size());
    for (size_t i = 0; i < tone.size(); ++i) {
      ASSERT_NEAR(info.samples[i], tone[i], e.tolerance + 1e-7) << "sample " << i;
    }
    EXPECT_NEAR(info.peak, 0.7, 0.01);
    EXPECT_EQ(info.clippedRuns, 0u);
  }
  std::vector<float> aiffTone = Tone(44100, 0.05, -0.25, 300.0);
  // AIFF stores its samples big-endian, so this takes a different reading path from the WAVE
  // cases; swapped bytes would miss the tolerance by far.
  std::vector<uint8_t> aiff = BuildAiffFile(16, 1, 44100, aiffTone);
  AudioFileInfo info = ProbeAudioFile(aiff.data(), aiff.size());
  ASSERT_EQ(info.samples.size(), aiffTone.size());
  for (size_t i = 0; i < aiffTone.size(); ++i) {
    ASSERT_NEAR(info.samples[i], aiffTone[i], 1.0 / 32768) << "aiff sample " << i;
  }
}

TEST(AudioFile, ChannelsAreMixedToTheirMean) {
  // Three stereo frames, interleaved: (0.5, -0.5) has mean 0, (0.25, 0.75) has 0.5 and (-1, 0) has
  // -0.5. The largest mixed magnitude is therefore 0.5, which tells a peak taken after the mix
  // from the 1.0 expected.
  std::vector<float> frames = {0.5f, -0.5f, 0.25f, 0.75f, -1.0f, 0.0f};
  std::vector<uint8_t> file = BuildWavFile(WavExport{3, 32, 2, 44100, false}, frames);
  AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
  ASSERT_EQ(info.samples.size(), 3u);
  EXPECT_FLOAT_EQ(info.samples[0], 0.0f);
  EXPECT_FLOAT_EQ(info.samples[1], 0.5f);
  EXPECT_FLOAT_EQ(info.samples[2], -0.5f);
  EXPECT_FLOAT_EQ(info.peak, 1.0f);  // taken before the mix
}

// A loud export clipped in the file shows runs at full scale; one normalised to 0 dBFS
// touches full scale only in single samples and is not clipping.
TEST(AudioFile, ClippingIsRunsAtFullScale) {
  struct Clip {
    const char* name;
    WavExport format;
    double amplitude;
    bool clipped;
  };
  // At 440 Hz and 44.1 kHz neighbouring samples are 3.6 degrees apart. Of three in a row at least
  // one is that far from the crest, where a tone of amplitude 1.0 has fallen to 0.998, so no run
  // forms. At amplitude 1.2 some 18 samples around each crest are beyond full scale.
  const Clip clips[] = {
      {"pcm16 overdriven", {1, 16, 1, 44100, false}, 2.0, true},
      {"pcm8 overdriven", {1, 8, 1, 44100, false}, 1.5, true},
      {"pcm24 overdriven", {1, 24, 2, 44100, false}, 1.2, true},
      {"float beyond 1.0", {3, 32, 1, 44100, false}, 1.5, true},
      {"pcm16 at 0 dBFS", {1, 16, 1, 44100, false}, 1.0, false},
      {"float at 0 dBFS", {3, 32, 1, 44100, false}, 0.999, false},
  };
  for (const Clip& c : clips) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file =
        BuildWavFile(c.format, Spread(Tone(44100, 0.1, c.amplitude), c.format.channels));
    AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
    ASSERT_EQ(info.verdict, kPlays);
    if (c.clipped) {
      // A 440 Hz tone clips twice per cycle: 88 runs in 0.1 s.
      EXPECT_GE(info.clippedRuns, 80u);
    } else {
      EXPECT_EQ(info.clippedRuns, 0u);
    }
  }
}

TEST(AudioFile, DecodesNoMoreThanAskedButCountsEveryFrame) {
  std::vector<uint8_t> file = Wav(1, 16, 1, 44100, false, 1.0);
  // The cap limits the samples kept, while frames still gives the sound's full length: 1000
  // against 44100.
  AudioFileInfo info = ProbeAudioFile(file.data(), file.size(), 1000);
  EXPECT_EQ(info.verdict, kPlays);
  EXPECT_EQ(info.frames, 44100u);
  EXPECT_EQ(info.samples.size(), 1000u);
}

// Every cut of a valid file is judged without reading outside it, and none is taken as
// playable with sound data it does not hold.
TEST(AudioFile, EveryPrefixOfAFileIsJudgedSafely) {
  // The sounds last a millisecond because every length is tried, which makes the work grow with
  // the square of the file size.
  const std::vector<uint8_t> files[] = {
      Wav(1, 16, 2, 44100, true, 0.001), BuildAiffFile(16, 1, 44100, Tone(44100, 0.001, 0.5)),
      BuildOggVorbisFile(1, 44100), BuildMp3Frames(44100, 1, 2, true)};
  for (const std::vector<uint8_t>& file : files) {
    for (size_t keep = 0; keep < file.size(); ++keep) {
      // A fresh vector of exactly keep bytes, so that a memory checker can notice a read past the
      // cut, which it could not if the whole file lay behind it.
      std::vector<uint8_t> cut(file.begin(), file.begin() + keep);
      AudioFileInfo info = ProbeAudioFile(cut.data(), cut.size());
      SCOPED_TRACE(keep);
      if (info.verdict == kPlays) {
        // The sound claimed, in bytes, must fit in what was kept: 44 stereo 16-bit frames need 44
        // x 2 x 16 / 8 = 176.
        EXPECT_LE(info.frames * info.channels * info.bitsPerSample / 8, keep);
      }
    }
  }
}

}  // namespace
}  // namespace tessaline
