// The figures and warnings of one sound file, from its samples alone.
#include "sound_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "audio/sound_bank.hpp"
#include "catalog/settings.hpp"
#include "catalog/sound_categories.hpp"
#include "common/doubles/audio_fixtures.hpp"
#include "common/doubles/temp_dir.hpp"
#include "common/doubles/test_platform.hpp"
#include "common/report/console.hpp"
#include "common/sound/loudness.hpp"
#include "common/sound/wav_format.hpp"
#include "doctor_test_install.hpp"
#include "events/step_engine.hpp"
#include "host/host_game.hpp"
#include "pe_image.hpp"
#include "sound_report.hpp"

namespace tessaline::test {
namespace {

// The level is the one import sets: maximum momentary loudness of the file as the game plays
// it, at 44100 Hz whatever its rate, its channels mixed.
TEST(SoundReport, LevelIsTheLoudnessImportSets) {
  std::vector<float> tone = Tone(kGameRate, 0.3, 0.3);
  double reference = tools::MaxMomentaryLufs(tone.data(), tone.size(), kGameRate);
  // The same sound exported as 8, 16 and 24-bit PCM and as float reads the same level, and so
  // it does written at another rate (the game plays the same samples at 44100 Hz).
  for (WavExport format : {WavExport{1, 16}, WavExport{1, 24}, WavExport{3, 32}, WavExport{3, 64},
                           WavExport{1, 8}, WavExport{1, 16, 1, 48000}}) {
    std::vector<uint8_t> file = BuildWavFile(format, tone);
    AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
    EXPECT_NEAR(MeasureSound(info).levelDb, reference, format.bits == 8 ? 0.05 : 0.001)
        << format.formatTag << " " << format.bits << " " << format.rate;
  }
  std::vector<uint8_t> quiet = BuildWavFile(WavExport{}, Tone(kGameRate, 0.3, 0.3 / 8));
  AudioFileInfo info = ProbeAudioFile(quiet.data(), quiet.size());
  EXPECT_NEAR(MeasureSound(info).levelDb, reference - 18.06, 0.01);  // an eighth: -18.06 dB

  // Ogg Vorbis is measured from its decoded samples, like any WAV: the fixture's sine of peak
  // 0.5, 11025 frames (stereo: 12000, the right channel at half, so the mix is at three
  // quarters).
  for (uint16_t channels : {1, 2}) {
    std::vector<float> sine = Tone(kGameRate, (channels == 1 ? 11025.0 : 12000.0) / kGameRate,
                                   channels == 1 ? 0.5 : 0.375);
    double expected = tools::MaxMomentaryLufs(sine.data(), sine.size(), kGameRate);
    SCOPED_TRACE(channels);
    std::vector<uint8_t> ogg = BuildOggVorbisFile(channels, 44100);
    AudioFileInfo oggInfo = ProbeAudioFile(ogg.data(), ogg.size());
    ASSERT_EQ(oggInfo.verdict, AudioVerdict::kPlayableOpaque);
    SoundMeasure m = MeasureTake(oggInfo, ogg.data(), ogg.size());
    EXPECT_TRUE(m.looked);
    EXPECT_FALSE(m.silent);
    EXPECT_EQ(m.clippedRuns, 0u);
    EXPECT_NEAR(m.levelDb, expected, 0.3);
    EXPECT_NEAR(m.seconds, channels == 1 ? 0.25 : 12000.0 / kGameRate, 0.001);
  }
  // MP3 data plays, but is not decoded here: nothing is measured.
  std::vector<uint8_t> mp3 = BuildMp3Frames(44100, 2, 4);
  AudioFileInfo mp3Info = ProbeAudioFile(mp3.data(), mp3.size());
  EXPECT_FALSE(MeasureTake(mp3Info, mp3.data(), mp3.size()).looked);
}

TEST(SoundReport, RatesLeadingSilenceAndMedians) {
  EXPECT_EQ(RateWarning(44100), "");
  EXPECT_EQ(RateWarning(0), "");
  EXPECT_EQ(RateWarning(32000), "plays 37.8% faster and 5.6 semitones higher: export at 44100 Hz");
  EXPECT_EQ(RateWarning(88200), "plays 50.0% slower and 12.0 semitones lower: export at 44100 Hz");

  std::vector<float> samples = {0.0f, 0.01f, -0.01f, 0.0105f, 0.5f};
  EXPECT_EQ(LeadingSilentFrames(samples), 3u);
  EXPECT_EQ(LeadingSilentFrames({0.0f, 0.0f}), 2u);
  EXPECT_EQ(LeadingSilentFrames({-0.2f}), 0u);

  EXPECT_EQ(Median({}), 0.0);
  EXPECT_EQ(Median({-3.0, -20.0, -10.0}), -10.0);
  EXPECT_EQ(Median({-4.0, -2.0, -8.0, -6.0}), -5.0);

  // A 10 ms lead is allowed, 11 ms is not.
  for (auto [leading, warned] : {std::pair<size_t, bool>{441, false}, {486, true}}) {
    std::vector<float> tone(leading, 0.0f);
    std::vector<float> body = Tone(kGameRate, 0.1, 0.5);
    tone.insert(tone.end(), body.begin() + 1, body.end());
    std::vector<uint8_t> file = BuildWavFile(WavExport{}, tone);
    AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
    std::vector<FileWarning> warnings = FileWarnings(info, MeasureSound(info));
    EXPECT_EQ(warnings.size(), warned ? 1u : 0u) << leading;
  }
}

// import lowers a clipped recording's level, so its takes no longer reach full scale: the
// note it leaves in the file is what tells the doctor.
TEST(SoundReport, ATakeImportedFromAClippedRecordingSaysSo) {
  struct Case {
    const char* comment;
    bool warned;
  };
  const Case cases[] = {{"", false},
                        {"import: the recording clips in 173 places here", true},
                        {"recorded on the porch", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    std::vector<uint8_t> file = BuildWavFile(WavExport{}, Tone(kGameRate, 0.3, 0.3));
    if (*c.comment != '\0') AppendWavInfoComment(file, c.comment);
    AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
    ASSERT_EQ(info.verdict, AudioVerdict::kPlayable);
    std::vector<FileWarning> warnings =
        FileWarnings(info, MeasureTake(info, file.data(), file.size()));
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(warnings[0].kind, FileWarningKind::kClipping);
      EXPECT_EQ(warnings[0].text,
                "clipped before import: its recording clips in 173 places here, whose peaks are "
                "lost; record it lower and import it again");
    }
  }
}

// A step and what follows it: steady hiss well below the step makes a take mostly noise; a
// step's own decay, a quiet floor or a steady tone does not.
TEST(SoundReport, ATakeOfMostlyHissIsMostlyNoise) {
  struct Case {
    const char* name;
    double stepSeconds, tailSeconds, hissDbfs;
    bool warned;
  };
  const Case cases[] = {
      {"a step and 0.8 s of hiss at -33 dBFS", 0.2, 0.8, -33.0, true},
      {"a take of 0.15 s in all, over the same hiss", 0.1, 0.05, -33.0, false},
      {"a step over a floor at -75 dBFS", 0.2, 0.8, -75.0, false},
      {"a step alone", 0.4, 0.0, -200.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    size_t n = static_cast<size_t>((c.stepSeconds + c.tailSeconds) * kGameRate);
    std::vector<float> take(n);
    for (size_t i = 0; i < n; ++i) {
      double ms = 1000.0 * i / kGameRate;
      double v = std::pow(10.0, c.hissDbfs / 20.0) * noise(random);
      if (ms < 1000.0 * c.stepSeconds) v += 0.5 * std::exp(-ms / 30.0) * noise(random) / 3.0;
      take[i] = static_cast<float>(v);
    }
    std::vector<uint8_t> file = BuildWavFile(WavExport{}, take);
    AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
    std::vector<FileWarning> warnings = FileWarnings(info, MeasureSound(info));
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << (warnings.empty() ? "" : warnings[0].text);
    if (c.warned) {
      EXPECT_EQ(warnings[0].kind, FileWarningKind::kNoise);
      // The step stands out of the hiss for its first 70 ms.
      EXPECT_EQ(warnings[0].text.rfind("mostly noise: 0.9", 0), 0u) << warnings[0].text;
      EXPECT_NE(warnings[0].text.find(" of its 1.00 s is a steady hiss"), std::string::npos);
    }
  }
  // A long steady tone is the sound itself, not noise under it.
  std::vector<uint8_t> tone = BuildWavFile(WavExport{}, Tone(kGameRate, 1.0, 0.3));
  AudioFileInfo info = ProbeAudioFile(tone.data(), tone.size());
  EXPECT_TRUE(FileWarnings(info, MeasureSound(info)).empty());
}

// A take cut in the middle of a sound jumps at once to a level it had reached; a step's own
// start rises from near zero, however fast.
TEST(SoundReport, ATakeCutInTheMiddleOfASoundIsWarned) {
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  // A hard step: from zero to its peak in 0.1 ms, then a 40 ms decay; and a 60 Hz thump.
  // And the step after a faint scuff, 30 dB below it, of 10 ms.
  std::vector<float> step(kGameRate / 2), thump(kGameRate / 2), scuffed(kGameRate / 2);
  const size_t scuff = kGameRate / 100;
  for (size_t i = 0; i < step.size(); ++i) {
    double ms = 1000.0 * i / kGameRate;
    step[i] =
        static_cast<float>(std::min(1.0, ms / 0.1) * std::exp(-ms / 40.0) * 0.3 * noise(random));
    thump[i] = static_cast<float>(0.8 * std::exp(-ms / 60.0) *
                                  std::sin(2 * std::numbers::pi * 60 * ms / 1e3));
    scuffed[i] = i < scuff ? static_cast<float>(0.3 * 0.03 * noise(random)) : step[i - scuff];
  }
  // The first sample from `ms` on that stands at least at `share` of its next millisecond's
  // loudest (or at most, with share < 0).
  auto cutAt = [](const std::vector<float>& take, double ms, double share) {
    const size_t window = kGameRate / 1000;
    for (size_t i = static_cast<size_t>(ms * kGameRate / 1000); i + window < take.size(); ++i) {
      float loudest = 0.0f;
      for (size_t k = i; k < i + window; ++k) loudest = std::max(loudest, std::fabs(take[k]));
      double at = std::fabs(take[i]) / loudest;
      if (share > 0 ? at >= share : at <= -share) return i;
    }
    return take.size();
  };
  struct Case {
    const char* name;
    const std::vector<float>* take;
    double cutMs, share;
    bool warned;
  };
  const Case cases[] = {
      {"a hard step from its start", &step, 0.0, 0.0, false},
      {"the step cut 15 ms in, on a loud sample", &step, 15.0, 0.8, true},
      {"the step cut 15 ms in, where it crosses zero", &step, 15.0, -0.05, false},
      {"the step cut in its tail: it starts mid-sound all the same", &step, 100.0, 0.8, true},
      {"the scuffed step cut in its scuff: the step's rise is whole", &scuffed, 2.0, 0.8, false},
      {"a thump from its start", &thump, 0.0, 0.0, false},
      {"the thump cut 4 ms in, near its crest", &thump, 4.0, 0.9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t at = c.cutMs > 0.0 ? cutAt(*c.take, c.cutMs, c.share) : 0;
    ASSERT_LT(at, c.take->size());
    std::vector<float> take(c.take->begin() + static_cast<std::ptrdiff_t>(at), c.take->end());
    std::vector<uint8_t> file = BuildWavFile(WavExport{}, take);
    AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
    std::vector<FileWarning> warnings = FileWarnings(info, MeasureSound(info));
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << (warnings.empty() ? "" : warnings[0].text);
    if (c.warned) {
      EXPECT_EQ(warnings[0].kind, FileWarningKind::kCutStart);
      EXPECT_EQ(warnings[0].text.rfind("starts in the middle of a sound", 0), 0u);
    }
  }
}

// Each warning says what it is about, so that the count by kind never reads its wording.
TEST(SoundReport, EachWarningCarriesItsKind) {
  using Kind = FileWarningKind;
  struct Case {
    const char* label;
    uint32_t rate;
    SoundMeasure measure;
    std::vector<Kind> kinds;
  };
  auto measured = [](double seconds, double leadingMs, uint32_t clipped, bool silent) {
    SoundMeasure m;
    m.looked = true;
    m.seconds = seconds;
    m.leadingMs = leadingMs;
    m.clippedRuns = clipped;
    m.silent = silent;
    return m;
  };
  SoundMeasure cut = measured(0.3, 0, 0, false);
  cut.startJumpDb = -1.0;
  cut.startLevelDb = -5.0;
  const Case cases[] = {
      {"plain", kGameRate, measured(0.3, 0, 0, false), {}},
      {"cut in the middle of a sound", kGameRate, cut, {Kind::kCutStart}},
      {"rate, not looked at", 48000, SoundMeasure{}, {Kind::kRate}},
      {"silent", kGameRate, measured(0.3, 0, 0, true), {Kind::kSilent}},
      {"late", kGameRate, measured(0.3, 20, 0, false), {Kind::kLeadingSilence}},
      {"clipped", kGameRate, measured(0.3, 0, 2, false), {Kind::kClipping}},
      {"long", kGameRate, measured(2.0, 0, 0, false), {Kind::kLength}},
      {"all but silence",
       32000,
       measured(2.0, 20, 2, false),
       {Kind::kRate, Kind::kLeadingSilence, Kind::kClipping, Kind::kLength}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AudioFileInfo info;
    info.sampleRate = c.rate;
    std::vector<FileWarning> warnings = FileWarnings(info, c.measure);
    std::vector<Kind> kinds;
    for (const FileWarning& w : warnings) {
      kinds.push_back(w.kind);
      EXPECT_FALSE(w.text.empty());
    }
    EXPECT_EQ(kinds, c.kinds);
  }
}

TEST(SoundReport, WhatANameNoPatternTakesShouldBe) {
  struct Case {
    const char* name;
    bool damage;
    std::string remedy;
  };
  const std::string ogg =
      ": the module looks for .wav names, and the audio library plays Ogg inside them";
  const Case cases[] = {
      {"walk_l.wav", false, "rename to walk_l_04.wav"},  // three walk_l takes are there
      {"JUMP.WAV", false, "rename to JUMP_01.wav"},
      {"walk_l_01.ogg", false, "rename to walk_l_01.wav" + ogg},
      {"run_r.OGG", false, "rename to run_r_01.wav" + ogg},
      {"land_2.mp3", false,
       "rename to land_2.wav: the module looks for .wav names, and the audio library plays MP3 "
       "inside them"},
      {"sprint_l_1.aiff", false,
       "rename to sprint_l_1.wav: the module looks for .wav names, and the audio library plays "
       "AIFF inside them"},
      {"walk_left_1.wav", false,
       "matches no pattern: the module reads walk_l_*.wav, walk_r_*.wav, run_l_*.wav, "
       "run_r_*.wav, sprint_l_*.wav, sprint_r_*.wav, jump_*.wav and land_*.wav"},
      {"steps.flac", false,
       "the audio library cannot play flac: export it as a 16-bit WAV, or bring it in with "
       "import"},
      {"jump_01.wav", true, "the damage folder takes only land_*.wav (hard landings)"},
      {"land.wav", true, "rename to land_01.wav"},
      {"notes.txt", false, ""},
      {"walk_l_01.wav.bak", false, ""},
  };
  const size_t takes[8] = {3, 0, 0, 0, 0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NeverReadRemedy(c.name, c.damage, takes), c.remedy);
  }
  EXPECT_EQ(LevelRemedy(tools::kPackLoudnessLufs - 18.1), "raise by 18.1 dB (import does it)");
  EXPECT_EQ(LevelRemedy(tools::kPackLoudnessLufs + 7.0), "lower by 7.0 dB (import does it)");
}

}  // namespace
}  // namespace tessaline::test
