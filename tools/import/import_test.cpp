// import on recordings made here: where it cuts, the level and format of what it writes, how
// it numbers, and that it refuses, skips, moves and writes nothing but what it says.
#include "import.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#if !defined(_WIN32)
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include "bank_writer.hpp"
#include "common/doubles/audio_fixtures.hpp"
#include "common/sound/audio_file.hpp"
#include "common/sound/loudness.hpp"
#include "common/sound/onsets.hpp"
#include "common/sound/wav_format.hpp"
#include "folder_lock.hpp"
#include "journal.hpp"
#include "take.hpp"

namespace tessaline::tools {
namespace {

namespace fs = std::filesystem;

// Footsteps: noise bursts with a 1 ms attack and an exponential decay, at the given times,
// over a faint noise floor, on every channel alike.
std::vector<float> Steps(int rate, const std::vector<double>& onsets, double seconds,
                         double amplitude = 0.5, double decayMs = 40.0, double floor = 1e-4) {
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<float> mono(static_cast<size_t>(seconds * rate));
  for (float& v : mono) v = static_cast<float>(floor * noise(random));
  for (double onset : onsets) {
    size_t start = static_cast<size_t>(onset * rate);
    for (size_t i = start; i < mono.size(); ++i) {
      double ms = 1000.0 * (i - start) / rate;
      double envelope = std::min(1.0, ms) * std::exp(-ms / decayMs);
      if (ms > 1.0 && envelope < 1e-7) break;
      mono[i] += static_cast<float>(amplitude * envelope * noise(random) / 3.0);
    }
  }
  return mono;
}

TEST(Onsets, OneTakePerStepCutAtItsOnset) {
  struct Case {
    const char* name;
    int rate;
    std::vector<double> onsets;  // true onsets, seconds
    double seconds;
    double decayMs;
    size_t takes;
  };
  const Case cases[] = {
      {"five steps at 48 kHz", 48000, {0.3, 0.9, 1.5, 2.1, 2.7}, 3.2, 40, 5},
      {"uneven steps at 44.1 kHz", 44100, {0.05, 0.45, 1.2, 1.65}, 2.0, 30, 4},
      {"one step after 300 ms of silence, 22.05 kHz", 22050, {0.3}, 0.8, 40, 1},
      {"a flam closer than the least gap is one step", 44100, {0.2, 0.26}, 0.8, 30, 1},
      {"a long ring is cut at the longest take", 44100, {0.1}, 3.0, 900, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TakeSpan> takes =
        FindTakes(Steps(c.rate, c.onsets, c.seconds, 0.5, c.decayMs), c.rate);
    ASSERT_EQ(takes.size(), c.takes);
    for (size_t k = 0; k < takes.size(); ++k) {
      double onset = static_cast<double>(takes[k].onset) / c.rate;
      EXPECT_NEAR(onset, c.onsets[k], 0.0015) << "take " << k;
      EXPECT_LE(takes[k].onset - takes[k].begin, static_cast<size_t>(0.002 * c.rate) + 1);
      EXPECT_LE(takes[k].end - takes[k].onset, static_cast<size_t>(1.0 * c.rate));
      if (k > 0) {
        EXPECT_GE(takes[k].begin, takes[k - 1].end);
      }
    }
  }
  EXPECT_TRUE(FindTakes(std::vector<float>(44100, 0.0f), 44100).empty());
}

// What the doctor looks at: the level, the peak, no late start, a quiet end, 44100 Hz.
TEST(Take, LevelledToThePackWithItsPeakUnderTheLimit) {
  struct Case {
    const char* name;
    int rate;
    double amplitude;
    double decayMs;
  };
  const Case cases[] = {
      {"quiet step at 48 kHz (-40 dB)", 48000, 0.01, 40},
      {"loud short step at 96 kHz", 96000, 0.99, 20},
      {"soft long step at 22.05 kHz", 22050, 0.1, 200},
      {"step at 44.1 kHz", 44100, 0.3, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> mono = Steps(c.rate, {0.2}, 1.0, c.amplitude, c.decayMs);
    std::vector<TakeSpan> spans = FindTakes(mono, c.rate);
    ASSERT_EQ(spans.size(), 1u);
    FinishedTake take = FinishTake(mono, c.rate, spans[0]);
    const std::vector<float>& s = take.samples;
    ASSERT_FALSE(s.empty());
    // A sharp transient may need so much limiting that it ends a little quieter.
    EXPECT_NEAR(MaxMomentaryLufs(s.data(), s.size(), 44100), kPackLoudnessLufs, 0.5);
    EXPECT_LE(TruePeakDbtp(s.data(), s.size(), 44100), kImportPeakDbtp);
    size_t first = 0;
    while (first < s.size() && std::fabs(s[first]) <= 0.01f) ++first;
    EXPECT_LT(first, 441u) << "starts late";  // 10 ms
    EXPECT_LT(std::fabs(s.back()), 1e-3f) << "ends with a click";
    // The 16-bit file the game reads says what was levelled.
    std::vector<uint8_t> wav = EncodeTakeWav(s);
    AudioFileInfo info = ProbeAudioFile(wav.data(), wav.size());
    ASSERT_EQ(info.verdict, AudioVerdict::kPlayable);
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.channels, 1u);
    EXPECT_EQ(info.bitsPerSample, 16u);
    EXPECT_EQ(info.clippedRuns, 0u);
    EXPECT_NEAR(MaxMomentaryLufs(info.samples.data(), info.samples.size(), 44100),
                kPackLoudnessLufs, 0.55);
  }
}

// A sounds folder of its own for each test, removed after it.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The process id keeps apart the same test run at once by other builds of it.
    root_ =
        fs::temp_directory_path() / ("tessaline-import-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "sounds" / "grass");
    fs::create_directories(root_ / "in");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Bank() const { return root_ / "sounds" / "grass"; }

  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path path = root_ / "in" / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  void PutTake(const std::string& name, const std::string& content) {
    std::ofstream(Bank() / name, std::ios::binary) << content;
  }

  // name -> bytes of every file under the sounds folder, to see what a run changed.
  std::map<std::string, std::string> Files() const { return Files(root_ / "sounds"); }
  static std::map<std::string, std::string> Files(const fs::path& sounds) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(sounds)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      files[fs::relative(entry.path(), sounds).generic_string()] = bytes.str();
    }
    return files;
  }

  int Import(std::vector<std::string> args, const std::string& stamp = "2026-12-21_08-00-00") {
    out_.str("");
    err_.str("");
    args.insert(args.begin(), {"--sounds", (root_ / "sounds").string()});
    ImportStart start;
    start.stamp = stamp;
    start.lockWaitMs = lockWaitMs_;
    start.onStep = onStep_;
    return ImportMain(args, out_, err_, SystemPlatform(), start);
  }

  // A 48 kHz 24-bit stereo recording of count steps.
  std::string Recording(const std::string& name, int count) {
    std::vector<double> onsets;
    for (int i = 0; i < count; ++i) onsets.push_back(0.25 + 0.5 * i);
    std::vector<float> mono = Steps(48000, onsets, 0.25 + 0.5 * count);
    return Put(name, BuildWavFile({1, 24, 2, 48000, false}, Spread(mono, 2)));
  }

  fs::path root_;
  std::ostringstream out_, err_;
  int lockWaitMs_ = 5000;
  std::function<bool(const std::string&)> onStep_;
};

TEST_F(ImportTest, GaitTakesAlternateFeetNumberedAfterTheBank) {
  PutTake("walk_l_01.wav", "old left 1");
  PutTake("WALK_L_02.WAV", "old left 2");
  PutTake("walk_r_01.wav", "old right 1");
  PutTake("walk_l_mine.wav", "a take without a number");
  std::map<std::string, std::string> before = Files();
  std::string steps = Recording("steps.wav", 4);
  EXPECT_EQ(Import({"--ground", "grass", "--gait", "walk", steps}), kImportDone) << err_.str();
  std::map<std::string, std::string> after = Files();
  for (const auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name;
  for (const char* name : {"grass/walk_l_03.wav", "grass/walk_r_02.wav", "grass/walk_l_04.wav",
                           "grass/walk_r_03.wav"}) {
    ASSERT_TRUE(after.count(name)) << name << "\n" << out_.str();
    const std::string& bytes = after[name];
    AudioFileInfo info =
        ProbeAudioFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(info.verdict, AudioVerdict::kPlayable) << name;
    EXPECT_EQ(AudioFormatText(info), "16-bit PCM");
    EXPECT_EQ(info.channels, 1u);
    EXPECT_EQ(info.sampleRate, 44100u);
  }
  EXPECT_EQ(after.size(), before.size() + 4);
  EXPECT_NE(out_.str().find("4 takes"), std::string::npos) << out_.str();
}

TEST_F(ImportTest, AFileThatDoesNotDecodeIsNamedAndSkippedTheRestGoesOn) {
  std::string bad = Put("notes.wav", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '!', '!', '!'});
  std::string mp3 = Put("take.mp3", BuildMp3Frames(44100, 2, 4));
  std::string silent =
      Put("silence.wav", BuildWavFile({1, 16, 1, 44100, false}, std::vector<float>(44100, 0.0f)));
  std::string ogg = Put("one.ogg", BuildOggVorbisFile(2, 48000));
  std::string steps = Recording("steps.wav", 2);
  int status = Import({"--ground", "grass", "--pattern", "land", bad, steps, mp3, silent, ogg});
  EXPECT_EQ(status, kImportSkippedSome);
  std::string text = out_.str();
  for (const std::string& part :
       {"skipped " + bad + ": no audio signature", "skipped " + mp3 + ": MP3: cannot look inside",
        "skipped " + silent + ": it holds only silence"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  std::map<std::string, std::string> files = Files();
  EXPECT_EQ(files.size(), 3u) << text;  // two steps and the Ogg's one tone
  EXPECT_TRUE(files.count("grass/land_03.wav"));
}

// A recording driven past full scale: import says so, and each take cut where it clips
// keeps the count in its file for the doctor, since the level import sets hides it.
TEST_F(ImportTest, AClippedRecordingIsReportedAndItsTakesSaySo) {
  std::vector<float> mono = Steps(48000, {0.25, 0.75, 1.25}, 1.75, 6.0);
  // Only the first two steps are driven into the rails.
  for (size_t i = 0; i < mono.size(); ++i) {
    if (i < 48000) mono[i] = std::clamp(mono[i], -1.0f, 1.0f);
    if (i >= 48000) mono[i] *= 0.1f;
  }
  size_t places = ClippedRuns(Spread(mono, 2), 2, 32767.0f / 32768.0f).size();
  ASSERT_GT(places, 10u);
  std::string steps = Put("hot.wav", BuildWavFile({1, 16, 2, 48000, false}, Spread(mono, 2)));
  ASSERT_EQ(Import({"--ground", "grass", "--pattern", "land", steps}), kImportDone) << err_.str();
  EXPECT_NE(out_.str().find(steps + ": the recording clips in " + std::to_string(places) +
                            " places: its peaks are lost; record it lower"),
            std::string::npos)
      << out_.str();
  std::map<std::string, std::string> files = Files();
  size_t noted = 0, clippedTakes = 0;
  for (const char* name : {"grass/land_01.wav", "grass/land_02.wav", "grass/land_03.wav"}) {
    ASSERT_TRUE(files.count(name)) << name;
    const auto* bytes = reinterpret_cast<const uint8_t*>(files[name].data());
    size_t here = ClippedPlaces(WavInfoComment(bytes, files[name].size()));
    noted += here;
    clippedTakes += here > 0;
    EXPECT_EQ(ProbeAudioFile(bytes, files[name].size()).verdict, AudioVerdict::kPlayable);
  }
  EXPECT_EQ(clippedTakes, 2u);
  EXPECT_EQ(noted, places);
}

#if !defined(_WIN32)
// A recording's name reaches the terminal escaped: a C1 CSI, a right-to-left override and a
// byte that is no UTF-8 as \u{NNNN} and \xNN.
TEST_F(ImportTest, OddNamesArePrintedEscaped) {
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '!', '!', '!'};
  std::string c1 =
      Put("steps_\xc2\x9b"
          "2J.wav",
          text);
  std::string bidi =
      Put("steps_\xe2\x80\xae"
          "vaw.wav",
          text);
  std::string invalid = Put("steps_\xff.wav", text);
  Import({"--ground", "grass", "--pattern", "land", c1, bidi, invalid});
  std::string out = out_.str();
  for (const char* part :
       {"steps_\\u{009b}2J.wav: no audio signature", "steps_\\u{202e}vaw.wav: no audio signature",
        "steps_\\xff.wav: no audio signature"}) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  }
  for (const char* raw : {"\xc2\x9b", "\xe2\x80\xae", "\xff"}) {
    EXPECT_EQ(out.find(raw), std::string::npos) << out;
  }
}
#endif

TEST_F(ImportTest, DryRunWritesAndMovesNothing) {
  PutTake("run_l_01.wav", "old");
  std::map<std::string, std::string> before = Files();
  std::string steps = Recording("steps.wav", 3);
  EXPECT_EQ(Import({"--ground", "grass", "--pattern", "run_l", "--replace", "--dry-run", steps}),
            kImportDone);
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(fs::exists(root_ / "sounds" / "_replaced"));
  std::string text = out_.str();
  EXPECT_NE(text.find("would move"), std::string::npos) << text;
  EXPECT_NE(text.find("would write"), std::string::npos) << text;
  EXPECT_NE(text.find("run_l_03.wav"), std::string::npos) << text;
}

TEST_F(ImportTest, ReplaceMovesTheOldTakesAsideFirst) {
  PutTake("jump_01.wav", "old 1");
  PutTake("jump_07.wav", "old 7");
  PutTake("land_01.wav", "another bank");
  std::string steps = Recording("steps.wav", 2);
  ASSERT_EQ(Import({"--ground", "grass", "--pattern", "jump", "--replace", steps}), kImportDone)
      << err_.str();
  // The same second again: a folder of its own, nothing overwritten.
  ASSERT_EQ(Import({"--ground", "grass", "--pattern", "jump", "--replace", steps}), kImportDone)
      << err_.str();
  std::map<std::string, std::string> files = Files();
  EXPECT_EQ(files["_replaced/2026-12-21_08-00-00/grass/jump_01.wav"], "old 1");
  EXPECT_EQ(files["_replaced/2026-12-21_08-00-00/grass/jump_07.wav"], "old 7");
  EXPECT_TRUE(files.count("_replaced/2026-12-21_08-00-00-2/grass/jump_01.wav"));
  EXPECT_TRUE(files.count("_replaced/2026-12-21_08-00-00-2/grass/jump_02.wav"));
  EXPECT_EQ(files["grass/land_01.wav"], "another bank");
  EXPECT_TRUE(files.count("grass/jump_01.wav"));
  EXPECT_TRUE(files.count("grass/jump_02.wav"));
  EXPECT_FALSE(files.count("grass/jump_07.wav"));
  EXPECT_EQ(files.size(), 7u);
}

// As a double-click starts it: the usage, with the exit statuses, and nothing done.
TEST_F(ImportTest, WithoutArgumentsItShowsItsUsage) {
  std::map<std::string, std::string> before = Files();
  ImportStart start;
  start.defaultSounds = (root_ / "sounds").string();
  EXPECT_EQ(ImportMain({}, out_, err_, SystemPlatform(), start), kImportBadArguments);
  EXPECT_EQ(out_.str().rfind("usage: import", 0), 0u) << out_.str();
  EXPECT_NE(out_.str().find("3 could not write"), std::string::npos) << out_.str();
  EXPECT_EQ(Files(), before);
}

TEST_F(ImportTest, RefusesWhatTheModuleWouldNeverPlay) {
  std::string steps = Recording("steps.wav", 1);
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"--ground", "water", "--gait", "walk", steps}, "walk_l of water never plays: in water"},
      {{"--ground", "water", "--pattern", "land", steps}, "land of water never plays"},
      {{"--ground", "lava", "--pattern", "land", steps}, "no ground \"lava\""},
      {{"--ground", "grass", "--pattern", "crawl_l", steps}, "no pattern \"crawl_l\""},
      {{"--ground", "grass", "--gait", "jump", steps}, "no gait \"jump\""},
      {{"--ground", "damage", "--gait", "run", steps}, "damage holds only the hard landings"},
      {{"--ground", "grass", "--pattern", "land", "--gait", "walk", steps}, "give one of"},
      {{"--ground", "grass", "--pattern", "land"}, "no recordings given"},
      {{"--pattern", "land", steps}, "--ground is required"},
      {{"--ground", "grass", "--pattern", "land", "--louder", steps}, "unknown argument"},
      {{"--ground", "grass", "--pattern", "land", "--min-gap", "soon", steps},
       "--min-gap needs a number from 20 to 5000, not \"soon\""},
      {{"--ground", "grass", "--pattern", "land", "--threshold", steps}, "--threshold needs"},
      {{"--ground", "grass", "--pattern", "land", "--labels", "cuts.txt", steps, steps},
       "take one recording"},
      {{"--ground", "grass", "--pattern", "land", "--from-labels", "none.txt", steps},
       "cannot cut at the labels of none.txt: cannot be opened"},
  };
  std::map<std::string, std::string> before = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(Import(c.args), kImportBadArguments);
    EXPECT_NE(err_.str().find(c.reason), std::string::npos) << err_.str();
  }
  EXPECT_EQ(Files(), before);
  // The water jump is the one water bank the game plays.
  EXPECT_EQ(Import({"--ground", "water", "--pattern", "jump", steps}), kImportDone) << err_.str();
  EXPECT_TRUE(fs::exists(root_ / "sounds" / "water" / "jump_01.wav"));
  EXPECT_EQ(Import({"--ground", "damage", "--pattern", "land", steps}), kImportDone) << err_.str();
  EXPECT_TRUE(fs::exists(root_ / "sounds" / "damage" / "land_01.wav"));
}

// Checksums of every file: what a run left, file by file, short enough to print.
std::map<std::string, size_t> Sums(const std::map<std::string, std::string>& files) {
  std::map<std::string, size_t> sums;
  for (const auto& [name, bytes] : files) sums[name] = std::hash<std::string>{}(bytes);
  return sums;
}

// A bank of five old takes of walk_l and walk_r, and the folder's bytes before a run.
class SafetyTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    for (const char* name : {"walk_l_01.wav", "walk_l_02.wav", "walk_l_03.wav", "walk_r_01.wav",
                             "walk_r_02.wav", "land_01.wav"}) {
      PutTake(name, std::string("old take ") + name);
    }
    before_ = Files();
  }
  // Nothing but the old bank is there: no take, no part file, no lock, no _replaced set.
  void ExpectAsBefore() {
    EXPECT_EQ(Sums(Files()), Sums(before_)) << err_.str();
    for (const auto& entry : fs::directory_iterator(Bank()))
      EXPECT_EQ(entry.path().filename().string().find(".tessaline"), std::string::npos)
          << entry.path();
    EXPECT_FALSE(fs::exists(root_ / "sounds" / "_replaced")) << err_.str();
  }
  // The old bank alone again, as before a run.
  void PutBackTheOldBank() {
    fs::remove_all(root_ / "sounds");
    fs::create_directories(Bank());
    for (const auto& [name, bytes] : before_) std::ofstream(root_ / "sounds" / name) << bytes;
  }
  std::map<std::string, std::string> before_;
};

// Each step of a --replace (a take written, an old take moved, a take named) interrupted or
// failed in turn: every time, the bank is as it was, file by file.
TEST_F(SafetyTest, AReplaceStoppedAtAnyStepPutsEverythingBack) {
  std::string steps = Recording("steps.wav", 4);
  std::vector<std::string> seen;
  onStep_ = [&](const std::string& step) {
    seen.push_back(step);
    return true;
  };
  // A dry count of the steps, on a copy of the bank that is thrown away after.
  ASSERT_EQ(Import({"--ground", "grass", "--gait", "walk", "--replace", steps}), kImportDone)
      << err_.str();
  const size_t count = seen.size();
  ASSERT_EQ(count, 4u + 5u + 4u);  // 4 written, 5 moved, 4 named
  for (bool interrupt : {true, false}) {
    for (size_t at = 0; at < count; ++at) {
      SCOPED_TRACE((interrupt ? "interrupted after step " : "failed at step ") +
                   std::to_string(at) + ": " + seen[at]);
      PutBackTheOldBank();
      size_t n = 0;
      onStep_ = [&](const std::string&) {
        if (n++ != at) return true;
        if (interrupt) std::raise(SIGINT);
        return interrupt;
      };
      int status = Import({"--ground", "grass", "--gait", "walk", "--replace", steps});
      EXPECT_EQ(status, interrupt ? kImportInterrupted : kImportCouldNotWrite);
      EXPECT_NE(err_.str().find("is as it was"), std::string::npos) << err_.str();
      ExpectAsBefore();
    }
  }
}

TEST_F(SafetyTest, ReplaceDoesNothingWhenAnInputIsSkippedUnlessAsked) {
  std::string steps = Recording("steps.wav", 2);
  std::string bad = Put("bad.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '!', '!', '!'});
  EXPECT_EQ(Import({"--ground", "grass", "--gait", "walk", "--replace", steps, bad}),
            kImportSkippedSome);
  EXPECT_NE(err_.str().find("--even-if-skipped"), std::string::npos) << err_.str();
  ExpectAsBefore();
  EXPECT_EQ(
      Import({"--ground", "grass", "--gait", "walk", "--replace", "--even-if-skipped", steps, bad}),
      kImportSkippedSome);
  std::map<std::string, std::string> files = Files();
  EXPECT_EQ(files["_replaced/2026-12-21_08-00-00/grass/walk_l_03.wav"],
            before_["grass/walk_l_03.wav"]);
  EXPECT_TRUE(files.count("grass/walk_l_01.wav") && files.count("grass/walk_r_01.wav"));
  EXPECT_FALSE(files.count("grass/walk_l_02.wav"));
}

// --restore puts the replaced set back byte for byte; what it displaces can be restored again.
TEST_F(SafetyTest, RestorePutsAReplacedSetBack) {
  std::string steps = Recording("steps.wav", 2);
  ASSERT_EQ(Import({"--ground", "grass", "--gait", "walk", "--replace", steps}), kImportDone)
      << err_.str();
  std::map<std::string, std::string> replaced = Files();
  ASSERT_NE(replaced, before_);
  ASSERT_EQ(Import({"--restore", "2026-12-21_08-00-00"}, "2026-12-21_09-00-00"), kImportDone)
      << err_.str();
  std::map<std::string, std::string> restored = Files();
  for (const auto& [name, bytes] : before_) EXPECT_EQ(restored[name], bytes) << name;
  EXPECT_EQ(restored["_replaced/2026-12-21_09-00-00/grass/walk_l_01.wav"],
            replaced["grass/walk_l_01.wav"]);
  EXPECT_EQ(restored.size(), before_.size() + 2);
  EXPECT_FALSE(fs::exists(root_ / "sounds" / "_replaced" / "2026-12-21_08-00-00"));
  // And back again: the imported takes return.
  ASSERT_EQ(Import({"--restore", "2026-12-21_09-00-00"}, "2026-12-21_10-00-00"), kImportDone)
      << err_.str();
  EXPECT_EQ(Files()["grass/walk_l_01.wav"], replaced["grass/walk_l_01.wav"]);
  // A set that does not exist, and one of an older import that kept no ground.
  EXPECT_EQ(Import({"--restore", "2020-01-01_00-00-00"}), kImportBadArguments);
  EXPECT_NE(err_.str().find("no replaced set"), std::string::npos);
  fs::create_directories(root_ / "sounds" / "_replaced" / "old");
  std::ofstream(root_ / "sounds" / "_replaced" / "old" / "walk_l_01.wav") << "x";
  EXPECT_EQ(Import({"--restore", "old"}), kImportBadArguments);
  EXPECT_NE(err_.str().find("put it back by hand"), std::string::npos) << err_.str();
  EXPECT_EQ(Import({"--restore", "2026-12-21_10-00-00", "--ground", "grass"}), kImportBadArguments);
}

TEST_F(SafetyTest, ASoundsFolderThatIsAGroundIsRefusedWithTheHint) {
  std::string steps = Recording("steps.wav", 1);
  fs::create_directories(root_ / "nested" / "grass" / "grass");
  struct Case {
    fs::path sounds;
    const char* reason;
  };
  const Case cases[] = {
      {Bank(), "is the folder of the ground grass, not a sounds folder"},
      {root_ / "nested", "a ground folder inside a ground"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> args = {
        "--sounds", c.sounds.string(), "--ground", "grass", "--pattern", "land", steps};
    out_.str("");
    err_.str("");
    ImportStart start;
    EXPECT_EQ(ImportMain(args, out_, err_, SystemPlatform(), start), kImportBadArguments);
    EXPECT_NE(err_.str().find(c.reason), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("give the sounds folder"), std::string::npos) << err_.str();
  }
  ExpectAsBefore();
  EXPECT_TRUE(fs::is_empty(root_ / "nested" / "grass" / "grass"));
}

// An import into a folder another import holds waits for it, and refuses once it has waited.
TEST_F(SafetyTest, ASecondImportIntoTheSameFolderWaitsThenRefuses) {
  std::string steps = Recording("steps.wav", 2);
  {
    FolderLock held;
    bool busy = false;
    std::string why;
    ASSERT_TRUE(held.Acquire(Bank(), 0, busy, why)) << why;
    lockWaitMs_ = 300;
    EXPECT_EQ(Import({"--ground", "grass", "--gait", "walk", "--replace", steps}),
              kImportCouldNotWrite);
    EXPECT_NE(err_.str().find("another import is writing into"), std::string::npos) << err_.str();
    std::map<std::string, std::string> files = Files();
    files.erase("grass/.tessaline-import.lock");
    EXPECT_EQ(Sums(files), Sums(before_));
  }
  EXPECT_EQ(Import({"--ground", "grass", "--gait", "walk", steps}), kImportDone) << err_.str();
  EXPECT_FALSE(fs::exists(Bank() / kLockFileName));
}

#if !defined(_WIN32)
int WaitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Two --replace runs at once, in two processes: one after the other, each whole. The bank
// ends as the later one wrote it, and the earlier one's takes and the old ones are kept.
TEST_F(SafetyTest, TwoImportsAtOnceTakeTurns) {
  std::string two = Recording("two.wav", 2), three = Recording("three.wav", 3);
  pid_t runs[2];
  for (int i = 0; i < 2; ++i) {
    runs[i] = fork();
    ASSERT_GE(runs[i], 0);
    if (runs[i] == 0) {
      // Slow steps, so that the runs overlap.
      onStep_ = [](const std::string&) {
        usleep(20000);
        return true;
      };
      _exit(Import({"--ground", "grass", "--gait", "walk", "--replace", i == 0 ? two : three},
                   i == 0 ? "2026-12-21_08-00-00" : "2026-12-21_08-00-01"));
    }
  }
  EXPECT_EQ(WaitStatus(runs[0]), kImportDone);
  EXPECT_EQ(WaitStatus(runs[1]), kImportDone);
  std::map<std::string, std::string> files = Files();
  size_t left = 0, right = 0, replaced = 0;
  for (const auto& [name, bytes] : files) {
    left += name.rfind("grass/walk_l_", 0) == 0;
    right += name.rfind("grass/walk_r_", 0) == 0;
    replaced += name.rfind("_replaced/", 0) == 0;
  }
  // Two takes make one left and one right; three make two left and one right.
  EXPECT_TRUE((left == 1 && right == 1) || (left == 2 && right == 1)) << left << " " << right;
  EXPECT_EQ(replaced, 5u + (left + right == 2 ? 3u : 2u));
  EXPECT_EQ(files["grass/land_01.wav"], before_["grass/land_01.wav"]);
  EXPECT_FALSE(fs::exists(Bank() / kLockFileName));
}

// A process that dies holding the lock (killed: no handler runs) does not block the next run.
TEST_F(SafetyTest, ALockLeftByAKilledImportDoesNotBlock) {
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    FolderLock lock;
    bool busy = false;
    std::string why;
    if (!lock.Acquire(Bank(), 0, busy, why)) _exit(1);
    pause();
    _exit(0);
  }
  while (!fs::exists(Bank() / kLockFileName)) usleep(1000);
  usleep(20000);
  kill(holder, SIGKILL);
  EXPECT_EQ(WaitStatus(holder), 128 + SIGKILL);
  lockWaitMs_ = 0;
  std::string steps = Recording("steps.wav", 2);
  EXPECT_EQ(Import({"--ground", "grass", "--gait", "walk", steps}), kImportDone) << err_.str();
}

// SIGINT from outside at times across a --replace: the run ends interrupted with the bank as
// it was, or done with the bank whole; never between.
TEST_F(SafetyTest, ASignalFromOutsideLeavesTheOldBankOrTheNewOne) {
  std::string steps = Recording("steps.wav", 4);
  std::map<std::string, size_t> old = Sums(before_);
  int interrupted = 0;
  for (int delayMs : {15, 45, 75, 105, 135, 165, 195, 400}) {
    SCOPED_TRACE("SIGINT after " + std::to_string(delayMs) + " ms");
    PutBackTheOldBank();
    pid_t run = fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
      onStep_ = [](const std::string&) {
        usleep(15000);
        return true;
      };
      _exit(Import({"--ground", "grass", "--gait", "walk", "--replace", steps}));
    }
    usleep(delayMs * 1000);
    kill(run, SIGINT);
    int status = WaitStatus(run);
    std::map<std::string, size_t> after = Sums(Files());
    if (status == kImportInterrupted) {
      ++interrupted;
      EXPECT_EQ(after, old);
    } else {
      ASSERT_EQ(status, kImportDone);
      EXPECT_EQ(after.size(), old.size() + 4);
      for (const auto& [name, sum] : old) {
        if (name == "grass/land_01.wav") continue;
        EXPECT_EQ(after["_replaced/2026-12-21_08-00-00/" + name], sum) << name;
      }
    }
  }
  // The first runs are stopped mid-way (13 steps of 15 ms), the last one finished.
  EXPECT_GE(interrupted, 5);
}

// What a run left: "3 walk takes, 2 parts, 3 in _replaced, journal, lock".
std::string Leftovers(const fs::path& sounds) {
  int parts = 0, replaced = 0, named = 0;
  bool journal = false, lock = false;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(sounds, ec)) {
    std::string name = entry.path().filename().string();
    std::string where = fs::relative(entry.path(), sounds).generic_string();
    parts += IsPartName(name);
    journal = journal || name == kJournalFileName;
    lock = lock || name == kLockFileName;
    replaced += entry.is_regular_file() && where.rfind("_replaced/", 0) == 0;
    named += where.rfind("grass/walk_", 0) == 0;
  }
  return std::to_string(named) + " walk takes, " + std::to_string(parts) + " parts, " +
         std::to_string(replaced) + " in _replaced" + (journal ? ", journal" : "") +
         (lock ? ", lock" : "");
}

// An import killed outright (SIGKILL: no handler runs, as at a power loss) after each step of
// a --replace leaves its journal; --recover, the next import or --restore then puts the bank
// back as it was, file by file, or keeps the run whole when it had named its last take.
TEST_F(SafetyTest, AnImportKilledAtAnyStepIsPutBackByTheNextRun) {
  std::string steps = Recording("steps.wav", 4), one = Recording("one.wav", 1);
  std::vector<std::string> seen;
  onStep_ = [&](const std::string& step) {
    seen.push_back(step);
    return true;
  };
  const std::vector<std::string> replace = {"--ground", "grass",     "--gait",
                                            "walk",     "--replace", steps};
  ASSERT_EQ(Import(replace), kImportDone) << err_.str();
  onStep_ = nullptr;
  const std::map<std::string, size_t> whole = Sums(Files());
  ASSERT_EQ(seen.size(), 4u + 5u + 4u);  // 4 written, 5 moved, 4 named
  for (size_t at = 0; at < seen.size(); ++at) {
    SCOPED_TRACE("killed after step " + std::to_string(at) + ": " + seen[at]);
    PutBackTheOldBank();
    pid_t run = fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
      size_t n = 0;
      onStep_ = [&](const std::string&) {
        if (n++ == at) raise(SIGKILL);
        return true;
      };
      _exit(Import(replace));
    }
    ASSERT_EQ(WaitStatus(run), 128 + SIGKILL);
    const std::string left = Leftovers(root_ / "sounds");
    EXPECT_TRUE(fs::exists(Bank() / kJournalFileName)) << left;
    const bool last = at + 1 == seen.size();
    // Each way back in turn; --restore where the killed run had begun its set.
    const int way = last ? 0 : static_cast<int>(at % 3);
    const bool set = fs::exists(root_ / "sounds" / "_replaced" / "2026-12-21_08-00-00");
    int status = 0;
    if (way == 1) {
      status = Import({"--ground", "grass", "--pattern", "land", one});
    } else if (way == 2 && set) {
      status = Import({"--restore", "2026-12-21_08-00-00"}, "2026-12-21_09-00-00");
    } else {
      status = Import({"--recover"});
    }
    EXPECT_EQ(status, kImportDone) << err_.str();
    EXPECT_NE(err_.str().find("was cut off"), std::string::npos) << err_.str();
    std::map<std::string, size_t> after = Sums(Files());
    if (way == 1) {
      EXPECT_EQ(after.erase("grass/land_02.wav"), 1u) << err_.str();
    }
    EXPECT_EQ(after, last ? whole : Sums(before_)) << err_.str();
    const std::string step =
        seen[at].substr(0, seen[at].find(' ')) + " " + fs::path(seen[at]).filename().string();
    std::printf("  killed after %-42s left %s; after %s: %s\n", step.c_str(), left.c_str(),
                way == 1          ? "the next import"
                : way == 2 && set ? "--restore"
                                  : "--recover",
                Leftovers(root_ / "sounds").c_str());
    EXPECT_FALSE(fs::exists(root_ / "sounds" / "_replaced") && !last) << err_.str();
  }
  // Nothing was cut off: --recover says so and changes nothing.
  EXPECT_EQ(Import({"--recover"}), kImportDone);
  EXPECT_NE(out_.str().find("nothing to put back"), std::string::npos) << out_.str();
}

// A journal that names a path outside the sounds folder, or is not one at all, is left alone:
// nothing is done in that folder. Part files without a journal (an import that kept none) go.
TEST_F(SafetyTest, AJournalItCannotTrustIsLeftAlone) {
  std::string steps = Recording("steps.wav", 2);
  const char* journals[] = {
      "tessaline-import journal 1\t7\tnow\nmove\t../outside.wav\tgrass/walk_l_01.wav\n",
      "something else\n",
  };
  for (const char* journal : journals) {
    SCOPED_TRACE(journal);
    std::ofstream(Bank() / kJournalFileName, std::ios::binary) << journal;
    EXPECT_EQ(Import({"--ground", "grass", "--gait", "walk", steps}), kImportCouldNotWrite);
    EXPECT_NE(err_.str().find("is not a journal this import can read"), std::string::npos)
        << err_.str();
    std::map<std::string, std::string> files = Files();
    EXPECT_EQ(files.erase("grass/" + std::string(kJournalFileName)), 1u);
    EXPECT_EQ(Sums(files), Sums(before_));
    fs::remove(Bank() / kJournalFileName);
  }
  // A note cut off halfway (no line end) was never acted on; the part is removed all the same.
  std::ofstream(Bank() / ".tessaline-import-99-0.part") << "half a take";
  std::ofstream(Bank() / kJournalFileName, std::ios::binary)
      << "tessaline-import journal 1\t99\tnow\nfile\tgrass/.tessaline-import-99-0.part\nmo";
  EXPECT_EQ(Import({"--recover"}), kImportDone) << err_.str();
  EXPECT_NE(err_.str().find("removed 1 unfinished take"), std::string::npos) << err_.str();
  ExpectAsBefore();
  std::ofstream(Bank() / ".tessaline-import-98-3.part") << "a take of an import without journal";
  EXPECT_EQ(Import({"--ground", "grass", "--pattern", "land", steps}), kImportDone) << err_.str();
  EXPECT_NE(err_.str().find("removed 1 unfinished take"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(Bank() / ".tessaline-import-98-3.part"));
}

// A real full disk: the sounds folder on a small tmpfs (root only). Nothing new is left and
// nothing old is gone, and the system's own words are printed.
TEST_F(SafetyTest, AFullDiskStopsTheRunAndLeavesTheFolderAsItWas) {
  fs::path disk = root_ / "disk";
  fs::create_directories(disk);
  if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  fs::copy(root_ / "sounds", disk / "sounds", fs::copy_options::recursive);
  // 30 takes of ~0.35 s each need far more than the disk holds.
  std::string steps = Recording("steps.wav", 30);
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "--replace" : "adding");
    std::vector<std::string> args = {
        "--sounds", (disk / "sounds").string(), "--ground", "grass", "--gait", "walk", steps};
    if (replace) args.push_back("--replace");
    out_.str("");
    err_.str("");
    ImportStart start;
    start.stamp = "2026-12-21_08-00-00";
    EXPECT_EQ(ImportMain(args, out_, err_, SystemPlatform(), start), kImportCouldNotWrite);
    EXPECT_NE(err_.str().find(": No space left on device"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("is as it was"), std::string::npos) << err_.str();
    EXPECT_EQ(Sums(Files(disk / "sounds")), Sums(before_));
    EXPECT_FALSE(fs::exists(disk / "sounds" / "_replaced"));
  }
  // Into a ground folder that is not there yet: none is left behind either.
  std::vector<std::string> args = {
      "--sounds", (disk / "sounds").string(), "--ground", "dirt", "--gait", "walk", steps};
  ImportStart start;
  EXPECT_EQ(ImportMain(args, out_, err_, SystemPlatform(), start), kImportCouldNotWrite);
  EXPECT_FALSE(fs::exists(disk / "sounds" / "dirt")) << err_.str();
}
#endif

// A rustle far below the steps is named and left out, and kept when asked.
TEST_F(ImportTest, ASoundFarQuieterThanTheStepsIsNamedAndLeftOut) {
  std::vector<float> mono = Steps(48000, {0.25, 0.9, 2.1}, 2.8, 0.5, 30.0);
  std::vector<float> rustle = Steps(48000, {1.5}, 2.8, 0.015, 30.0, 0.0);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] += rustle[i];
  std::string file = Put("steps.wav", BuildWavFile({1, 24, 2, 48000, false}, Spread(mono, 2)));
  ASSERT_EQ(Import({"--ground", "grass", "--pattern", "land", file}), kImportDone) << err_.str();
  EXPECT_NE(out_.str().find("left out the sound at 1.500 s"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("not a step (--keep-quiet keeps it)"), std::string::npos);
  EXPECT_EQ(Files().size(), 3u);
  ASSERT_EQ(Import({"--ground", "grass", "--pattern", "jump", "--keep-quiet", file}), kImportDone);
  EXPECT_EQ(Files().size(), 7u) << out_.str();
}

// The cuts as a label track, one of them taken out and one moved in an editor, and the
// import at the cuts as they now stand.
TEST_F(ImportTest, TheCutsOfALabelTrackAreTheTakesWritten) {
  std::string steps = Recording("steps.wav", 4);
  std::string labels = (root_ / "in" / "cuts.txt").string();
  ASSERT_EQ(
      Import({"--ground", "grass", "--pattern", "land", "--dry-run", "--labels", labels, steps}),
      kImportDone)
      << err_.str();
  EXPECT_TRUE(Files().empty());
  std::ifstream in(labels);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(lines[0].rfind('\t')), "\ttake 1");
  double start = std::stod(lines[2]);
  EXPECT_NEAR(start, 1.25 - 0.002, 0.002);  // the third step's onset, less the pre-roll
  lines.erase(lines.begin() + 1);
  lines[1] = "1.300000\t1.450000\tthird, later and shorter";
  std::ofstream(labels, std::ios::trunc) << lines[0] << "\n"
                                         << lines[1] << "\n"
                                         << lines[2] << "\n";
  ASSERT_EQ(Import({"--ground", "grass", "--pattern", "land", "--from-labels", labels, steps}),
            kImportDone)
      << err_.str();
  std::map<std::string, std::string> files = Files();
  ASSERT_EQ(files.size(), 3u) << out_.str();
  const std::string& third = files["grass/land_02.wav"];
  AudioFileInfo info = ProbeAudioFile(reinterpret_cast<const uint8_t*>(third.data()), third.size());
  ASSERT_EQ(info.verdict, AudioVerdict::kPlayable);
  EXPECT_NEAR(static_cast<double>(info.samples.size()) / 44100, 0.15, 0.001);
  EXPECT_NE(out_.str().find("at 1.300 s"), std::string::npos) << out_.str();
}

#if !defined(_WIN32)
// A FIFO would block a reader for ever, and a file over the size limit is never read.
TEST_F(ImportTest, WhatIsNoRegularFileOrTooLargeIsSkippedUnread) {
  fs::path fifo = root_ / "in" / "pipe.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  fs::path huge = root_ / "in" / "session.wav";
  std::ofstream(huge).put('R');
  fs::resize_file(huge, 65ull << 20);  // sparse: no disk is used
  fs::path missing = root_ / "in" / "gone.wav";
  std::string steps = Recording("steps.wav", 1);
  EXPECT_EQ(Import({"--ground", "grass", "--pattern", "land", fifo.string(), huge.string(),
                    missing.string(), steps}),
            kImportSkippedSome);
  std::string text = out_.str();
  for (const std::string& part : {"skipped " + fifo.string() + ": not a regular file",
                                  "skipped " + huge.string() + ": too large (over 64 MiB)",
                                  "skipped " + missing.string() + ": cannot be opened"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  EXPECT_TRUE(fs::exists(Bank() / "land_01.wav"));
}
#endif

}  // namespace
}  // namespace tessaline::tools
