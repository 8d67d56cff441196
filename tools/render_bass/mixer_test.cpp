/*
 * Drives the mixer with times passed in by hand, so starts, overlaps and take-overs are checked
 * without waiting. Wave bytes are built in memory, loaded through a small fixture and started by
 * one helper that asks for a channel, sets its attributes and plays it. The outcome is read back
 * as the timeline from Events and as the samples of Mix, where 2 * n is the left value of frame n
 * and 2 * n + 1 the right. The last tests take a recording on to its gain and its 16-bit file.
 */
#include "render_bass/mixer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/doubles/audio_fixtures.hpp"
#include "common/sound/wav_format.hpp"

namespace tessaline::test {
namespace {

using render::kMixRate;
using render::Mixer;
using render::Tag;

// A mono 16-bit file of the given values at rate.
std::vector<uint8_t> MonoWav(const std::vector<int16_t>& values, uint32_t rate = 44100) {
  WavFormat format{1, rate, 16, 2};
  return BuildWav(format, reinterpret_cast<const uint8_t*>(values.data()), values.size() * 2);
}

// A mixer past its Init, without which LoadSample gives 0, and the error code of the latest call
// made through it. The defaults allow 4 channels with the override flag set, so a fifth start
// while four play takes a slot over instead of failing.
struct Ready {
  Mixer mixer;
  int32_t error = -1;
  Ready() { mixer.Init(&error); }
  uint32_t Load(const std::vector<uint8_t>& file, uint32_t max = 4, uint32_t flags = 0x20000) {
    return mixer.LoadSample(1, file.data(), 0, static_cast<uint32_t>(file.size()), max, flags,
                            &error);
  }
  // Channel request, attributes and start at one moment, as the module makes them.
  uint32_t Start(uint32_t sample, double at, float volume, float pan, float frequency,
                 const Tag& tag = {"player", "LAWN"}) {
    uint32_t channel = mixer.GetChannel(sample, at, &error);
    // Stopping here keeps GetChannel's error code in error for the caller.
    if (channel == 0) return 0;
    // All three go before Play, which takes them as they stand; set later they would not reach
    // this sound.
    mixer.SetAttribute(channel, 2, volume, &error);
    mixer.SetAttribute(channel, 3, pan, &error);
    mixer.SetAttribute(channel, 1, frequency, &error);
    mixer.Play(channel, at, tag, &error);
    return channel;
  }
};

render::ExpectedSound Named(const char* category, const char* slot, const char* file,
                            const std::vector<uint8_t>& bytes) {
  // Size and hash tie the entry to a later load of the same bytes; the file name is only a label
  // and is not opened.
  return {category, slot, file, bytes.size(), render::SoundHash(bytes.data(), bytes.size())};
}

size_t Frame(double seconds) {
  // Rounds up to the first frame at or after the time: 0.1 s gives 4410, and 0.00001 s, which is
  // 0.441 frames in, gives 1.
  return static_cast<size_t>(std::ceil(seconds * kMixRate));
}

TEST(RenderMixer, SoundLandsAtItsStartWithVolumeAndBalance) {
  struct Case {
    float volume, pan, left, right;
  };
  // Gain is volume times balance. For 0.8 and pan -0.7 the left is 0.8 * min(1, 1.7) = 0.8 and the
  // right 0.8 * min(1, 0.3) = 0.24; pan 3 counts as 1, so the left falls to 0, and volume -0.5
  // counts as 0.
  const Case cases[] = {
      {0.5f, 0.0f, 0.5f, 0.5f},  {1.0f, -1.0f, 1.0f, 0.0f},  {1.0f, 1.0f, 0.0f, 1.0f},
      {0.8f, 0.5f, 0.4f, 0.8f},  {0.8f, -0.7f, 0.8f, 0.24f}, {0.6f, 3.0f, 0.0f, 0.6f},
      {-0.5f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Ready r;
    uint32_t sample = r.Load(MonoWav(std::vector<int16_t>(1000, 16384)));  // 0.5 full scale
    ASSERT_NE(r.Start(sample, 0.1, c.volume, c.pan, 44100), 0u);
    std::vector<float> mix = r.mixer.Mix();
    size_t first = Frame(0.1);
    EXPECT_EQ(mix[2 * (first - 1)], 0.0f) << "before the start";
    EXPECT_NEAR(mix[2 * (first + 500)], 0.5f * c.left, 1e-4) << c.volume << " " << c.pan;
    EXPECT_NEAR(mix[2 * (first + 500) + 1], 0.5f * c.right, 1e-4) << c.volume << " " << c.pan;
    // One frame of slack past the 1000 played; the index exists because the recording runs on a
    // little after the last sound.
    EXPECT_EQ(mix[2 * (first + 1001)], 0.0f) << "after the end";
  }
}

// Zero crossings of one side of the recording between two frames.
int Crossings(const std::vector<float>& mix, size_t from, size_t to) {
  int n = 0;
  // Zero counts as not negative, so silence has no crossings, and a fall from a positive value
  // into silence adds none. Only the left side is read.
  for (size_t i = from + 1; i < to; ++i)
    if ((mix[2 * (i - 1)] < 0) != (mix[2 * i] < 0)) ++n;
  return n;
}

TEST(RenderMixer, FrequencyIsThePlaybackRate) {
  // 4410 frames of a 441 Hz sine: 0.1 s and 88 crossings at the file's own rate.
  std::vector<int16_t> sine(4410);
  // The 0.3 rad shift is about 4.8 frames of the 100-frame cycle, so crossings fall between frames
  // and no value lands on 0, where rounding would settle its sign.
  for (size_t i = 0; i < sine.size(); ++i)
    sine[i] =
        static_cast<int16_t>(16000 * std::sin(2 * 3.14159265358979 * 441 * i / 44100.0 + 0.3));
  struct Case {
    uint32_t fileRate;
    float frequency;
    double seconds;  // how long it plays
  };
  // The time is 4410 frames over the frequency: 88200 gives 0.05 s. 0 and NAN are no usable rate,
  // so the file's own counts: 4410 / 22050 = 0.2 s and 4410 / 44100 = 0.1 s.
  const Case cases[] = {{44100, 44100, 0.1}, {44100, 88200, 0.05}, {44100, 22050, 0.2},
                        {22050, 44100, 0.1}, {22050, 0.0f, 0.2},   {44100, NAN, 0.1}};
  for (const Case& c : cases) {
    Ready r;
    uint32_t sample = r.Load(MonoWav(sine, c.fileRate));
    r.Start(sample, 0.0, 1.0f, 0.0f, c.frequency);
    std::vector<tools::TimelineEvent> events = r.mixer.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].duration, c.seconds, 1e-6) << c.fileRate << " " << c.frequency;
    std::vector<float> mix = r.mixer.Mix();
    // The same 44 cycles, squeezed or stretched into the time it plays.
    EXPECT_NEAR(Crossings(mix, 0, Frame(c.seconds)), 88, 2) << c.fileRate << " " << c.frequency;
    // Begins 2 frames past the end to keep the edge out; size() / 2 because each frame has two
    // values.
    EXPECT_EQ(Crossings(mix, Frame(c.seconds) + 2, mix.size() / 2), 0);
  }
}

TEST(RenderMixer, StereoSamplesAreMixedDownAndPanned) {
  Ready r;
  std::vector<int16_t> frames;
  for (int i = 0; i < 200; ++i) {
    frames.push_back(8192);    // left 0.25
    frames.push_back(-16384);  // right -0.5
  }
  WavFormat format{2, 44100, 16, 4};
  uint32_t sample =
      r.Load(BuildWav(format, reinterpret_cast<const uint8_t*>(frames.data()), frames.size() * 2));
  r.Start(sample, 0.0, 1.0f, 0.5f, 44100);
  std::vector<float> mix = r.mixer.Mix();
  // The sides are averaged first, (0.25 - 0.5) / 2 = -0.125, and the balance of pan 0.5 then
  // halves the left one to -0.0625.
  EXPECT_NEAR(mix[2 * 100], -0.125f * 0.5f, 1e-4);
  EXPECT_NEAR(mix[2 * 100 + 1], -0.125f, 1e-4);
}

// Exports as editors write them: the library takes what the real one plays, at the file's own
// rate against the frequency the module sets, and refuses only what is surely unplayable.
TEST(RenderMixer, TakesWhatTheRealLibraryPlays) {
  const std::vector<float> tone = Tone(48000, 0.1, 0.5, 480.0);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    render::LoadOutcome outcome;
    double seconds;    // how long it plays at 44100 Hz
    float peak = 0.5;  // of the mix at volume 1, pan 0 (Ogg is lossy: a little off)
  };
  std::vector<uint8_t> truncated = BuildWavFile({1, 16, 1, 44100}, Tone(44100, 0.1, 0.5));
  // The header still states the full length while half the bytes are gone; that has to be refused,
  // not played short.
  truncated.resize(truncated.size() / 2);
  // Start asks for 44100 Hz whatever the file's rate is, so the 4800 frames of a 48000 Hz tone
  // last 4800 / 44100 = 0.1088 s and the 2205 of the 22050 Hz one 0.05 s.
  const Case cases[] = {
      {"24-bit extensible stereo", BuildWavFile({1, 24, 2, 48000, true}, Spread(tone, 2)),
       render::LoadOutcome::kLoaded, 0.1 * 48000 / 44100},
      {"32-bit integer", BuildWavFile({1, 32, 1, 48000}, tone), render::LoadOutcome::kLoaded,
       0.1 * 48000 / 44100},
      {"32-bit float", BuildWavFile({3, 32, 1, 48000}, tone), render::LoadOutcome::kLoaded,
       0.1 * 48000 / 44100},
      {"64-bit float", BuildWavFile({3, 64, 1, 48000}, tone), render::LoadOutcome::kLoaded,
       0.1 * 48000 / 44100},
      {"22050 Hz 16-bit", BuildWavFile({1, 16, 1, 22050}, Tone(22050, 0.1, 0.5)),
       render::LoadOutcome::kLoaded, 0.05},
      // Ogg plays, bare or as a WAVE's data; stereo is the mean of a 0.5 and a 0.25 sine.
      {"Ogg Vorbis", BuildOggVorbisFile(1, 44100), render::LoadOutcome::kLoaded, 0.25},
      {"Ogg Vorbis stereo in a .wav", WrapInWav(0x674f, 2, 48000, BuildOggVorbisFile(2, 48000)),
       render::LoadOutcome::kLoaded, 0.25 * 48000 / 44100, 0.375f},
      {"MP3 in a .wav", WrapInWav(0x0055, 1, 44100, BuildMp3Frames(44100, 1, 8)),
       render::LoadOutcome::kUnheard, 0.0, 0.0f},
      {"ADPCM", BuildWavFile({2, 16, 1, 44100}, Tone(44100, 0.1, 0.5)),
       render::LoadOutcome::kRefused, 0.0},
      {"truncated", truncated, render::LoadOutcome::kRefused, 0.0},
  };
  for (const Case& c : cases) {
    Ready r;
    r.mixer.Expect(Named("concrete", "run_l", "concrete/run_l_01.wav", c.file));
    uint32_t sample = r.Load(c.file);
    render::LoadReport report = r.mixer.Report(0);
    EXPECT_EQ(report.outcome, c.outcome) << c.name << ": " << report.why;
    if (c.outcome == render::LoadOutcome::kRefused) {
      EXPECT_EQ(sample, 0u) << c.name;
      EXPECT_EQ(r.error, fake::kErrorFormat) << c.name;
      EXPECT_FALSE(report.why.empty()) << c.name;
      continue;
    }
    ASSERT_NE(sample, 0u) << c.name;
    // Data that cannot be heard goes through here too: it has a sample and a timeline event, but
    // lasts 0 s and peaks at 0.
    r.Start(sample, 0.0, 1.0f, 0.0f, 44100);
    std::vector<tools::TimelineEvent> events = r.mixer.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].duration, c.seconds, 1e-4) << c.name;
    std::vector<float> mix = r.mixer.Mix();
    float peak = 0;
    for (float x : mix) peak = std::max(peak, std::fabs(x));
    EXPECT_NEAR(peak, c.peak, 0.02f) << c.name;
    if (c.outcome == render::LoadOutcome::kUnheard) {
      EXPECT_NE(report.why.find("MP3, which the preview cannot decode"), std::string::npos)
          << report.why;
    }
  }
}

TEST(RenderMixer, OverlappingSoundsAddUp) {
  Ready r;
  uint32_t a = r.Load(MonoWav(std::vector<int16_t>(4410, 8192)));
  uint32_t b = r.Load(MonoWav(std::vector<int16_t>(4410, 8192)));
  r.Start(a, 0.0, 1.0f, -1.0f, 44100);
  r.Start(b, 0.05, 1.0f, 0.0f, 44100);
  std::vector<float> mix = r.mixer.Mix();
  // The first sound runs from 0 to 0.1 s and the second from 0.05 to 0.15 s, so both play at 0.07
  // s. The first is panned fully left: left is 0.25 + 0.25, right only the second's 0.25.
  size_t both = Frame(0.07);
  EXPECT_NEAR(mix[2 * both], 0.5f, 1e-4);
  EXPECT_NEAR(mix[2 * both + 1], 0.25f, 1e-4);
}

TEST(RenderMixer, ChannelLimitTakesOverTheOldestPlayback) {
  Ready r;
  uint32_t sample = r.Load(MonoWav(std::vector<int16_t>(44100, 8192)), 2);  // 1 s, 2 at once
  uint32_t first = r.Start(sample, 0.0, 1, 0, 44100);
  uint32_t second = r.Start(sample, 0.1, 1, 0, 44100);
  // At 0.3 s the others would run until 1.0 and 1.1 s, so both slots are taken and the one started
  // at 0 has to give way.
  uint32_t third = r.Start(sample, 0.3, 1, 0, 44100);
  ASSERT_NE(third, 0u);
  EXPECT_NE(third, first);
  // The first playback's handle is gone with its sound.
  EXPECT_EQ(r.mixer.SetAttribute(first, 2, 0.5f, &r.error), 0);
  EXPECT_EQ(r.error, fake::kErrorHandle);
  // The second channel is still valid, but its running sound keeps the volume it was played with:
  // at 0.35 s the mix is 0.25 + 0.25, not 0.125 + 0.25.
  EXPECT_EQ(r.mixer.SetAttribute(second, 2, 0.5f, &r.error), 1);

  std::vector<tools::TimelineEvent> events = r.mixer.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[0].cut);
  EXPECT_NEAR(events[0].duration, 0.3, 1e-9);
  EXPECT_FALSE(events[1].cut);
  EXPECT_NEAR(events[1].duration, 1.0, 1e-9);
  std::vector<float> mix = r.mixer.Mix();
  EXPECT_NEAR(mix[2 * Frame(0.2)], 0.5f, 1e-4);    // two playing
  EXPECT_NEAR(mix[2 * Frame(0.35)], 0.5f, 1e-4);   // still two: the first has stopped
  EXPECT_NEAR(mix[2 * Frame(1.15)], 0.25f, 1e-4);  // the second is over at 1.1

  // Once a playback is over its slot is free again, and nothing more is cut.
  ASSERT_NE(r.Start(sample, 1.2, 1, 0, 44100), 0u);
  events = r.mixer.Events();
  ASSERT_EQ(events.size(), 4u);
  for (size_t i = 1; i < events.size(); ++i) EXPECT_FALSE(events[i].cut) << i;
}

TEST(RenderMixer, WithoutTheOverrideFlagAFullSampleGivesNoChannel) {
  Ready r;
  uint32_t sample = r.Load(MonoWav(std::vector<int16_t>(44100, 8192)), 1, 0);
  ASSERT_NE(r.Start(sample, 0.0, 1, 0, 44100), 0u);
  // The only slot plays until 1.0 s, so a request at 0.5 s fails and one at 1.01 s gets the slot
  // again.
  EXPECT_EQ(r.mixer.GetChannel(sample, 0.5, &r.error), 0u);
  EXPECT_EQ(r.error, fake::kErrorNoChannel);
  EXPECT_NE(r.mixer.GetChannel(sample, 1.01, &r.error), 0u);
}

TEST(RenderMixer, RefusesWhatTheLibraryRefuses) {
  // A bare mixer, as the first check needs one whose Init has not run.
  Mixer mixer;
  int32_t error = 0;
  std::vector<uint8_t> wav = MonoWav({1, 2, 3});
  EXPECT_EQ(mixer.LoadSample(1, wav.data(), 0, wav.size(), 4, 0, &error), 0u);
  EXPECT_EQ(error, fake::kErrorNotInitialised);
  EXPECT_EQ(mixer.Init(&error), 1);
  EXPECT_EQ(mixer.Init(&error), 0);
  EXPECT_EQ(error, fake::kErrorAlready);
  const char junk[] = "not a sound file";
  EXPECT_EQ(mixer.LoadSample(1, junk, 0, sizeof junk, 4, 0, &error), 0u);
  EXPECT_EQ(error, fake::kErrorFormat);
  EXPECT_EQ(mixer.LoadSample(0, "x.wav", 0, 0, 4, 0, &error), 0u);
  EXPECT_EQ(mixer.LoadSample(1, wav.data(), 0, wav.size(), 0, 0, &error), 0u);
  EXPECT_EQ(error, fake::kErrorParameter);
  EXPECT_EQ(mixer.GetChannel(0x10001, 0, &error), 0u);
  EXPECT_EQ(error, fake::kErrorHandle);
  EXPECT_EQ(mixer.Play(0x1000001, 0, Tag{}, &error), 0);
  EXPECT_EQ(mixer.SampleCount(), 0u);
}

TEST(RenderMixer, TimelineNamesTheSoundByWhereItWasFoundAndWhoMadeIt) {
  Ready r;
  std::vector<uint8_t> grassFile = MonoWav(std::vector<int16_t>(300, 100));
  std::vector<uint8_t> plainFile = MonoWav(std::vector<int16_t>(300, 200));
  r.mixer.Expect(Named("grass", "walk_l", "grass/walk_l_02.wav", grassFile));
  uint32_t grass = r.Load(grassFile);
  uint32_t plain = r.Load(plainFile);  // bytes nobody listed
  r.Start(grass, 0.5, 0.3f, -0.2f, 43000, Tag{"walker A", "LAWN_SHORT"});
  // Marked after the sound at 0.5 s was started but with an earlier time, so it shows that Events
  // sorts by time and not by call.
  r.mixer.MarkHostStep(0.25, Tag{"player", "POND_SHALLOW"});
  r.Start(plain, 0.75, 0.3f, 0.0f, 44100, Tag{"player", "PAVEMENT"});
  std::vector<tools::TimelineEvent> events = r.mixer.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, "host");
  EXPECT_EQ(events[0].ground, "POND_SHALLOW");
  EXPECT_EQ(events[1].kind, "sound");
  EXPECT_EQ(events[1].category, "grass");
  EXPECT_EQ(events[1].slot, "walk_l");
  EXPECT_EQ(events[1].file, "grass/walk_l_02.wav");
  EXPECT_EQ(events[1].character, "walker A");
  EXPECT_EQ(events[1].ground, "LAWN_SHORT");
  EXPECT_FLOAT_EQ(events[1].volume, 0.3f);
  EXPECT_FLOAT_EQ(events[1].pan, -0.2f);
  EXPECT_FLOAT_EQ(events[1].frequency, 43000.0f);
  EXPECT_EQ(events[2].file, "");
  EXPECT_EQ(events[2].category, "");
}

TEST(RenderMixer, LoadsAreMatchedToTheListedFilesByTheirBytes) {
  Ready r;
  std::vector<uint8_t> a = MonoWav(std::vector<int16_t>(50, 1));
  std::vector<uint8_t> b = MonoWav(std::vector<int16_t>(50, 2));
  std::vector<uint8_t> refused = {'R', 'I', 'F', 'F', 9, 0, 0, 0, 'W', 'A', 'V', 'E'};
  // Two files with the same bytes are told apart by order; the library is handed them out
  // of the listed order, and one listed file is never handed over.
  r.mixer.Expect(Named("wood", "jump", "wood/jump_01.wav", a));
  r.mixer.Expect(Named("wood", "jump", "wood/jump_02.wav", a));
  r.mixer.Expect(Named("wood", "land", "wood/land_bad.wav", refused));
  r.mixer.Expect(Named("mud", "land", "mud/land_01.wav", b));
  r.mixer.Expect(Named("tile", "land", "tile/land_01.wav", b));
  // Each load takes the first entry with its bytes that is still unmatched: b goes to index 3 and
  // leaves 4 never offered, the two loads of a go to 0 and 1. The refused file uses up its own
  // entry, 2.
  uint32_t fromB = r.Load(b);
  uint32_t first = r.Load(a);
  uint32_t second = r.Load(a);
  EXPECT_EQ(r.Load(refused), 0u);
  EXPECT_EQ(r.error, fake::kErrorFormat);
  EXPECT_EQ(r.mixer.LoadAttempts(), 4u);
  EXPECT_EQ(r.mixer.SampleCount(), 3u);

  EXPECT_EQ(r.mixer.Report(0).outcome, render::LoadOutcome::kLoaded);
  EXPECT_EQ(r.mixer.Report(1).outcome, render::LoadOutcome::kLoaded);
  render::LoadReport bad = r.mixer.Report(2);
  EXPECT_EQ(bad.outcome, render::LoadOutcome::kRefused);
  EXPECT_FALSE(bad.why.empty());
  EXPECT_EQ(r.mixer.Report(3).outcome, render::LoadOutcome::kLoaded);
  EXPECT_EQ(r.mixer.Report(4).outcome, render::LoadOutcome::kNotOffered);
  EXPECT_EQ(r.mixer.Report(99).outcome, render::LoadOutcome::kNotOffered);

  // Started in another order than loaded, so the file names can only come from the sample behind
  // each channel.
  r.Start(second, 0.1, 1, 0, 44100);
  r.Start(first, 0.2, 1, 0, 44100);
  r.Start(fromB, 0.3, 1, 0, 44100);
  std::vector<tools::TimelineEvent> events = r.mixer.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].file, "wood/jump_02.wav");
  EXPECT_EQ(events[1].file, "wood/jump_01.wav");
  EXPECT_EQ(events[2].file, "mud/land_01.wav");
}

TEST(RenderMixer, RecordingIsA16BitStereoFileAtTheMixRate) {
  std::vector<float> mix = {0.0f, 0.5f, -0.5f, 1.5f, -2.0f, 0.25f};
  size_t clipped = 0;
  std::vector<uint8_t> bytes = render::EncodeStereoWav(mix, 1.0, &clipped);
  EXPECT_EQ(clipped, 2u);
  WavFile wav;
  ASSERT_EQ(ParseWav(bytes.data(), bytes.size(), wav), WavStatus::kAccepted);
  EXPECT_EQ(wav.format.channels, 2);
  EXPECT_EQ(wav.format.sampleRate, 44100u);
  EXPECT_EQ(wav.format.bitsPerSample, 16);
  ASSERT_EQ(wav.frameCount, 3u);
  int16_t values[6];
  std::memcpy(values, wav.data, sizeof values);
  // Full scale is 32767 on both sides: 0.5 * 32767 = 16383.5 rounds to 16384, and -2.0 is held at
  // -32767, not -32768.
  EXPECT_EQ(values[1], 16384);
  EXPECT_EQ(values[3], 32767);
  EXPECT_EQ(values[4], -32767);
}

// The recording is written with one gain that puts its loudest value at -1 dBFS, whether the
// game's mix was quiet or clipping, and every other value keeps its ratio to it.
TEST(RenderMixer, ListeningGainPutsThePeakAtMinusOneDbfs) {
  // The gain is -1 - 20 * log10(loudest): 0.1 lies at -20 dB and needs 19, 2.0 lies at 6.0206 dB
  // and needs -7.0206.
  struct Case {
    float loudest;
    double gainDb;
  } cases[] = {{0.1f, 19.0}, {0.0089125f, 40.0}, {0.891251f, 0.0}, {2.0f, -7.0206}};
  for (const Case& c : cases) {
    std::vector<float> mix = {0.0f, c.loudest / 4, -c.loudest, c.loudest / 2};
    double gainDb = render::ListeningGainDb(c.loudest);
    EXPECT_NEAR(gainDb, c.gainDb, 1e-3) << c.loudest;
    // Starts at 99 so that a count left unset would fail the check.
    size_t clipped = 99;
    std::vector<uint8_t> bytes =
        render::EncodeStereoWav(mix, std::pow(10.0, gainDb / 20), &clipped);
    EXPECT_EQ(clipped, 0u);
    WavFile wav;
    ASSERT_EQ(ParseWav(bytes.data(), bytes.size(), wav), WavStatus::kAccepted);
    int16_t values[4];
    std::memcpy(values, wav.data, sizeof values);
    EXPECT_EQ(values[2], -29204) << c.loudest;  // 10^(-1/20) of 32767
    EXPECT_NEAR(values[1], 29204 / 4, 1) << c.loudest;
    EXPECT_NEAR(values[3], 29204 / 2, 1) << c.loudest;
    EXPECT_EQ(values[0], 0);
  }
  // A peak of 0 has no logarithm, so silence is given no gain.
  EXPECT_EQ(render::ListeningGainDb(0), 0.0);
}

}  // namespace
}  // namespace tessaline::test
