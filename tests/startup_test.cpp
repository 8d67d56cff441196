/*
 * Exercises start-up in its two stages. InitializeEngine fills the engine's settings and surface
 * map; WorkerStartUp reads the sound banks, waits for a player and binds the audio library.
 * StartupPlatform answers from maps in memory and appends the requests to one log, reads, so the
 * tests can check order as well as results. The fixture joins it to a simulated host, and the
 * platform's SleepMs is where a player can appear while the code under test waits.
 */
#include "module/startup.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/doubles/test_platform.hpp"
#include "events/handler_state.hpp"
#include "support/bank_contents.hpp"
#include "support/recording_audio.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {
namespace {

TEST(DirectoryOf, CutsAtTheLastSeparatorOfEitherKind) {
  struct Case {
    const char* file;
    const char* directory;
  };
  const Case cases[] = {
      {"C:\\Games\\Host\\mods\\steps.dll", "C:\\Games\\Host\\mods"},
      {"C:\\Games\\Host\\host.exe", "C:\\Games\\Host"},
      {"C:/Games/Host/mods/steps.dll", "C:/Games/Host/mods"},
      {"C:\\Games/Host\\mods/steps.dll", "C:\\Games/Host\\mods"},
      {"C:/Games\\Host/mods\\steps.dll", "C:/Games\\Host/mods"},
      {"C:\\steps.dll", "C:"},
      {"\\\\server\\share\\steps.dll", "\\\\server\\share"},
      {"steps.dll", ""},
      {"", ""},
  };
  // The later separator wins whatever its kind: in the fourth row the cut falls at the slash
  // before steps.dll, not at the last backslash. The separator itself is dropped, so C:\steps.dll
  // gives C: alone. The file is printed to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(DirectoryOf(c.file), c.directory) << c.file;
}

TEST(ModuleDirectory, IsTheFolderOfTheRunningProgram) {
  std::string program = ModuleFileName(nullptr);
  std::string folder = ModuleDirectory(nullptr);
  ASSERT_FALSE(folder.empty());
  // Strictly shorter, so that indexing program at folder.size() below lands on a real character of
  // the path.
  ASSERT_LT(folder.size(), program.size());
  EXPECT_EQ(program.compare(0, folder.size(), folder), 0);
  char separator = program[folder.size()];
  EXPECT_TRUE(separator == '\\' || separator == '/');
  // No separator may follow the cut, which proves it was made at the last one.
  EXPECT_EQ(program.find_first_of("\\/", folder.size() + 1), std::string::npos);
}

// Answers the two files from memory and writes down every path it is asked for, in order.
class StartupPlatform : public TestPlatform {
 public:
  // Values are looked up by key alone; the section only reaches the log. Two sections with the
  // same key would therefore get the same value here.
  uint32_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                             char* buffer, uint32_t size, const char* path) override {
    reads.push_back(std::string("profile ") + path + " " + section + "." + key);
    auto found = profileValues.find(key);
    std::string value = found == profileValues.end() ? defaultValue : found->second;
    // The size counts the terminator, so it must be at least 1. With size 4, the value 0.35 is cut
    // to 0.3 and the call returns 3.
    std::string cut = value.substr(0, size - 1);
    std::memcpy(buffer, cut.c_str(), cut.size() + 1);
    return static_cast<uint32_t>(cut.size());
  }
  FileRead ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                          std::vector<uint8_t>& out) override {
    // Logged before the lookup, so that requests for missing files show up too.
    reads.push_back("file " + path);
    auto found = files.find(path);
    // Cleared ahead of both early returns, so a failed read leaves no bytes of an earlier one
    // behind.
    out.clear();
    if (found == files.end()) return FileRead::missing;
    // A file of exactly maxBytes still passes.
    if (found->second.size() > maxBytes) return FileRead::tooLarge;
    out.assign(found->second.begin(), found->second.end());
    return FileRead::ok;
  }
  void FindFiles(const std::string& search,
                 const std::function<void(const char* name)>& onName) override {
    reads.push_back("find " + search);
    auto found = listings.find(search);
    if (found == listings.end()) return;
    // Hands over bare file names without their folder; a search that has no listing makes no
    // callback.
    for (const std::string& name : found->second) onName(name.c_str());
  }
  // Lets the test clock advance first, then makes the player appear once the count of sleeps
  // reaches playerAfterSleeps. The player is thus in place when the waiting code wakes from that
  // sleep.
  void SleepMs(uint32_t milliseconds) override {
    reads.push_back("sleep " + std::to_string(milliseconds));
    TestPlatform::SleepMs(milliseconds);
    if (++sleeps == playerAfterSleeps && host != nullptr) SetPlayer(*host, player);
  }
  void* LoadSharedLibrary(const char* name) override {
    reads.push_back(std::string("load ") + name);
    // The object's own address serves as the library handle, which FindSymbol compares against.
    return libraryPresent ? this : nullptr;
  }
  // The library handed out is this object, not an image with an export table.
  std::string ExportTableDamageOf(void*) override { return ""; }
  void* FindSymbol(void* library, const char* name) override {
    if (library != this) return nullptr;
    const AudioLibrary& a = audio;
    // Maps export names to the recorder's entry points, so binding by name ends in the recording
    // library. A name outside this table answers null, as a missing export would.
    const std::map<std::string, void*> exports = {
        {"BASS_Init", reinterpret_cast<void*>(a.BASS_Init)},
        {"BASS_SampleLoad", reinterpret_cast<void*>(a.BASS_SampleLoad)},
        {"BASS_SampleGetChannel", reinterpret_cast<void*>(a.BASS_SampleGetChannel)},
        {"BASS_ChannelSetAttribute", reinterpret_cast<void*>(a.BASS_ChannelSetAttribute)},
        {"BASS_ChannelPlay", reinterpret_cast<void*>(a.BASS_ChannelPlay)},
        {"BASS_ErrorGetCode", reinterpret_cast<void*>(a.BASS_ErrorGetCode)}};
    auto found = exports.find(name);
    return found == exports.end() ? nullptr : found->second;
  }

  std::map<std::string, std::string> profileValues;
  std::map<std::string, std::string> files;
  // Keyed by the full search pattern, wildcard included; the values are file names only.
  std::map<std::string, std::vector<std::string>> listings;
  std::vector<std::string> reads;
  SimulatedHost* host = nullptr;
  uint32_t player = 0;
  // The default of -1 cannot match, because sleeps starts at 0 and is raised before the
  // comparison.
  int playerAfterSleeps = -1;
  int sleeps = 0;
  bool libraryPresent = true;
  // RecordingAudio also resets the program-wide recorder, so constructing a platform starts its
  // test with an empty call log.
  AudioLibrary audio = RecordingAudio();
};

TEST(InitializeEngine, ReadsSettingsBesideTheModuleThenTheHostsSurfaceFile) {
  StartupPlatform platform;
  // Only this key is set; Walk below must then come out as its default, 0.22.
  platform.profileValues["Volume"] = "0.3";
  // Two surfaces follow the comment line, and the checks below find them at ids 0 and 1. Their
  // flags differ only in the first two columns.
  platform.files["C:\\Games\\Host\\data\\surfaud.dat"] =
      "# surfaces\nDEFAULT 1 0 0 0 0 0 0 0 0\nLAWN 0 1 0 0 0 0 0 0 0\n";
  HandlerState engine(1, &platform);
  engine.surfaceMap.fill(9);  // whatever an earlier owner left there

  InitializeEngine(engine, "C:\\Games\\Host\\mods", "C:\\Games\\Host");

  EXPECT_EQ(engine.modDir, "C:\\Games\\Host\\mods");
  EXPECT_FLOAT_EQ(engine.settings.Volume, 0.3f);
  EXPECT_FLOAT_EQ(engine.settings.Walk, 0.22f);
  EXPECT_EQ(engine.surfaceMap[0], 0);  // concrete flag
  EXPECT_EQ(engine.surfaceMap[1], 3);  // grass flag
  // Ids without a row must lose the 9 as well; they end as 0, the same number concrete has.
  for (size_t id = 2; id < 256; ++id) ASSERT_EQ(engine.surfaceMap[id], 0) << id;

  // Every settings key from the one file, then each ground's, and only then the surface file.
  const size_t keys = kSettingCount + kCategoryCount;
  ASSERT_EQ(platform.reads.size(), keys + 1);
  for (size_t i = 0; i < keys; ++i) {
    std::string section = i < kSettingCount ? "Tessaline." : "Grounds.";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(platform.reads[i].rfind("profile C:\\Games\\Host\\mods\\Tessaline.ini " + section, 0),
              0u)
        << platform.reads[i];
  }
  EXPECT_EQ(platform.reads[keys], "file C:\\Games\\Host\\data\\surfaud.dat");
  // Nothing of the sound folders is touched at this stage.
  for (const std::string& read : platform.reads) EXPECT_EQ(read.find("find "), std::string::npos);
}

TEST(InitializeEngine, MissingFilesLeaveDefaultsAndAClearedMap) {
  StartupPlatform platform;
  HandlerState engine(1, &platform);
  // A value other than 0 is needed here, or the check below could not tell a cleared map from an
  // untouched one.
  engine.surfaceMap.fill(5);

  InitializeEngine(engine, "D:/mods", "D:/host");

  EXPECT_EQ(engine.modDir, "D:/mods");
  EXPECT_FLOAT_EQ(engine.settings.Volume, 0.1f);
  EXPECT_FLOAT_EQ(engine.settings.PedRange, 30.0f);
  for (uint8_t category : engine.surfaceMap) ASSERT_EQ(category, 0);
  // Plain concatenation on the directories as given.
  EXPECT_EQ(platform.reads.back(), "file D:/host\\data\\surfaud.dat");
  EXPECT_EQ(platform.reads.front().rfind("profile D:/mods\\Tessaline.ini ", 0), 0u);
}

// Gives WorkerStartUp the smallest set of sounds that makes it succeed. Tests then take something
// away or decide when the player appears.
class WorkerStartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.host = &host;
    // Set by hand because these tests do not run InitializeEngine first.
    engine.modDir = "C:\\mods";
    // One running step on concrete: the bank that makes the module ready.
    platform.listings["C:\\mods\\sounds\\concrete\\run_l_*.wav"] = {"run_l_1.wav"};
    platform.files["C:\\mods\\sounds\\concrete\\run_l_1.wav"] = "RIFF-run";
    // The character exists from here on but is not yet the host's player; that takes a SetPlayer
    // call, made by the test or by SleepMs.
    player = AddCharacter(host, {});
  }
  std::vector<std::string> ReadsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& read : platform.reads) {
      if (read.rfind(prefix, 0) == 0) found.push_back(read);
    }
    return found;
  }
  // Positions of the first and the last read with this prefix, or -1.
  int FirstIndex(const std::string& prefix) {
    for (size_t i = 0; i < platform.reads.size(); ++i) {
      if (platform.reads[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  }
  int LastIndex(const std::string& prefix) {
    int last = -1;
    for (size_t i = 0; i < platform.reads.size(); ++i) {
      if (platform.reads[i].rfind(prefix, 0) == 0) last = static_cast<int>(i);
    }
    return last;
  }

  // Declared before engine, which is constructed with its address and is destroyed first.
  StartupPlatform platform;
  SimulatedHost host;
  HandlerState engine{1, &platform};
  uint32_t player = 0;
};

TEST_F(WorkerStartUpTest, LoadsEveryBankThenWaitsForThePlayerThenBinds) {
  platform.player = player;
  // The third sleep installs the player, so exactly three sleeps are expected.
  platform.playerAfterSleeps = 3;

  EXPECT_TRUE(WorkerStartUp(engine, host));

  // Every ground's patterns and the damage folder, all before the first wait.
  std::vector<std::string> finds = ReadsStartingWith("find ");
  // One search per slot of each category, plus one for the damage folder.
  ASSERT_EQ(finds.size(), static_cast<size_t>(kCategoryCount * kSlotCount + 1));
  EXPECT_EQ(finds.front(), "find C:\\mods\\sounds\\concrete\\walk_l_*.wav");
  EXPECT_EQ(finds.back(), "find C:\\mods\\sounds\\damage\\land_*.wav");
  EXPECT_EQ(ReadsStartingWith("sleep ").size(), 3u);
  for (const std::string& sleep : ReadsStartingWith("sleep ")) EXPECT_EQ(sleep, "sleep 50");
  EXPECT_LT(LastIndex("find "), FirstIndex("sleep "));
  EXPECT_GT(FirstIndex("sleep "), FirstIndex("file C:\\mods\\sounds\\concrete\\run_l_1.wav"));
  // The first load sits at the last position of the log, so there is just one and nothing is read
  // after it.
  EXPECT_EQ(FirstIndex("load "), static_cast<int>(platform.reads.size()) - 1);
  EXPECT_EQ(platform.reads.back(), "load bass.dll");
  // The test clock starts at 1000, and three sleeps of 50 bring it to 1150.
  EXPECT_EQ(platform.now.load(), 1150u);

  EXPECT_TRUE(engine.audioReady.load());
  // Index 2 is the bank that receives the run_l files. Binding has turned the take's bytes into a
  // sample, so no held file remains.
  EXPECT_EQ(Samples(engine.categoryBanks[0].steps[2]).size(), 1u);
  EXPECT_TRUE(HeldFiles(engine.categoryBanks[0].steps[2]).empty());
}

TEST_F(WorkerStartUpTest, PlayerAlreadyThereMeansNoSleep) {
  SetPlayer(host, player);

  // The third argument replaces the default library name, bass.dll.
  EXPECT_TRUE(WorkerStartUp(engine, host, "other.dll"));

  EXPECT_TRUE(ReadsStartingWith("sleep ").empty());
  EXPECT_EQ(platform.reads.back(), "load other.dll");
  EXPECT_EQ(platform.now.load(), 1000u);
}

TEST_F(WorkerStartUpTest, BindingFailureEndsItBeforeAnySample) {
  SetPlayer(host, player);
  // LoadSharedLibrary now answers null, which makes binding fail after the banks have been read.
  platform.libraryPresent = false;

  EXPECT_FALSE(WorkerStartUp(engine, host));

  EXPECT_FALSE(engine.audioReady.load());
  // The sound files stay as they were read; no sample was made of them.
  EXPECT_EQ(HeldFiles(engine.categoryBanks[0].steps[2]).size(), 1u);
  EXPECT_TRUE(Samples(engine.categoryBanks[0].steps[2]).empty());
  for (const AudioCall& call : RecordedCalls()) EXPECT_NE(call.name, "SampleLoad");
}

TEST_F(WorkerStartUpTest, NoRunningStepOnConcreteMeansNotReady) {
  SetPlayer(host, player);
  // Drops the fixture's concrete listing, leaving grass as the only ground with a running step.
  platform.listings.clear();
  platform.listings["C:\\mods\\sounds\\grass\\run_l_*.wav"] = {"run_l_1.wav"};
  platform.files["C:\\mods\\sounds\\grass\\run_l_1.wav"] = "RIFF-grass";

  EXPECT_FALSE(WorkerStartUp(engine, host));

  EXPECT_FALSE(engine.audioReady.load());
  // The grass sample was made, so binding itself worked; the false result comes from the empty
  // concrete bank.
  EXPECT_EQ(Samples(engine.categoryBanks[3].steps[2]).size(), 1u);
}

}  // namespace
}  // namespace tessaline::test
