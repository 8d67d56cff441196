/*
 * Exercises PlayBankSound and the two draw helpers against a simulated host and an audio library
 * that records the calls it gets. The fixture places a camera, seeds the engine's generator and
 * adds characters at offsets from that camera; a test plays a bank, then reads back the recorded
 * calls, the bank's lastIndex and the generator's state. The recording lives outside the fixture,
 * so looping tests either clear it or count on from what it already holds. Randomness is checked
 * by stepping a second generator from the same seed: equal states mean that the same number of
 * outputs was taken, so a changed draw count fails even when the sound is right.
 */
#include "audio/playback.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_bank.hpp"
#include "events/handler_state.hpp"
#include "events/sound_scope.hpp"
#include "support/recording_audio.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {
namespace {

// Seeds both the fixture's engine and the reference generators; they stay in step only while both
// start from this same value.
constexpr uint32_t kSeed = 20240611;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The generator's draws as the sound variation is defined, written from the definition
// and fed by a generator of its own.
struct Reference {
  explicit Reference(uint32_t seed) : random(seed) {}
  // Multiply-and-reject: the high word of a 32-bit output times m is the index, and low words
  // under the threshold are redrawn so every index is equally likely. With m = 3 the threshold is
  // 2^32 mod 3 = 1, so an output of 0 is rejected and the 2^32 - 1 others split evenly in three. m
  // must not be 0. The number of outputs taken varies, which the state comparisons depend on.
  uint32_t Index(uint32_t m) {
    const uint64_t threshold = (uint64_t{1} << 32) % m;  // (2^32 - m) mod m
    for (;;) {
      uint64_t product = uint64_t{static_cast<uint32_t>(random())} * m;
      if ((product & 0xFFFFFFFFu) >= threshold) return static_cast<uint32_t>(product >> 32);
    }
  }
  // Takes exactly one output, even when a equals b. The top 24 bits fit a float without rounding,
  // so u runs from 0 to 1 - 2^-24 and never reaches 1.
  float Real(float a, float b) {
    float u = std::ldexp(static_cast<float>(static_cast<uint32_t>(random()) >> 8), -24);
    return a + (b - a) * u;
  }
  // Left accessible so that tests can compare its state with the engine's generator.
  std::mt19937 random;
};

// NaN fails both comparisons and comes back unchanged, so this suits finite volumes only.
float Clamp01(float x) {
  return x < 0 ? 0 : (x > 1 ? 1 : x);
}

class Playback : public ::testing::Test {
 protected:
  // Volume is set to 1 and the effects volume to 64, which counts as full, so that within 3 units
  // of the camera the played volume is the base volume apart from its random variation.
  void SetUp() override {
    engine.audio = RecordingAudio();
    SetActiveCamera(host, 0);
    SetCamera(host, 0, 10, 20, 1, 0, 1);  // at (10, 20, 1) looking along +y
    SetEffectsVolume(host, 64);
    engine.settings.Volume = 1;
  }
  // A character at an offset from the camera of slot 0.
  uint32_t At(float dx, float dy, float dz = 0) {
    // Adds a new character on every call and returns its host address; earlier ones stay in the
    // host.
    CharacterSetup setup;
    setup.x = 10 + dx;
    setup.y = 20 + dy;
    setup.z = 1 + dz;
    return AddCharacter(host, setup);
  }
  // Handles run from 101 in bank order, so a recorded sample minus 101 is its index in the bank.
  // lastIndex is left at its initial -1, meaning that nothing has been chosen yet.
  SoundBank Bank(int samples) {
    SoundBank bank;
    for (int i = 0; i < samples; ++i)
      bank.takes.push_back(Take{{}, static_cast<uint32_t>(101 + i)});
    return bank;
  }
  // Holds only if the engine has drawn nothing since SetUp. Tests that have already played
  // something compare with a copy of the generator taken just before the call instead.
  bool NothingDrawn() { return engine.random == std::mt19937(kSeed); }

  HandlerState engine{kSeed};
  SimulatedHost host;
};

// Every value that reaches the library is a number.
void ExpectAllFinite() {
  for (const AudioCall& call : RecordedCalls()) {
    // Other calls use the value differently: for GetChannel it holds the granted channel.
    if (call.name == "SetAttribute") {
      EXPECT_TRUE(std::isfinite(call.value)) << "attribute " << call.attrib;
    }
  }
}

// 16777216 is 2^24. The comparison is exact, so the order of the float operations matters as well
// as the formula, and the final state check proves one output per draw.
TEST(PlaybackDraws, RealDrawUsesTheTop24BitsOfOneOutput) {
  std::mt19937 random(kSeed);
  std::mt19937 raw(kSeed);
  for (int i = 0; i < 1000; ++i) {
    uint32_t r = static_cast<uint32_t>(raw());
    float u = static_cast<float>(r >> 8) / 16777216.0f;
    float expected = 0.94f + (1.06f - 0.94f) * u;
    float got = DrawReal(random, 0.94f, 1.06f);
    ASSERT_EQ(got, expected) << i;
    ASSERT_GE(got, 0.94f);
    ASSERT_LT(got, 1.06f);
  }
  EXPECT_EQ(random, raw);
}

// An m of 1 has threshold 0 and so returns 0 but still consumes an output, which the two-sample
// bank depends on. Powers of two never reject either.
TEST(PlaybackDraws, IndexDrawMatchesMultiplyAndRejectIncludingRejections) {
  // 2^31 + 1 rejects about half the outputs, so the loop is exercised.
  const uint32_t ms[] = {1, 2, 3, 4, 7, 100, 0x80000001u, 0xFFFFFFFFu};
  for (uint32_t m : ms) {
    std::mt19937 random(kSeed);
    Reference reference(kSeed);
    for (int i = 0; i < 500; ++i) {
      uint32_t got = DrawIndex(random, m);
      ASSERT_EQ(got, reference.Index(m)) << "m " << m << " draw " << i;
      ASSERT_LT(got, m);
    }
    // Equal indices alone could hide a differing count of rejected outputs; the state comparison
    // shows it.
    EXPECT_EQ(random, reference.random) << "same number of outputs taken, m " << m;
  }
}

TEST_F(Playback, PanFollowsTheCameraRight) {
  struct Case {
    float dx, dy, dz, fx, fy;
    float pan;
  };
  // The expected pan is 0.7 times the part of the offset that points to the camera's right,
  // divided by the full 3D distance. For (3, 0, 4) that is 0.7 x 3 / 5 = 0.42. Facing +x, right is
  // -y, so an offset of +5 in y gives -0.7. Pan is 0 at half a unit or nearer, and when the front
  // vector is nearly zero, infinite or NaN; a front as short as 0.002 still counts as a direction.
  const Case cases[] = {
      {5, 0, 0, 0, 1, 0.7f},
      {-5, 0, 0, 0, 1, -0.7f},
      {0, 5, 0, 0, 1, 0.0f},
      {0, -5, 0, 0, 1, 0.0f},
      {3, 0, 4, 0, 1, 0.42f},
      {0, 5, 0, 1, 0, -0.7f},
      {0, -5, 0, 1, 0, 0.7f},
      {0.3f, 0, 0, 0, 1, 0.0f},
      {0.5f, 0, 0, 0, 1, 0.0f},
      {5, 0, 0, 0.0005f, 0.0005f, 0.0f},
      {5, 0, 0, 0, 0, 0.0f},
      {5, 0, 0, 0, 0.002f, 0.7f},
      {3, 3, 0, 0, 1, 0.7f * 0.70710677f},
      {5, 0, 0, kInf, 0, 0.0f},
      {5, 0, 0, kNaN, 1, 0.0f},
  };
  for (const Case& c : cases) {
    ClearRecording();
    SetCamera(host, 0, 10, 20, 1, c.fx, c.fy);
    SoundBank bank = Bank(1);
    PlayBankSound(engine, host, bank, 1.0f, At(c.dx, c.dy, c.dz));
    std::vector<PlayedSound> sounds = PlayedSounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_FLOAT_EQ(sounds[0].pan, c.pan)
        << "offset " << c.dx << "," << c.dy << "," << c.dz << " front " << c.fx << "," << c.fy;
  }
  ExpectAllFinite();
}

TEST_F(Playback, VolumeFadesWithRangeAndRollsOffWithDistance) {
  engine.settings.VolumeVariation = 0;
  engine.settings.PedRange = 30;
  struct Case {
    float d;
    double fade, roll;
  };
  // With a range of 30 the fade is 1 up to 22.5 and then falls linearly to 0 over the last
  // quarter: at 25 it is (30 - 25) / 7.5 = 2/3. The roll-off is 1 up to 3 units and 1 / (1 + 0.2 x
  // (d - 3)) beyond: at 8 it is 1/2, at 28 it is 1/6.
  const Case cases[] = {
      {0, 1, 1},
      {2, 1, 1},
      {3, 1, 1},
      {8, 1, 0.5},
      {10, 1, 1 / 2.4},
      {13, 1, 1.0 / 3},
      {22.5f, 1, 1 / 4.9},
      {25, 2.0 / 3, 1 / 5.4},
      {28, 4.0 / 15, 1 / 6.0},
  };
  for (const Case& c : cases) {
    ClearRecording();
    SoundBank bank = Bank(1);
    // Along the view line, so the fade is tested apart from pan.
    PlayBankSound(engine, host, bank, 0.9f, At(0, c.d, 0));
    std::vector<PlayedSound> sounds = PlayedSounds();
    ASSERT_EQ(sounds.size(), 1u) << c.d;
    EXPECT_NEAR(sounds[0].volume, c.fade * c.roll * 0.9, 2e-7) << "distance " << c.d;
  }
  // At the range and beyond: nothing, and before the beyond case, nothing drawn.
  for (float d : {30.0f, 30.01f, 1000.0f}) {
    ClearRecording();
    // The loudest cases above have already advanced the generator, so the state is copied here
    // rather than compared with a fresh seed.
    std::mt19937 before = engine.random;
    SoundBank bank = Bank(3);
    PlayBankSound(engine, host, bank, 1.0f, At(0, d, 0));
    EXPECT_TRUE(RecordedCalls().empty()) << d;
    EXPECT_EQ(engine.random, before) << d;
    EXPECT_EQ(bank.lastIndex, -1) << d;
  }
}

TEST_F(Playback, EffectsVolumeScalesAndZeroSilences) {
  engine.settings.VolumeVariation = 0;
  struct Case {
    uint8_t effects;
    float factor;
  };
  // The factor is the setting over 64, capped at 1, so 65 and 255 sound the same as 64.
  const Case cases[] = {{0, 0},  {16, 0.25f}, {32, 0.5f}, {63, 63 / 64.0f},
                        {64, 1}, {65, 1},     {200, 1},   {255, 1}};
  for (const Case& c : cases) {
    ClearRecording();
    SetEffectsVolume(host, c.effects);
    std::mt19937 before = engine.random;
    SoundBank bank = Bank(2);
    // About 1.41 units away, where neither fade nor roll-off applies. What remains is the factor
    // times 0.5, which floats hold exactly, hence the exact comparison below.
    PlayBankSound(engine, host, bank, 0.5f, At(1, 1));
    std::vector<PlayedSound> sounds = PlayedSounds();
    if (c.factor == 0) {
      EXPECT_TRUE(RecordedCalls().empty());
      EXPECT_EQ(engine.random, before) << "nothing drawn when silent";
    } else {
      ASSERT_EQ(sounds.size(), 1u) << int{c.effects};
      EXPECT_EQ(sounds[0].volume, c.factor * 0.5f) << int{c.effects};
    }
  }
}

TEST_F(Playback, CameraIndexAboveTwoReadsSlotTwo) {
  engine.settings.VolumeVariation = 0;
  // Each slot's camera far from the others; the character is 4 units from slot `slot`.
  for (int slot = 0; slot < 3; ++slot) SetCamera(host, slot, 200.0f * slot, 0, 0, 0, 1);
  struct Case {
    uint8_t index;
    int slot;
  };
  // The cameras stand at x = 0, 200 and 400, so reading the wrong slot would put the character at
  // least 196 units away instead of 4. The right slot gives a roll-off of 1 / (1 + 0.2 x 1) = 1 /
  // 1.2 and full right pan.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {5, 2}, {255, 2}};
  for (const Case& c : cases) {
    ClearRecording();
    SetActiveCamera(host, c.index);
    CharacterSetup setup;
    setup.x = 200.0f * c.slot + 4;
    SoundBank bank = Bank(1);
    PlayBankSound(engine, host, bank, 1.0f, AddCharacter(host, setup));
    std::vector<PlayedSound> sounds = PlayedSounds();
    ASSERT_EQ(sounds.size(), 1u) << int{c.index};
    EXPECT_FLOAT_EQ(sounds[0].volume, 1 / 1.2f) << int{c.index};
    EXPECT_FLOAT_EQ(sounds[0].pan, 0.7f) << int{c.index};
  }
}

TEST_F(Playback, SourceIsTheMatrixPositionWhenThereIsOne) {
  engine.settings.VolumeVariation = 0;
  CharacterSetup setup;
  setup.withMatrix = true;
  setup.x = 10 - 8;  // matrix position: 8 units to the camera's left
  setup.y = 20;
  setup.z = 1;
  uint32_t character = AddCharacter(host, setup);
  // The record's own position says something else entirely.
  host.WriteF32(character + 0x04, 10);
  // These three writes put the record's own position exactly on the camera. Using it would give
  // volume 1 and pan 0, while the matrix position, 8 units to the left, gives 0.5 and -0.7.
  host.WriteF32(character + 0x08, 20);
  host.WriteF32(character + 0x0C, 1);
  SoundBank bank = Bank(1);
  PlayBankSound(engine, host, bank, 1.0f, character);
  std::vector<PlayedSound> sounds = PlayedSounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_FLOAT_EQ(sounds[0].volume, 0.5f);
  EXPECT_FLOAT_EQ(sounds[0].pan, -0.7f);
}

TEST_F(Playback, ManySamplesFollowTheReferenceDrawsAndNeverRepeat) {
  SoundBank bank = Bank(5);
  Reference reference(kSeed);
  engine.settings.PitchVariation = 0.06f;
  engine.settings.VolumeVariation = 0.12f;
  int32_t last = -1;
  const float v = 0.8f * (1 / 1.4f);  // base 0.8 at distance 5
  for (int i = 0; i < 300; ++i) {
    ClearRecording();
    PlayBankSound(engine, host, bank, 0.8f, At(0, 5));
    // Five samples need a draw among only four, because the previous one is skipped: values below
    // last stand, the rest move up by one. After sample 2, draws 0, 1, 2, 3 become 0, 1, 3, 4.
    uint32_t k = reference.Index(4);
    int32_t chosen = (last == -1 || k < static_cast<uint32_t>(last)) ? static_cast<int32_t>(k)
                                                                     : static_cast<int32_t>(k + 1);
    ASSERT_NE(chosen, last);
    last = chosen;
    // The reference must draw in the engine's order, choice, then volume, then pitch; swapping the
    // last two would give each the other's output.
    float volume = Clamp01(reference.Real(1 - 0.12f, 1) * v);
    float frequency = reference.Real(1 - 0.06f, 1 + 0.06f) * 44100;
    std::vector<PlayedSound> sounds = PlayedSounds();
    ASSERT_EQ(sounds.size(), 1u);
    ASSERT_EQ(sounds[0].sample, static_cast<uint32_t>(101 + chosen)) << i;
    ASSERT_EQ(bank.lastIndex, chosen);
    EXPECT_FLOAT_EQ(sounds[0].volume, volume) << i;
    ASSERT_EQ(sounds[0].frequency, frequency) << i;
    ASSERT_TRUE(sounds[0].played);
  }
  // After 300 sounds a single extra or missing draw anywhere would still show here.
  EXPECT_EQ(engine.random, reference.random);
}

TEST_F(Playback, LibraryCallsComeInOrderOnTheGrantedChannel) {
  SoundBank bank = Bank(3);
  PlayBankSound(engine, host, bank, 0.5f, At(2, 2));
  std::vector<AudioCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].name, "GetChannel");
  EXPECT_EQ(calls[0].handle, static_cast<uint32_t>(101 + bank.lastIndex));
  uint32_t channel = static_cast<uint32_t>(calls[0].value);
  // BASS attribute numbers: volume, pan, then frequency. All three are set before Play, so the
  // sound starts with its own values rather than changing after it is heard.
  const uint32_t attribs[] = {2, 3, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[1 + i].name, "SetAttribute");
    EXPECT_EQ(calls[1 + i].handle, channel);
    EXPECT_EQ(calls[1 + i].attrib, attribs[i]);
  }
  EXPECT_EQ(calls[4].name, "Play");
  EXPECT_EQ(calls[4].handle, channel);
}

TEST_F(Playback, ConcurrentCallersNeverInterleaveASoundsLibraryCalls) {
  SoundBank bank = Bank(4);
  // Both characters are added before the threads start, so the threads only play sounds and do not
  // add to the host.
  uint32_t near = At(1, 2);
  uint32_t far = At(-3, 4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) PlayBankSound(engine, host, bank, 1.0f, t % 2 ? near : far);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<AudioCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 4u * 500u * 5u);
  // Handles start at 101, so 0 matches no sample and the first sound passes the repeat check.
  uint32_t previousSample = 0;
  // A sound is five consecutive calls, so stepping by five lands on each GetChannel. A call
  // slipped in from another thread would break the expected name or the channel match within a
  // group.
  for (size_t i = 0; i < calls.size(); i += 5) {
    ASSERT_EQ(calls[i].name, "GetChannel") << i;
    uint32_t channel = static_cast<uint32_t>(calls[i].value);
    for (size_t j = 1; j < 4; ++j) {
      ASSERT_EQ(calls[i + j].name, "SetAttribute") << i + j;
      ASSERT_EQ(calls[i + j].handle, channel) << i + j;
    }
    ASSERT_EQ(calls[i + 4].name, "Play") << i + 4;
    ASSERT_EQ(calls[i + 4].handle, channel) << i + 4;
    // The choice and the request are one step: the library sees no sample twice in a row.
    ASSERT_NE(calls[i].handle, previousSample) << i;
    previousSample = calls[i].handle;
  }
}

TEST_F(Playback, OneSampleAlwaysPlaysWithoutAChoiceDraw) {
  SoundBank bank = Bank(1);
  for (int i = 0; i < 50; ++i) PlayBankSound(engine, host, bank, 1.0f, At(1, 0));
  std::vector<PlayedSound> sounds = PlayedSounds();
  ASSERT_EQ(sounds.size(), 50u);
  for (const PlayedSound& s : sounds) EXPECT_EQ(s.sample, 101u);
  // A lone sample is played without being recorded as the last choice, so lastIndex keeps its
  // initial value.
  EXPECT_EQ(bank.lastIndex, -1);
  std::mt19937 reference(kSeed);
  reference.discard(100);  // the two variations of each sound, nothing else
  EXPECT_EQ(engine.random, reference);
}

TEST_F(Playback, TwoSamplesAlternateFromTheFirst) {
  SoundBank bank = Bank(2);
  for (int i = 0; i < 20; ++i) PlayBankSound(engine, host, bank, 1.0f, At(1, 0));
  std::vector<PlayedSound> sounds = PlayedSounds();
  ASSERT_EQ(sounds.size(), 20u);
  // The choice is drawn among one value, so it is 0 each time: first it picks sample 0, then, not
  // being below last = 0, it moves up to 1, then, being below last = 1, it stays 0.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(sounds[i].sample, 101u + i % 2) << i;
  std::mt19937 reference(kSeed);
  reference.discard(60);  // one choice output and two variations per sound
  EXPECT_EQ(engine.random, reference);
}

TEST_F(Playback, FirstChoiceNeverTakesTheLastLoadedSample) {
  std::vector<int> firstCounts(4, 0);
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    HandlerState fresh(seed);
    // Shares the fixture's recorder. Sounds pile up in it over the seeds, which does no harm
    // because only lastIndex is examined.
    fresh.audio = engine.audio;
    fresh.settings.Volume = 1;
    SoundBank bank = Bank(4);
    PlayBankSound(fresh, host, bank, 1.0f, At(1, 0));
    ASSERT_GE(bank.lastIndex, 0);
    // With nothing chosen yet the draw is still among 4 - 1 = 3 values and is not shifted, so
    // index 3 cannot come first.
    ASSERT_LT(bank.lastIndex, 3) << "seed " << seed;
    ++firstCounts[bank.lastIndex];
  }
  // An even split gives about 133 each; 80 leaves wide room for chance while still catching an
  // index that is rarely picked.
  for (int i = 0; i < 3; ++i) EXPECT_GT(firstCounts[i], 80) << "sample " << i;
}

TEST_F(Playback, RefusedChannelKeepsTheChoiceAndDrawsNoVariation) {
  RecordingOptions().refuseChannels = true;
  SoundBank bank = Bank(6);
  Reference reference(kSeed);
  PlayBankSound(engine, host, bank, 1.0f, At(1, 0));
  uint32_t k = reference.Index(5);
  // The choice is stored before the channel is requested, so a refusal still counts as the last
  // choice and the next sound will avoid that sample.
  EXPECT_EQ(bank.lastIndex, static_cast<int32_t>(k));
  std::vector<AudioCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "GetChannel");
  EXPECT_EQ(calls[0].handle, 101u + k);
  EXPECT_EQ(engine.random, reference.random);
}

TEST_F(Playback, WithoutVariationTheValuesAreExact) {
  engine.settings.PitchVariation = 0;
  engine.settings.VolumeVariation = 0;
  struct Case {
    float base;
    float volume;
  };
  // The last row shows the cap: a base of 3.5 reaches the library as 1.
  const Case cases[] = {{0.37f, 0.37f}, {1.0f, 1.0f}, {3.5f, 1.0f}};
  for (const Case& c : cases) {
    ClearRecording();
    std::mt19937 before = engine.random;
    SoundBank bank = Bank(1);
    PlayBankSound(engine, host, bank, c.base, At(1, 1));
    std::vector<PlayedSound> sounds = PlayedSounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].volume, c.volume);
    EXPECT_EQ(sounds[0].frequency, 44100.0f);
    // Zero variation still consumes one output each for volume and pitch, so turning it off does
    // not shift the sequence that later sounds draw from.
    before.discard(2);
    EXPECT_EQ(engine.random, before);
  }
}

TEST_F(Playback, VolumeOfExactlyTheThresholdPlaysNothing) {
  SoundBank bank = Bank(3);
  PlayBankSound(engine, host, bank, 0.001f, At(1, 1));
  EXPECT_TRUE(RecordedCalls().empty());
  EXPECT_TRUE(NothingDrawn());
  // The next float above 0.001 plays, so the limit is strict. At this distance and these settings
  // nothing else scales the base, so the value compared is the base itself.
  PlayBankSound(engine, host, bank, std::nextafter(0.001f, 1.0f), At(1, 1));
  EXPECT_EQ(PlayedSounds().size(), 1u);
}

TEST_F(Playback, EmptyBankReadsNothing) {
  SoundBank bank;
  SimulatedHost empty;  // no camera, no character: any read would find zeros
  PlayBankSound(engine, empty, bank, 1.0f, 0x20000000);
  EXPECT_TRUE(RecordedCalls().empty());
  EXPECT_TRUE(NothingDrawn());
  EXPECT_EQ(empty.nullReads, 0);
}

// Settings are not validated and atof reads "nan" and "inf": whatever they hold, no NaN or
// infinity reaches the library.
TEST_F(Playback, NonFiniteSettingsNeverReachTheLibrary) {
  // The third outcome is a sound that plays with volume and pan set but no frequency attribute,
  // leaving the channel at its own rate.
  enum Outcome { kSilent, kPlays, kPlaysWithoutFrequency };
  struct Case {
    const char* what;
    float EngineSettings::*field;
    float value;
    float base;
    Outcome outcome;
    float volume;  // when it plays; -1: not checked
  };
  // The base rows set Volume to the 1 it already has, merely to fill the field. A bad
  // VolumeVariation plays at volume 0 rather than being skipped. 1e38 is itself finite, but a
  // pitch factor of that size times 44100 passes the float limit of about 3.4e38.
  const Case cases[] = {
      {"Volume nan", &EngineSettings::Volume, kNaN, 1, kSilent, 0},
      {"Volume -inf", &EngineSettings::Volume, -kInf, 1, kSilent, 0},
      {"Volume inf", &EngineSettings::Volume, kInf, 1, kPlays, 1},
      {"PedRange nan", &EngineSettings::PedRange, kNaN, 1, kSilent, 0},
      {"PedRange inf", &EngineSettings::PedRange, kInf, 1, kSilent, 0},
      {"PedRange -1", &EngineSettings::PedRange, -1, 1, kSilent, 0},
      {"base nan", &EngineSettings::Volume, 1, kNaN, kSilent, 0},
      {"base inf", &EngineSettings::Volume, 1, kInf, kPlays, 1},
      {"VolumeVariation nan", &EngineSettings::VolumeVariation, kNaN, 1, kPlays, 0},
      {"VolumeVariation inf", &EngineSettings::VolumeVariation, kInf, 1, kPlays, 0},
      {"PitchVariation nan", &EngineSettings::PitchVariation, kNaN, 1, kPlaysWithoutFrequency, -1},
      {"PitchVariation inf", &EngineSettings::PitchVariation, kInf, 1, kPlaysWithoutFrequency, -1},
      {"PitchVariation 1e38", &EngineSettings::PitchVariation, 1e38f, 1, kPlaysWithoutFrequency,
       -1},
  };
  for (const Case& c : cases) {
    HandlerState fresh(kSeed);
    // A new recorder per case stands in for ClearRecording: the checks below rely on it starting
    // with no calls.
    fresh.audio = RecordingAudio();
    fresh.settings.Volume = 1;
    // Must follow the Volume assignment, or the rows that test Volume would be overwritten with 1.
    fresh.settings.*c.field = c.value;
    SoundBank bank = Bank(2);
    PlayBankSound(fresh, host, bank, c.base, At(2, 2));
    std::vector<AudioCall> calls = RecordedCalls();
    ExpectAllFinite();
    std::mt19937 untouched(kSeed);
    if (c.outcome == kSilent) {
      EXPECT_TRUE(calls.empty()) << c.what;
      EXPECT_EQ(fresh.random, untouched) << c.what;
      continue;
    }
    std::vector<PlayedSound> sounds = PlayedSounds();
    ASSERT_EQ(sounds.size(), 1u) << c.what;
    EXPECT_TRUE(sounds[0].played) << c.what;
    if (c.volume >= 0) {
      EXPECT_EQ(sounds[0].volume, c.volume) << c.what;
    }
    // -1 is what PlayedSound reports when no frequency was set.
    bool frequencySet = sounds[0].frequency != -1;
    EXPECT_EQ(frequencySet, c.outcome == kPlays) << c.what;
    // Both variations are drawn all the same, so later sounds draw as they would have.
    untouched.discard(3);
    EXPECT_EQ(fresh.random, untouched) << c.what;
  }
}

// A PitchVariation of 1 or more draws pitch factors of 0 and below: no such rate reaches the
// library (the channel keeps its own), every other rate is the draw's, and the draws go on.
TEST_F(Playback, NoRateAtOrBelowZeroReachesTheLibrary) {
  // The pitch factor runs from 1 - variation up to 1 + variation: 0 to 2 for the first, -0.5 to
  // 2.5 for the second, -99 to 101 for the third.
  for (float variation : {1.0f, 1.5f, 100.0f}) {
    HandlerState fresh(kSeed);
    fresh.audio = RecordingAudio();
    fresh.settings.Volume = 1;
    fresh.settings.VolumeVariation = 0;
    fresh.settings.PitchVariation = variation;
    Reference reference(kSeed);
    // One sample means no choice draw, so the reference needs just the two variation draws per
    // sound.
    SoundBank bank = Bank(1);
    int unset = 0, expectedUnset = 0;
    for (int i = 0; i < 400; ++i) {
      PlayBankSound(fresh, host, bank, 1.0f, At(2, 2));
      // The result is dropped; the call is there to take the output that the engine spends on
      // volume even at zero variation.
      reference.Real(1, 1);  // the volume variation
      float rate = reference.Real(1 - variation, 1 + variation) * 44100.0f;
      std::vector<PlayedSound> sounds = PlayedSounds();
      // The recording is not cleared between sounds, so the count grows by one per pass and the
      // sweep after the loop sees all 400.
      ASSERT_EQ(sounds.size(), static_cast<size_t>(i + 1));
      const PlayedSound& last = sounds.back();
      EXPECT_TRUE(last.played);
      if (rate > 0) {
        EXPECT_EQ(last.frequency, rate) << variation << " sound " << i;
      } else {
        ++expectedUnset;
        EXPECT_EQ(last.frequency, -1) << variation << " sound " << i;
      }
      unset += last.frequency == -1 ? 1 : 0;
    }
    for (const AudioCall& call : RecordedCalls()) {
      if (call.name == "SetAttribute" && call.attrib == kBassAttribFreq) {
        EXPECT_GT(call.value, 0.0f) << variation;
      }
    }
    EXPECT_EQ(unset, expectedUnset) << variation;
    if (variation == 100.0f) {
      // For a variation of 100 the factor is at or below 0 when u is at most 99 / 200, so about
      // 198 of the 400 sounds are expected; 100 is a loose lower bound.
      EXPECT_GT(unset, 100) << "about half the draws are at or below 0";
    }
    EXPECT_EQ(fresh.random, reference.random) << variation;
  }
}

TEST_F(Playback, RangeZeroPlaysNothingEvenAtTheCamera) {
  engine.settings.PedRange = 0;
  SoundBank bank = Bank(2);
  PlayBankSound(engine, host, bank, 1.0f, At(0, 0, 0));  // fade would be 0/0
  // A distance just above zero covers the case where the range is exceeded, beside the one above
  // where it is merely equalled.
  PlayBankSound(engine, host, bank, 1.0f, At(0.001f, 0, 0));
  EXPECT_TRUE(RecordedCalls().empty());
  EXPECT_TRUE(NothingDrawn());
}

TEST_F(Playback, NonFiniteHostPositionPlaysNothing) {
  SoundBank bank = Bank(2);
  // A NaN distance makes every ordered comparison false, so a test for "beyond the range" would
  // not stop it by itself; an infinite one is beyond any finite range. Both must end before a
  // sample is chosen, as the untouched generator shows.
  PlayBankSound(engine, host, bank, 1.0f, At(kNaN, 0, 0));
  PlayBankSound(engine, host, bank, 1.0f, At(kInf, 0, 0));
  EXPECT_TRUE(RecordedCalls().empty());
  EXPECT_TRUE(NothingDrawn());
}

}  // namespace
}  // namespace tessaline::test
