// The run-time log's parts: the ring host threads write decisions into, the capped file, the
// two keys, and what a pass of the runtime thread writes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include "common/doubles/temp_dir.hpp"
#include "events/footsteps.hpp"
#include "events/handler_state.hpp"
#include "module/facts.hpp"
#include "module/runtime.hpp"
#include "module/startup.hpp"
#include "support/audible_engine.hpp"
#include "support/recording_audio.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {
namespace {

// The number goes into surfaceUsed and comes back out of Pop unchanged, so a test can tell which
// push a record came from.
SoundDecision Numbered(uint32_t n) {
  SoundDecision d;
  d.surfaceUsed = n;
  return d;
}

// Binary mode keeps "\r\n" as written, which the expected lines count on. A file that cannot be
// opened reads as an empty string, so this alone cannot tell a missing file from an empty one.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With 4 places taken, 99 and 98 are refused and counted, not written over what waits. One Pop
// frees one place, so 4 goes in and the rest reads 1, 2, 3, 4 with no trace of the refused two.
TEST(DecisionRing, AFullRingDropsAndCountsThenTakesAgainOnceRead) {
  DecisionRing ring(4);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(ring.Push(Numbered(i)));
  EXPECT_FALSE(ring.Push(Numbered(99)));
  EXPECT_FALSE(ring.Push(Numbered(98)));
  EXPECT_EQ(ring.TakeDropped(), 2u);
  EXPECT_EQ(ring.TakeDropped(), 0u);  // taking the count resets it
  SoundDecision out;
  ASSERT_TRUE(ring.Pop(out));
  EXPECT_EQ(out.surfaceUsed, 0u);
  EXPECT_TRUE(ring.Push(Numbered(4)));
  for (uint32_t expected = 1; expected <= 4; ++expected) {
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ(out.surfaceUsed, expected);
  }
  EXPECT_FALSE(ring.Pop(out));
}

TEST(DecisionRing, KeepsOrderOverManyLapsAndAcrossTheCountersWrap) {
  // The second start lies 16 below the 32-bit wrap. Rounds push 1, 2, 3 and so on, 15 records in
  // the first five, so the counter passes zero in the sixth round while records are in the ring.
  for (uint32_t first : {0u, 0xFFFFFFF0u}) {
    DecisionRing ring(8, first);
    uint32_t next = 0, expected = 0;
    SoundDecision out;
    for (int round = 0; round < 100; ++round) {
      // Runs from 1 to 8 and round again, so a round can fill the ring but not overfill it: a
      // refused push here is an error. The uneven sizes make the rounds start at different places
      // in the ring.
      int n = 1 + round % 8;
      for (int i = 0; i < n; ++i) ASSERT_TRUE(ring.Push(Numbered(next++))) << first;
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(ring.Pop(out));
        ASSERT_EQ(out.surfaceUsed, expected++) << first;
      }
      ASSERT_FALSE(ring.Pop(out));
    }
    EXPECT_EQ(ring.TakeDropped(), 0u);
  }
}

// Four threads push against one reader, and a full ring may refuse them. The rule under test is
// the sum: each push is either read or counted as dropped, so the two together come to 4 * 20000 =
// 80000.
TEST(DecisionRing, ManyWritersLoseNothingTheyWereNotToldOf) {
  DecisionRing ring(256);
  constexpr uint32_t kWriters = 4, kEach = 20000;
  std::atomic<uint32_t> accepted{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (uint32_t w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (uint32_t i = 0; i < kEach; ++i) {
        // The writer sits in the top 8 bits and its own count in the low 24. 20000 fits well below
        // 2^24, so the parts cannot overlap: writer 3's record 5 is 0x03000005.
        if (ring.Push(Numbered(w << 24 | i))) accepted.fetch_add(1);
      }
    });
  }
  std::vector<uint32_t> lastOf(kWriters, 0);
  std::vector<bool> seen(kWriters, false);
  // Plain variables will do for read and ordered: the reader thread alone touches them while it
  // runs, and the test looks at them only after joining it.
  uint32_t read = 0;
  bool ordered = true;
  std::thread reader([&] {
    SoundDecision out;
    for (;;) {
      // The flag has to be read before the ring is emptied. Read afterwards, it could turn true
      // just after the last failed Pop, and records pushed in between would be left behind.
      bool finished = done.load();
      while (ring.Pop(out)) {
        uint32_t w = out.surfaceUsed >> 24, i = out.surfaceUsed & 0xFFFFFF;
        // Dropped pushes leave gaps, so the numbers must rise but need not be consecutive. The
        // seen flag is there because lastOf starts at 0, and a writer's first record, number 0,
        // would otherwise look out of order.
        if (seen[w] && i <= lastOf[w]) ordered = false;  // each writer's records in order
        seen[w] = true;
        lastOf[w] = i;
        ++read;
      }
      if (finished) break;
      std::this_thread::yield();
    }
  });
  for (std::thread& t : writers) t.join();
  // Set only once all writers are joined, so when the reader sees it no further push can come and
  // one more emptying of the ring is the last.
  done = true;
  reader.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(read, accepted.load());
  EXPECT_EQ(read + ring.TakeDropped(), kWriters * kEach);
}

// A platform whose appends can be made to fail.
class FailingAppends : public Platform {
 public:
  // Attempts are counted whether or not they fail, and a refused one leaves the file as it was.
  bool AppendToFile(const std::string& path, const void* data, size_t size) override {
    ++appends;
    return !fail && Platform::AppendToFile(path, data, size);
  }
  bool fail = false;
  int appends = 0;
};

TEST(LogFile, PastTheCapItRotatesOnceKeepingTheNewestText) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  LogFile log(platform, dir.Path("Tessaline.log"), 100);
  log.Begin();
  // A letter for each text shows which write ended up where. The sums against the cap of 100 are
  // 60 + 30 = 90, then 90 + 50 = 140, then 50 + 70 = 120, so the third and fourth writes each
  // rotate.
  std::string a(60, 'a'), b(30, 'b'), c(50, 'c'), d(70, 'd');
  log.Write(a);
  log.Write(b);  // 90: still fits
  EXPECT_EQ(ReadText(dir.Path("Tessaline.log")), a + b);
  log.Write(c);  // 140 would pass the cap: a + b move aside
  EXPECT_EQ(ReadText(dir.Path("Tessaline.log.1")), a + b);
  EXPECT_EQ(ReadText(dir.Path("Tessaline.log")), c);
  log.Write(d);  // one rotation only: the older text is gone
  EXPECT_EQ(ReadText(dir.Path("Tessaline.log.1")), c);
  EXPECT_EQ(ReadText(dir.Path("Tessaline.log")), d);
}

TEST(LogFile, ANewRunKeepsTheLastRunsLogBeside) {
  TempDir dir;
  dir.Write("Tessaline.log", "last run\n");
  LogFile log(SystemPlatform(), dir.Path("Tessaline.log"), 1000);
  // The old log is moved aside because a new run starts, not because of its size: its 9 bytes are
  // far below the cap of 1000.
  log.Begin();
  log.Write("this run\n");
  EXPECT_EQ(ReadText(dir.Path("Tessaline.log.1")), "last run\n");
  EXPECT_EQ(ReadText(dir.Path("Tessaline.log")), "this run\n");
}

TEST(LogFile, AFailingWriteIsSilentAndTheNextOneStillComes) {
  TempDir dir;
  FailingAppends platform;
  LogFile log(platform, dir.Path("Tessaline.log"), 1000);
  platform.fail = true;
  log.Write("lost\n");
  platform.fail = false;
  log.Write("kept\n");
  // Two attempts for two writes: the failed one is not tried again, and its text is not put in
  // front of the next.
  EXPECT_EQ(platform.appends, 2);
  EXPECT_EQ(ReadText(dir.Path("Tessaline.log")), "kept\n");
}

// The move to ".1" refused (a folder there; on Windows also read-only or locked): the file is
// emptied in place and says so first, so it never passes the cap, at a new run or mid-run.
TEST(LogFile, WhenTheOlderLogCannotBeReplacedTheFileStillKeepsItsCap) {
  TempDir dir;
  dir.Write("Tessaline.log", std::string(150, 'o'));  // an earlier run's, over the cap
  // Writing a file under this name makes "Tessaline.log.1" a folder with something in it, which a
  // file cannot be moved over. The text inside is read back at the end to show that the folder was
  // left alone.
  dir.Write("Tessaline.log.1/kept", "a folder where the older log would go");
  LogFile log(SystemPlatform(), dir.Path("Tessaline.log"), 1000);
  log.Begin();
  log.Write("first\n");
  std::string text = ReadText(dir.Path("Tessaline.log"));
  const std::string why =
      "Tessaline.log.1 cannot be replaced (a folder, read-only or locked): the older log was "
      "emptied instead of moved there, to keep Tessaline.log within 1000 bytes\r\n";
  EXPECT_EQ(text, why + "first\n");
  std::string line(90, 'x');
  // 100 lines of 90 bytes are 9000 bytes, nine times the cap, so the file has to be emptied again
  // and again. The size is checked after each write, since a passing excess would not show at the
  // end.
  for (int i = 0; i < 100; ++i) {
    log.Write(line);
    uint64_t size = 0;
    ASSERT_TRUE(SystemPlatform().FileStampOf(dir.Path("Tessaline.log"), &size, nullptr));
    ASSERT_LE(size, 1000u) << "write " << i;
  }
  text = ReadText(dir.Path("Tessaline.log"));
  // After the last emptying the explanation must stand first again, so whoever opens the log at
  // any time learns why older text is missing.
  EXPECT_EQ(text.compare(0, why.size(), why), 0) << text;
  EXPECT_EQ(ReadText(dir.Path("Tessaline.log.1/kept")), "a folder where the older log would go");
}

// Neither moved nor emptied (both refused): text that would pass the cap is not written.
class RefusingRotation : public Platform {
 public:
  // Only the two ways of making room are refused; appending and reading sizes still go to the real
  // platform.
  bool MoveFileReplacing(const std::string&, const std::string&) override { return false; }
  bool TruncateFile(const std::string&) override { return false; }
};

TEST(LogFile, WhenItCanNeitherMoveNorEmptyItStopsAtTheCap) {
  TempDir dir;
  dir.Write("Tessaline.log", std::string(60, 'o'));
  RefusingRotation platform;
  LogFile log(platform, dir.Path("Tessaline.log"), 100);
  log.Begin();
  // Begin could not set the 60 old bytes aside, so they count against the cap: 60 + 30 = 90 leaves
  // 10, which the first ten b's use up, and nothing is left for the c's.
  log.Write(std::string(30, 'a'));  // 90: fits
  log.Write(std::string(30, 'b'));  // only 10 of it fit
  log.Write(std::string(30, 'c'));
  EXPECT_EQ(ReadText(dir.Path("Tessaline.log")),
            std::string(60, 'o') + std::string(30, 'a') + std::string(10, 'b'));
  // An earlier run's log already past the cap gets nothing more.
  dir.Write("Tessaline.log", std::string(150, 'o'));
  // 150 bytes against a cap of 100 must count as no room at all. Taken as an unsigned difference,
  // 100 - 150 would wrap to a huge number and let the text through.
  LogFile past(platform, dir.Path("Tessaline.log"), 100);
  past.Begin();
  past.Write("more\n");
  EXPECT_EQ(ReadText(dir.Path("Tessaline.log")), std::string(150, 'o'));
  // One text over the whole cap is cut to it, in a fresh file.
  TempDir other;
  LogFile fresh(SystemPlatform(), other.Path("Tessaline.log"), 100);
  fresh.Begin();
  fresh.Write(std::string(250, 'z'));
  EXPECT_EQ(ReadText(other.Path("Tessaline.log")), std::string(100, 'z'));
}

TEST(RuntimeOptions, ReadByTheSettingsRules) {
  // A null pointer leaves the key's line out of the file, while an empty string writes the key
  // with no value. Both have to read as off.
  struct Case {
    const char* log;
    const char* reload;
    uint32_t level;
    bool liveReload;
  };
  // Values are read as numbers and cut to whole ones: Log=1.9 is level 1 and LiveReload=0.999 is
  // off. Levels above 2 become 2, negative ones and words become 0, and LiveReload is on from 1
  // upwards, so 1e3 is on as well.
  const Case cases[] = {
      {nullptr, nullptr, 0, false}, {"", "", 0, false},          {"0", "0", 0, false},
      {"1", "1", 1, true},          {"1.9", "0.5", 1, false},    {"2", "2", 2, true},
      {"7", "1e3", 2, true},        {"-1", "-1", 0, false},      {"nan", "abc", 0, false},
      {"2junk", " 1 ", 2, true},    {"0.99", "0.999", 0, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string text = "[Tessaline]\r\n";
    if (c.log != nullptr) text += std::string("Log=") + c.log + "\r\n";
    if (c.reload != nullptr) text += std::string("LiveReload=") + c.reload + "\r\n";
    dir.Write("Tessaline.ini", text);
    RuntimeOptions options = ReadRuntimeOptions(SystemPlatform(), dir.Path("Tessaline.ini"));
    EXPECT_EQ(options.logLevel, c.level) << text;
    EXPECT_EQ(options.liveReload, c.liveReload) << text;
  }
}

TEST(SetUpRuntime, BothKeysOffMakeNothingAndWriteNothing) {
  TempDir dir;
  dir.Write("Tessaline.ini", "[Tessaline]\r\nLog=0\r\nLiveReload=\r\nVolume=0.3\r\n");
  HandlerState engine(1);
  SetUpRuntime(engine, dir.path());
  EXPECT_EQ(engine.runtime, nullptr);
  EXPECT_EQ(engine.options.load(), 0u);
  // With neither key set there is no runtime object, and both calls must accept a null
  // engine.runtime and do nothing.
  StartRuntime(engine);
  RuntimePass(engine);
  // Opening for reading does not create a file, so a stream that is not good shows the log was not
  // made. ReadText would give an empty string for an empty log too.
  std::ifstream log(dir.Path("Tessaline.log"));
  EXPECT_FALSE(log.good());
}

// An engine set up for the log at a level, sounds as MakeAudible leaves them.
struct LoggedEngine {
  // The order matters: the ini file has to exist before SetUpRuntime reads the level from it. The
  // player is made as a second character, apart from ped, which is why steps of entity are logged
  // as "other step".
  explicit LoggedEngine(const char* level) {
    dir.Write("Tessaline.ini", std::string("[Tessaline]\r\nLog=") + level + "\r\n");
    engine.modDir = dir.path();
    SetUpRuntime(engine, dir.path());
    MakeAudible(engine, host);
    ped = AddCharacter(host, CharacterSetup{2, 0, 0});
    entity = AddAudioEntity(host, ped);
    SetPlayer(host, AddCharacter(host, CharacterSetup{}));
  }
  // Runs the pass on the calling thread, so the decisions made so far are in the file before it is
  // read. The whole file comes back, earlier text included, so a later call must look for
  // something the earlier text lacks.
  std::string Log() {
    RuntimePass(engine);
    return ReadText(dir.Path("Tessaline.log"));
  }
  // Declared before the engine, so the folder is there when the engine is built and is removed
  // only after the engine is gone.
  TempDir dir;
  HandlerState engine{5};
  SimulatedHost host;
  uint32_t ped = 0, entity = 0;
};

TEST(RuntimeLog, RefusedChannelsAreCountedAndToldAtMostOnceASecond) {
  LoggedEngine logged("1");
  ASSERT_NE(logged.engine.runtime, nullptr);
  RecordingOptions().refuseChannels = true;
  // Three refused steps before the first pass are told as one line with the count 3, not as three
  // lines.
  for (int i = 0; i < 3; ++i) HandleStepEvent(logged.engine, logged.host, logged.entity, 10, 0);
  std::string first = logged.Log();
  EXPECT_NE(first.find("gave no channel 3 time(s)"), std::string::npos) << first;
  HandleStepEvent(logged.engine, logged.host, logged.entity, 10, 0);
  // Within the same second nothing more is said; the count waits for the next report.
  EXPECT_EQ(logged.Log(), first);
  // The first report took its 3 off the counter, so only the later refusal is in it; without that
  // it would be 4.
  EXPECT_EQ(RuntimeOf(logged.engine)->refusedChannels.load(), 1u);
  // Level 1 writes no line per sound.
  EXPECT_EQ(first.find(" step "), std::string::npos) << first;
}

TEST(RuntimeLog, LevelTwoWritesOneLinePerDecisionWithItsSound) {
  LoggedEngine logged("2");
  // Clears what the setup may have recorded, so the single sound found below is the one this step
  // played.
  ClearRecording();
  HandleStepEvent(logged.engine, logged.host, logged.entity, 10, 0);
  std::vector<PlayedSound> sounds = PlayedSounds();
  ASSERT_EQ(sounds.size(), 1u);
  std::string log = logged.Log();
  char expected[160];
  // The numbers come from the sound the recording library was given, so the line is checked
  // against what was played and not against fixed values. They must be printed with the same
  // precision as the log uses. The "?" stands where a file name would.
  std::snprintf(
      expected, sizeof expected,
      "other step surface 0 used 0: concrete walk_l played ? volume=%.6g pan=%.4g frequency=%.6g",
      static_cast<double>(sounds[0].volume), static_cast<double>(sounds[0].pan),
      static_cast<double>(sounds[0].frequency));
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  // Not ready: the host plays, and the line says so.
  logged.engine.audioReady = false;
  // Surface 5 tells this line from the first one, which has surface 0 and is still in the text Log
  // returns.
  HandleStepEvent(logged.engine, logged.host, logged.entity, 10, 5);
  log = logged.Log();
  EXPECT_NE(log.find("other step surface 5: nothing played: not ready, the host plays its own"),
            std::string::npos)
      << log;
}

// Each outcome is told under its own reason; a value no outcome has is told as what it is,
// never under another outcome's reason.
TEST(RuntimeLog, EveryOutcomeIsToldByItsOwnReason) {
  // The outcome is a plain number so that the last case can pass one that no outcome has:
  // kOutcomeNoChannel + 1, told as 7.
  struct Case {
    uint8_t outcome;
    const char* reason;
  };
  // In water and not ready leave out the ground and slot, since the host plays its own sound
  // there. The other outcomes name both, even when nothing was played.
  const Case cases[] = {
      {kOutcomePlayed, "concrete run_l played a.wav volume=0.5"},
      {kOutcomeBeyondRange, "concrete run_l nothing played: beyond range"},
      {kOutcomeInWater, "nothing played: in water, the host plays its own"},
      {kOutcomeNoSounds, "concrete run_l nothing played: no sounds for the slot"},
      {kOutcomeNotReady, "nothing played: not ready, the host plays its own"},
      {kOutcomeTooQuiet, "concrete run_l nothing played: too quiet"},
      {kOutcomeNoChannel, "concrete run_l nothing played: the library gave no channel"},
      {kOutcomeNoChannel + 1, "concrete run_l nothing played: outcome 7"},
  };
  for (const Case& c : cases) {
    // All cases share the same ground, slot and volume, so a difference between the lines can come
    // only from the outcome.
    SoundDecision d;
    d.category = kGroundConcrete;
    d.slot = kRunLeft;
    d.volume = 0.5f;
    d.outcome = c.outcome;
    std::string line = FormatDecision(d, 0, "a.wav");
    SCOPED_TRACE(line);
    EXPECT_NE(line.find(std::string(": ") + c.reason), std::string::npos);
    if (c.outcome != kOutcomeNoChannel) {
      EXPECT_EQ(line.find("no channel"), std::string::npos);
    }
  }
}

// Files not read are told at Log=1 with their reason and size, the first 20 of a load by name
// and the rest as a count.
TEST(RuntimeLog, UnreadFilesAreToldWithTheirReasonTwentyByName) {
  LoggedEngine logged("1");
  // One byte over the cap, 64 * 1024 * 1024 + 1 = 67108865, the number expected in the log. With
  // the 24 empty files below, that makes 25 unread files: 20 are named and 5 counted.
  logged.dir.WriteSparse("sounds/concrete/walk_l_session.wav", kMaxSoundFileBytes + 1);
  for (int i = 0; i < 24; ++i) {
    logged.dir.Write("sounds/grass/walk_l_" + std::to_string(i) + ".wav", "");
  }
  NoteUnreadFiles(logged.engine, LoadAllBanks(logged.engine));
  // Built by hand, which spares the test from filling the whole 256 MiB. overTotal is what turns
  // the same tooLarge reason into the other wording, and 9 << 20 gives the 9437184 bytes expected
  // below.
  BankLoad overTotal{*logged.engine.platform, logged.engine.modDir, nullptr, 0, {}};
  overTotal.unread.push_back(
      {logged.engine.modDir + "\\sounds\\dirt\\land_1.wav", FileRead::tooLarge, true, 9u << 20});
  NoteUnreadFiles(logged.engine, overTotal);
  std::string log = logged.Log();
  for (const char* line :
       {"file not read (67108865 bytes: over the 64 MiB a sound file may have): "
        "concrete\\walk_l_session.wav\r\n",
        "file not read (missing, empty or unreadable): grass\\walk_l_",
        "... and 5 more files not read\r\n",
        "file not read (9437184 bytes: more than is left of the 256 MiB the module holds in all): "
        "dirt\\land_1.wav\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  size_t named = 0;
  // The line with the remaining count says "files not read", which this search does not match, so
  // only lines that name a file are counted.
  for (size_t at = log.find("file not read"); at != std::string::npos;
       at = log.find("file not read", at + 1)) {
    ++named;
  }
  // The limit of twenty holds for each load by itself: the second load's file is named although
  // the first had used up its twenty.
  EXPECT_EQ(named, 21u);  // twenty of the first load, one of the second
}

// A surfaud.dat over the cap is not read, and Log=1 says so with its size.
TEST(RuntimeLog, ASurfaceFileOverTheCapIsToldNotRead) {
  TempDir dir;
  dir.Write("Tessaline.ini", "[Tessaline]\r\nLog=1\r\n");
  dir.WriteSparse("data/surfaud.dat", kMaxSurfaceFileBytes + 1);
  HandlerState engine(1);
  // The runtime has to be set up before InitializeEngine, so that there is a log to take the note
  // when the surface file is turned down.
  SetUpRuntime(engine, dir.path());
  InitializeEngine(engine, dir.path(), dir.path());
  // Category 0 is concrete. No part of the oversized file may have reached the map, and the log's
  // "concrete=256" says the same of all its entries.
  for (uint8_t category : engine.surfaceMap) ASSERT_EQ(category, 0);
  RuntimePass(engine);
  std::string log = ReadText(dir.Path("Tessaline.log"));
  EXPECT_NE(log.find("data\\surfaud.dat not read (16777217 bytes: over the 16 MiB it may have): "
                     "every surface sounds as concrete\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("concrete=256"), std::string::npos) << log;
}

TEST(RuntimeLog, EachHookIsToldInstalledChainedOrRefusedWithItsBytes) {
  LoggedEngine logged("1");
  // Copies as many bytes as a case gives and records that length, which sets how many the log line
  // prints; each case here gives six.
  auto result = [](PatchOutcome outcome, std::vector<uint8_t> found) {
    PatchResult r;
    r.outcome = outcome;
    std::memcpy(r.found, found.data(), found.size());
    r.foundLength = found.size();
    return r;
  };
  const HookSite& site = kHookSites[kLandEventHook];
  NoteHook(logged.engine, site,
           result(PatchOutcome::installed, {0x53, 0x55, 0x56, 0x57, 0x8B, 0xF9}));
  NoteHook(logged.engine, site,
           result(PatchOutcome::chained, {0xE9, 0x10, 0x20, 0x30, 0x40, 0xF9}));
  NoteHook(logged.engine, site,
           result(PatchOutcome::otherBytes, {0x53, 0x55, 0x56, 0x57, 0x89, 0xCF}));
  // These are the same six bytes as in the installed case, so the line must take its reason from
  // the outcome and not from the bytes.
  NoteHook(logged.engine, site,
           result(PatchOutcome::notWritable, {0x53, 0x55, 0x56, 0x57, 0x8B, 0xF9}));
  std::string log = logged.Log();
  for (const char* line :
       {"hook landing event at 0x4E18E0: installed; bytes found: 53 55 56 57 8B F9\r\n",
        "hook landing event at 0x4E18E0: chained after another patch; bytes found: E9 10 20 30 40 "
        "F9\r\n",
        "hook landing event at 0x4E18E0: refused; bytes found: 53 55 56 57 89 CF; the routine's "
        "bytes are neither its own nor another patch's jump\r\n",
        "hook landing event at 0x4E18E0: refused; bytes found: 53 55 56 57 8B F9; the routine's "
        "code cannot be written\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

}  // namespace
}  // namespace tessaline::test
