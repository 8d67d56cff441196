// The stand-in audio library itself: the tests of the module lean on what it does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_library.hpp"
#include "common/doubles/standin_control.hpp"
#include "common/doubles/temp_dir.hpp"
#include "common/sound/wav_format.hpp"
#include "events/handler_state.hpp"

namespace tessaline::test {
namespace {

using standin::Control;
using standin::Record;

// Has to match the checksum the library computes, byte for byte: xor first, then multiply, with
// the unsigned product wrapping at 32 bits.
uint32_t Fnv1a(const std::vector<uint8_t>& data) {
  uint32_t hash = 2166136261u;
  for (uint8_t b : data) hash = (hash ^ b) * 16777619u;
  return hash;
}

// Bytes step by 7 and wrap at 256; seed 1 gives 1, 8, 15. As 7 is odd, the pattern repeats only
// after 256 bytes, so shifted or shortened data is likely to show in a checksum.
std::vector<uint8_t> Frames(size_t bytes, uint8_t seed) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(seed + i * 7);
  return data;
}

// A mono 16-bit file of frameCount frames at rate Hz.
std::vector<uint8_t> MonoWav(uint32_t frameCount, uint32_t rate, uint8_t seed = 1) {
  // One mono 16-bit frame is 2 bytes, the same block size the format below declares.
  std::vector<uint8_t> data = Frames(frameCount * 2, seed);
  return BuildWav(WavFormat{1, rate, 16, 2}, data.data(), data.size());
}

class StandInBass : public ::testing::Test {
 protected:
  // Resetting before the audio library is bound drops what an earlier test left behind. Binding
  // must leave the library initialised, since most tests load a sample straight away.
  void SetUp() override {
    void* library = SystemPlatform().LoadSharedLibrary("bass.dll");
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(standin::BindControl(
        control, [&](const char* name) { return SystemPlatform().FindSymbol(library, name); }));
    control.Reset();
    ASSERT_TRUE(BindAudioLibrary(engine));
    audio = engine.audio;
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed, and then Reset may never have been bound.
    if (control.Reset != nullptr) control.Reset();
  }

  // The first argument 1 means the sound comes from memory. With the default flag 0x20000 a full
  // sample gives up its longest playing channel; with flags 0 it grants none.
  uint32_t Load(const std::vector<uint8_t>& file, uint32_t max = 4, uint32_t flags = 0x20000) {
    return audio.BASS_SampleLoad(1, file.data(), 0, static_cast<uint32_t>(file.size()), max, flags);
  }
  // Call it right after the call under test, as later library calls such as BASS_ErrorGetCode add
  // records of their own. At least one call must have been logged.
  Record LastRecord() {
    Record r{};
    control.LogRecord(control.LogCount() - 1, &r);
    return r;
  }
  // Works for an overridden channel too, which is still known but has live 0; a handle that was
  // never given out fails the expectation.
  standin::ChannelInfo Channel(uint32_t handle) {
    standin::ChannelInfo info{};
    EXPECT_EQ(control.ChannelInfo(handle, &info), 1);
    return info;
  }

  HandlerState engine{1};
  AudioLibrary audio;
  Control control;
};

TEST_F(StandInBass, KeepsItsOwnCopyOfTheSoundData) {
  std::vector<uint8_t> data = Frames(4000, 3);
  std::vector<uint8_t> file = BuildWav(WavFormat{2, 22050, 16, 4}, data.data(), data.size());
  uint32_t sample = Load(file, 3, 0x20000);
  ASSERT_NE(sample, 0u);
  // The checksum covers the sound data alone, not the header of the file.
  EXPECT_EQ(LastRecord().checksum, Fnv1a(data));
  // The caller may reuse and release its buffer at once.
  std::fill(file.begin(), file.end(), 0xEE);
  file.clear();
  // shrink_to_fit is only a request and may free nothing; the overwritten bytes expose a kept
  // pointer even then.
  file.shrink_to_fit();
  standin::SampleInfo info{};
  ASSERT_EQ(control.SampleInfo(sample, &info), 1);
  EXPECT_EQ(info.checksum, Fnv1a(data));
  EXPECT_EQ(info.channels, 2u);
  EXPECT_EQ(info.sampleRate, 22050u);
  EXPECT_EQ(info.bitsPerSample, 16u);
  EXPECT_EQ(info.dataSize, 4000u);
  // 4000 bytes at 4 bytes per stereo 16-bit frame.
  EXPECT_EQ(info.frameCount, 1000u);
  EXPECT_EQ(info.max, 3u);
  EXPECT_EQ(info.flags, 0x20000u);
  // Offset picks the file out of a larger buffer.
  std::vector<uint8_t> padded(5, 0);
  // The length passed is that of the file alone, without the 5 bytes in front of it.
  std::vector<uint8_t> second = MonoWav(10, 8000);
  padded.insert(padded.end(), second.begin(), second.end());
  EXPECT_NE(audio.BASS_SampleLoad(1, padded.data(), 5, static_cast<uint32_t>(second.size()), 1, 0),
            0u);
}

TEST_F(StandInBass, RefusesWhatIsNotPcmWave) {
  std::vector<uint8_t> good = MonoWav(100, 44100);
  std::vector<uint8_t> floatWav = good;
  // The tag is little-endian: 1 is PCM and 3 is floating point. All else stays as in the good
  // file, so the tag alone must cause the refusal.
  floatWav[20] = 3;  // format tag
  std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', '!', '!'};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Kept apart from the bytes so that a case can declare less than it holds: the good file has a
    // 44-byte header and 200 bytes of data, and a length of 60 leaves just 16 of them.
    uint32_t length;
    // Accepted values run from 1 to 65535; the cases sit just outside either end.
    uint32_t max;
    int32_t error;
    WavStatus status;
  };
  const Case cases[] = {
      {"text", text, 12, 4, standin::kErrorFormat, WavStatus::kNotRiffWave},
      {"float", floatWav, static_cast<uint32_t>(floatWav.size()), 4, standin::kErrorFormat,
       WavStatus::kNotPcm},
      {"cut short", good, 60, 4, standin::kErrorFormat, WavStatus::kTruncated},
      {"no bytes", good, 0, 4, standin::kErrorFormat, WavStatus::kEmpty},
      {"max 0", good, static_cast<uint32_t>(good.size()), 0, standin::kErrorParameter,
       WavStatus::kAccepted},
      {"max 65536", good, static_cast<uint32_t>(good.size()), 65536, standin::kErrorParameter,
       WavStatus::kAccepted},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(audio.BASS_SampleLoad(1, c.bytes.data(), 0, c.length, c.max, 0x20000), 0u) << c.what;
    // Read before BASS_ErrorGetCode, which would become the last record itself.
    Record r = LastRecord();
    EXPECT_EQ(r.error, c.error) << c.what;
    if (c.error == standin::kErrorFormat) {
      EXPECT_EQ(r.detail, static_cast<uint32_t>(c.status)) << c.what;
    }
    EXPECT_EQ(audio.BASS_ErrorGetCode(), c.error) << c.what;
  }
  EXPECT_EQ(audio.BASS_SampleLoad(0, "walk.wav", 0, 0, 4, 0), 0u);
  EXPECT_EQ(audio.BASS_ErrorGetCode(), standin::kErrorNotAvailable);
  // A good file still loads after the refusals, and errors clear on success.
  EXPECT_NE(Load(good), 0u);
  EXPECT_EQ(audio.BASS_ErrorGetCode(), 0);
}

TEST_F(StandInBass, NothingLoadsBeforeInit) {
  // Undoes the initialisation made in SetUp.
  control.Reset();
  EXPECT_EQ(Load(MonoWav(10, 8000)), 0u);
  EXPECT_EQ(audio.BASS_ErrorGetCode(), standin::kErrorNotInitialised);
  // "Already initialised" leaves it usable.
  control.Configure(0, 14);
  EXPECT_EQ(audio.BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
  EXPECT_NE(Load(MonoWav(10, 8000)), 0u);
}

TEST_F(StandInBass, FullSampleOverridesTheChannelPlayingLongest) {
  control.SetClock(0);
  uint32_t sample = Load(MonoWav(1000, 1000), 2, 0x20000);  // each sound lasts 1 s
  uint32_t first = audio.BASS_SampleGetChannel(sample, 0);
  ASSERT_NE(first, 0u);
  audio.BASS_ChannelPlay(first, 0);
  // The starts need different times, or no channel would be the one playing longest.
  control.SetClock(10);
  uint32_t second = audio.BASS_SampleGetChannel(sample, 0);
  audio.BASS_ChannelPlay(second, 0);

  control.SetClock(20);
  uint32_t third = audio.BASS_SampleGetChannel(sample, 0);
  ASSERT_NE(third, 0u);
  // The record's detail names the channel that was overridden, and is 0 when none was.
  EXPECT_EQ(LastRecord().detail, first);
  EXPECT_EQ(Channel(first).live, 0);
  // An overridden handle is dead for good: neither attributes nor play may reach the sound that
  // took its slot.
  EXPECT_EQ(audio.BASS_ChannelSetAttribute(first, 2, 0.5f), 0);
  EXPECT_EQ(audio.BASS_ErrorGetCode(), standin::kErrorHandle);
  EXPECT_EQ(audio.BASS_ChannelPlay(first, 0), 0);
  audio.BASS_ChannelPlay(third, 0);

  control.SetClock(30);
  uint32_t fourth = audio.BASS_SampleGetChannel(sample, 0);
  EXPECT_EQ(LastRecord().detail, second) << "second started before third";
  audio.BASS_ChannelPlay(fourth, 0);

  // third ends at 1020: its slot is free again, nothing is overridden.
  control.SetClock(1019);
  EXPECT_EQ(Channel(third).playing, 1);
  control.SetClock(1020);
  EXPECT_EQ(Channel(third).playing, 0);
  EXPECT_NE(audio.BASS_SampleGetChannel(sample, 0), 0u);
  EXPECT_EQ(LastRecord().detail, 0u);
  // Fourth started at 30 and runs until 1030, so the request at 1020 must have used the slot of
  // third.
  EXPECT_EQ(Channel(fourth).playing, 1);
}

TEST_F(StandInBass, WithoutOverrideAFullSampleGivesNoChannel) {
  control.SetClock(0);
  // 500 frames at 1000 Hz last 500 ms, and the single channel makes the sample full after one
  // sound.
  uint32_t sample = Load(MonoWav(500, 1000), 1, 0);
  uint32_t unplayed = audio.BASS_SampleGetChannel(sample, 0);
  // A channel that was never started is taken back for the next request.
  uint32_t playing = audio.BASS_SampleGetChannel(sample, 0);
  ASSERT_NE(playing, 0u);
  EXPECT_NE(playing, unplayed);
  EXPECT_EQ(Channel(unplayed).live, 0);
  // Taking back a channel that never started does not count as an override.
  EXPECT_EQ(LastRecord().detail, 0u);
  audio.BASS_ChannelPlay(playing, 0);
  control.SetClock(499);
  EXPECT_EQ(audio.BASS_SampleGetChannel(sample, 0), 0u);
  EXPECT_EQ(audio.BASS_ErrorGetCode(), standin::kErrorNoChannel);
  control.SetClock(500);
  EXPECT_NE(audio.BASS_SampleGetChannel(sample, 0), 0u);
}

// The length is the frame count over the frequency: 1000 frames at 2000 Hz take 500 ms, so the
// last playing millisecond is 499. Zero and negative frequencies fall back to the sample's own
// rate, giving 1000 ms.
TEST_F(StandInBass, FrequencyAtPlayTimeSetsTheLength) {
  uint32_t sample = Load(MonoWav(1000, 1000), 4, 0x20000);
  struct Case {
    float frequency;
    int64_t lastPlayingMs;  // the sound plays up to just before this + 1
  };
  const Case cases[] = {{2000.0f, 499}, {500.0f, 1999}, {0.0f, 999}, {-5.0f, 999}};
  for (const Case& c : cases) {
    // The clock goes back for each case. Four cases share a sample with four channels, so none
    // needs to override the channel of another.
    control.SetClock(100);
    uint32_t channel = audio.BASS_SampleGetChannel(sample, 0);
    EXPECT_EQ(Channel(channel).frequency, 1000.0f) << "starts at the sample's rate";
    audio.BASS_ChannelSetAttribute(channel, 1, c.frequency);
    audio.BASS_ChannelPlay(channel, 0);
    control.SetClock(100 + c.lastPlayingMs);
    EXPECT_EQ(Channel(channel).playing, 1) << c.frequency;
    control.SetClock(100 + c.lastPlayingMs + 1);
    EXPECT_EQ(Channel(channel).playing, 0) << c.frequency;
  }
}

// Attribute 1 is the frequency, 2 the volume and 3 the pan; number 4 is refused and leaves these
// values alone.
TEST_F(StandInBass, StoresAttributesOfLiveChannels) {
  uint32_t sample = Load(MonoWav(100, 8000));
  uint32_t channel = audio.BASS_SampleGetChannel(sample, 0);
  standin::ChannelInfo fresh = Channel(channel);
  EXPECT_EQ(fresh.sample, sample);
  EXPECT_EQ(fresh.volume, 1.0f);
  EXPECT_EQ(fresh.pan, 0.0f);
  // A start time of -1 marks a channel that has not been played.
  EXPECT_EQ(fresh.startedMs, -1.0);
  EXPECT_EQ(audio.BASS_ChannelSetAttribute(channel, 2, 0.25f), 1);
  EXPECT_EQ(audio.BASS_ChannelSetAttribute(channel, 3, -0.7f), 1);
  EXPECT_EQ(audio.BASS_ChannelSetAttribute(channel, 1, 46305.0f), 1);
  EXPECT_EQ(audio.BASS_ChannelSetAttribute(channel, 4, 1.0f), 0);
  EXPECT_EQ(audio.BASS_ErrorGetCode(), standin::kErrorAttribute);
  standin::ChannelInfo set = Channel(channel);
  EXPECT_EQ(set.volume, 0.25f);
  EXPECT_EQ(set.pan, -0.7f);
  EXPECT_EQ(set.frequency, 46305.0f);
  EXPECT_EQ(audio.BASS_SampleGetChannel(sample + 100, 0), 0u);
  EXPECT_EQ(audio.BASS_ErrorGetCode(), standin::kErrorHandle);
  standin::ChannelInfo none{};
  EXPECT_EQ(control.ChannelInfo(channel + 100, &none), 0);
}

TEST_F(StandInBass, LogLinesReadTheSameInProcessAndInTheFile) {
  TempDir dir;
  std::string logPath = dir.Path("calls.log");
  static std::string setting;  // putenv keeps the pointer
  setting = "STANDIN_BASS_LOG=" + logPath;
  putenv(setting.data());
  // The log path is taken up at Reset, so the variable has to be set before it.
  control.Reset();
  control.SetClock(0);
  audio.BASS_Init(-1, 44100, 0, nullptr, nullptr);
  uint32_t sample = Load(MonoWav(3, 8000));
  audio.BASS_SampleLoad(1, "RIFX", 0, 4, 4, 0x20000);
  uint32_t channel = audio.BASS_SampleGetChannel(sample, 0);
  audio.BASS_ChannelSetAttribute(channel, 2, 0.5f);
  audio.BASS_ChannelPlay(channel, 0);
  audio.BASS_ErrorGetCode();
  // A second string, because the environment still points into the first. The variable is emptied
  // before Reset so that no log is opened again.
  static std::string unset = "STANDIN_BASS_LOG=";
  putenv(unset.data());
  control.Reset();  // closes the file

  // The handles are exact, which relies on Reset restarting their numbering. Length 50 is the
  // 44-byte header plus 3 frames of 2 bytes.
  std::vector<std::string> expected = {
      "Init device=-1 freq=44100 flags=0x0 -> 1 error=0",
      "SampleLoad mem=1 length=50 max=4 flags=0x20000 -> 65537 error=0",
      "SampleLoad mem=1 length=4 max=4 flags=0x20000 -> 0 error=5 (not a RIFF/WAVE file)",
      "SampleGetChannel sample=65537 onlyNew=0 -> 16777217 error=0",
      "ChannelSetAttribute channel=16777217 attrib=2 value=0.5 bits=0x3f000000 -> 1 error=0",
      "ChannelPlay channel=16777217 restart=0 -> 1 error=0",
      "ErrorGetCode -> 0",
  };
  std::ifstream file(logPath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  EXPECT_EQ(lines, expected);
}

TEST_F(StandInBass, LogEntryCutsToTheBuffer) {
  audio.BASS_ErrorGetCode();
  char small[8];
  // The return value is the full length, 17, whatever fits; the buffer of 8 gets 7 characters and
  // the terminator.
  uint32_t full = control.LogEntry(control.LogCount() - 1, small, sizeof small);
  EXPECT_EQ(full, std::strlen("ErrorGetCode -> 0"));
  EXPECT_STREQ(small, "ErrorGe");
  small[0] = 'x';
  EXPECT_EQ(control.LogEntry(control.LogCount() - 1, small, sizeof small), full);
  // The count is one past the last index, so there is no entry and the length is 0.
  EXPECT_EQ(control.LogEntry(control.LogCount(), small, sizeof small), 0u);
}

TEST_F(StandInBass, CallsFromSeveralThreadsAreAllRecorded) {
  uint32_t sample = Load(MonoWav(10, 44100), 4, 0x20000);
  // Leaves out the records made by the set-up and the load.
  uint32_t before = control.LogCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) {
        uint32_t channel = audio.BASS_SampleGetChannel(sample, 0);
        // Another thread may have overridden this channel already, so this call and the next can
        // fail. Their results are ignored: a failed call is still recorded, and only the number of
        // records counts.
        audio.BASS_ChannelSetAttribute(channel, 2, 0.5f);
        audio.BASS_ChannelPlay(channel, 0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Four threads, 250 rounds, three calls each: 3000 records, and fewer would mean that entries
  // were lost.
  EXPECT_EQ(control.LogCount() - before, 4u * 250u * 3u);
  uint32_t granted = 0;
  for (uint32_t i = before; i < control.LogCount(); ++i) {
    Record r{};
    control.LogRecord(i, &r);
    if (r.call == standin::kCallSampleGetChannel && r.result != 0) ++granted;
  }
  EXPECT_EQ(granted, 1000u) << "the override flag means a channel is always granted";
}

}  // namespace
}  // namespace tessaline::test
