#include "audio/sound_bank.hpp"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "audio/audio_library.hpp"
#include "common/doubles/standin_control.hpp"
#include "common/doubles/temp_dir.hpp"
#include "common/doubles/test_platform.hpp"
#include "common/sound/wav_format.hpp"
#include "events/handler_state.hpp"
#include "support/bank_contents.hpp"
#include "support/recording_audio.hpp"

namespace tessaline::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes AsBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Sorted, because the order in which a folder search returns files is not fixed. The sort goes by
// byte value, so expected lists must put capitals before small letters.
std::vector<std::string> Contents(const SoundBank& bank) {
  std::vector<std::string> contents;
  for (const Bytes& file : HeldFiles(bank)) contents.emplace_back(file.begin(), file.end());
  std::sort(contents.begin(), contents.end());
  return contents;
}

// The damage bank stands apart from the category banks and has to be added by itself. Counting all
// of them lets a test show that nothing landed in an unexpected bank.
size_t BufferCount(const HandlerState& engine) {
  size_t count = HeldFiles(engine.damageBank).size();
  for (const CategoryBanks& banks : engine.categoryBanks) {
    for (int slot = 0; slot < 8; ++slot) count += HeldFiles(BankAt(banks, slot)).size();
  }
  return count;
}

// Records every search the loading asks for.
class SearchRecordingPlatform : public TestPlatform {
 public:
  void FindFiles(const std::string& search,
                 const std::function<void(const char* name)>& onName) override {
    // Recorded before the search runs, so searches that find nothing, or whose folder is missing,
    // are listed too.
    searches.push_back(search);
    TestPlatform::FindFiles(search, onName);
  }
  std::vector<std::string> searches;
};

class SoundBankLoading : public ::testing::Test {
 protected:
  SoundBankLoading() { engine.modDir = dir.path(); }
  // Every file holds its own relative path, so a buffer tells which file it came from.
  void Put(const std::string& relative) { dir.Write(relative, relative); }
  // For names in the category table only: what the lookup gives is used as an index without a
  // check.
  CategoryBanks& Category(const char* name) {
    return engine.categoryBanks[FindSoundCategory(name)];
  }

  // The order of these members matters: the engine is given a pointer to platform, so platform has
  // to be built before it and destroyed after it.
  TempDir dir;
  SearchRecordingPlatform platform;
  HandlerState engine{7, &platform};
};

TEST_F(SoundBankLoading, FillsTheBankOfEachPatternFromItsCategoryFolder) {
  Put("sounds/grass/walk_l_01.wav");
  Put("sounds/grass/walk_l_02.wav");
  Put("sounds/grass/walk_r_01.wav");
  Put("sounds/concrete/walk_l.wav");  // no "_" after the foot: not a match
  Put("sounds/concrete/walk_l_.wav");
  Put("sounds/concrete/WALK_L_A.WAV");
  Put("sounds/concrete/walk_left.wav");
  // An empty file matches the pattern but holds no sound, so dirt's run_l bank must end with the
  // second file only.
  dir.Write("sounds/dirt/run_l_1.wav", "");
  Put("sounds/dirt/run_l_2.wav");
  // Creates a folder named "land_box.wav", which matches the pattern for land. A search that did
  // not tell folders from files would try to read it.
  Put("sounds/metal/land_box.wav/inner.wav");  // a folder named like a sound
  Put("sounds/wood/jump_1.wav");
  Put("sounds/wood/land_1.wav");
  Put("sounds/wood/sprint_r_9.wav");
  Put("sounds/stone/walk_l_01.wav");  // not a category
  Put("sounds/damage/land_1.wav");
  Put("sounds/damage/jump_1.wav");
  Put("sounds/damage/walk_l_1.wav");
  Put("sounds/walk_l_1.wav");  // loose in the sounds folder

  LoadAllBanks(engine);

  // Slots are numbered in the order of the search patterns: 0 and 1 are walk left and right, 2 and
  // 3 run, 4 and 5 sprint, 6 jump, 7 land.
  struct Expected {
    const char* category;
    int slot;
    std::vector<std::string> contents;
  };
  const Expected expected[] = {
      {"grass", 0, {"sounds/grass/walk_l_01.wav", "sounds/grass/walk_l_02.wav"}},
      {"grass", 1, {"sounds/grass/walk_r_01.wav"}},
      {"concrete", 0, {"sounds/concrete/WALK_L_A.WAV", "sounds/concrete/walk_l_.wav"}},
      {"dirt", 2, {"sounds/dirt/run_l_2.wav"}},
      {"wood", 5, {"sounds/wood/sprint_r_9.wav"}},
      {"wood", 6, {"sounds/wood/jump_1.wav"}},
      {"wood", 7, {"sounds/wood/land_1.wav"}},
  };
  size_t listed = 0;
  for (const Expected& e : expected) {
    EXPECT_EQ(Contents(BankAt(Category(e.category), e.slot)), e.contents)
        << e.category << " slot " << e.slot;
    // Adds up to 9 over the table. With the one damage file, 10 buffers must be held in all, so a
    // single stray file fails the test.
    listed += e.contents.size();
  }
  EXPECT_EQ(Contents(engine.damageBank), std::vector<std::string>{"sounds/damage/land_1.wav"});
  // Nothing else anywhere: not the non-matching names, the empty file, the folder, the
  // "stone" folder or the other damage files.
  EXPECT_EQ(BufferCount(engine), listed + 1);
  // Loading only holds bytes; samples come with the conversion step, which this test does not run.
  for (const CategoryBanks& banks : engine.categoryBanks) {
    for (int slot = 0; slot < 8; ++slot) EXPECT_TRUE(Samples(BankAt(banks, slot)).empty());
  }
}

TEST_F(SoundBankLoading, SearchesEachCategoryFolderInTableOrderThenDamage) {
  LoadAllBanks(engine);  // no sounds folder at all: every bank stays empty
  EXPECT_EQ(BufferCount(engine), 0u);
  // The order is part of the rule: a pattern's place here is its bank's slot number.
  const char* patterns[8] = {"walk_l_*.wav",   "walk_r_*.wav",   "run_l_*.wav", "run_r_*.wav",
                             "sprint_l_*.wav", "sprint_r_*.wav", "jump_*.wav",  "land_*.wav"};
  std::vector<std::string> expected;
  for (const SoundCategory& ground : SoundCategoryTable) {
    for (const char* pattern : patterns) {
      expected.push_back(dir.path() + "\\sounds\\" + ground.name + "\\" + pattern);
    }
  }
  expected.push_back(dir.path() + "\\sounds\\damage\\land_*.wav");
  // Whole lists are compared, so a search that is missing, repeated or out of order fails. The
  // damage folder is searched for land sounds only, after all the categories.
  EXPECT_EQ(platform.searches, expected);
}

TEST_F(SoundBankLoading, SkipsAFileTooLargeToHold) {
  dir.Write("sounds/concrete/run_l_big.wav", std::string(5000, 'x'));
  dir.Write("sounds/concrete/run_l_small.wav", std::string(4000, 'y'));
  // The limit lies between the two sizes, 4000 < 4096 < 5000, so only the smaller file can be
  // held.
  platform.readLimit = 4096;
  LoadAllBanks(engine);
  const SoundBank& bank = BankAt(Category("concrete"), kRunLeft);
  ASSERT_EQ(HeldFiles(bank).size(), 1u);
  EXPECT_EQ(HeldFiles(bank)[0], Bytes(4000, 'y'));
}

// A platform whose allocation fails for one file: the failure must stay inside loading.
class ThrowingPlatform : public TestPlatform {
 public:
  FileRead ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                          std::vector<uint8_t>& out) override {
    // Thrown before anything is read, so the output buffer is as the loader passed it.
    if (path.find("run_l_bad") != std::string::npos) throw std::bad_alloc();
    return TestPlatform::ReadFileAtMost(path, maxBytes, out);
  }
};

TEST_F(SoundBankLoading, AnAllocationFailureSkipsOnlyThatFile) {
  ThrowingPlatform throwing;
  // The fixture's engine is tied to its own platform, so this test needs an engine of its own and
  // must set modDir itself.
  HandlerState local(7, &throwing);
  local.modDir = dir.path();
  Put("sounds/concrete/run_l_bad.wav");
  Put("sounds/concrete/run_l_good.wav");
  Put("sounds/concrete/run_r_1.wav");
  // run_l_good shares a pattern with the failing file, and run_r comes from a later search. Both
  // must arrive, which shows that the failure ends neither the search under way nor the rest of
  // the loading.
  EXPECT_NO_THROW(LoadAllBanks(local));
  const CategoryBanks& concrete = local.categoryBanks[0];
  EXPECT_EQ(Contents(BankAt(concrete, kRunLeft)),
            std::vector<std::string>{"sounds/concrete/run_l_good.wav"});
  EXPECT_EQ(HeldFiles(BankAt(concrete, kRunRight)).size(), 1u);
}

// Null when the path was not reported. The pointer leads into load.unread, so it holds only while
// that list stays unchanged.
const UnreadSoundFile* FindUnread(const BankLoad& load, const std::string& path) {
  for (const UnreadSoundFile& file : load.unread) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

// A file over the size no step needs is not read, nor is anything that is not a regular
// file; both are told with their reason, and the files beside them load as ever.
TEST_F(SoundBankLoading, LeavesTooLargeFilesAndNonFilesUnreadWithTheReason) {
  dir.WriteSparse("sounds/concrete/run_l_session.wav", kMaxSoundFileBytes + 1);
  Put("sounds/concrete/run_l_good.wav");
  // An empty file is reported with reason ok and 0 bytes: reading it succeeded, but there was
  // nothing to hold.
  dir.Write("sounds/concrete/run_r_empty.wav", "");
#if !defined(_WIN32)
  dir.MakeFolder("sounds/concrete");
  ASSERT_EQ(mkfifo(dir.Path("sounds/concrete/walk_l_pipe.wav").c_str(), 0600), 0);
#endif
  BankLoad load = LoadAllBanks(engine);  // a FIFO opened for reading would block here

  EXPECT_EQ(Contents(BankAt(Category("concrete"), kRunLeft)),
            std::vector<std::string>{"sounds/concrete/run_l_good.wav"});
  EXPECT_EQ(BufferCount(engine), 1u);
  // Only bytes that are held count, so the refused files take nothing from the total.
  EXPECT_EQ(load.loadedBytes, std::string("sounds/concrete/run_l_good.wav").size());
  struct Expected {
    const char* relative;
    FileRead reason;
    uint64_t bytes;
  } expected[] = {
    {"sounds/concrete/run_l_session.wav", FileRead::tooLarge, kMaxSoundFileBytes + 1},
    {"sounds/concrete/run_r_empty.wav", FileRead::ok, 0},
#if !defined(_WIN32)
    {"sounds/concrete/walk_l_pipe.wav", FileRead::notRegular, 0},
#endif
  };
  EXPECT_EQ(load.unread.size(), std::size(expected));
  for (const Expected& e : expected) {
    std::string relative = e.relative;
    std::replace(relative.begin(), relative.end(), '/', '\\');  // as the search builds it
    // Looked up by path, as the order of the reports depends on the order in which the files are
    // found.
    const UnreadSoundFile* file = FindUnread(load, dir.path() + "\\" + relative);
    ASSERT_NE(file, nullptr) << e.relative;
    EXPECT_EQ(file->reason, e.reason) << e.relative;
    EXPECT_EQ(file->bytes, e.bytes) << e.relative;
    // The session file was too large by itself. overTotal is kept for files that would have been
    // taken had there been room left.
    EXPECT_FALSE(file->overTotal) << e.relative;
  }
}

// Once the files taken come to kMaxLoadedSoundBytes, a file that does not fit in what is left
// is not read; a smaller one still is.
TEST_F(SoundBankLoading, StopsTakingFilesThatDoNotFitInTheTotal) {
#if defined(_WIN32)
  GTEST_SKIP() << "a quarter of a 32-bit address space in one test";
#endif
  // Below the 64 MiB a single file may have, so only the total can refuse one. Four make 240 of
  // 256 MiB and leave 16, too little for a fifth but plenty for the small file.
  constexpr uint64_t kBig = 60ull << 20;  // five of them are more than the total
  for (int i = 1; i <= 5; ++i) {
    dir.WriteSparse("sounds/concrete/walk_l_big" + std::to_string(i) + ".wav", kBig);
  }
  Put("sounds/concrete/walk_l_small.wav");
  BankLoad load = LoadAllBanks(engine);
  // Four large files and the small one. Which large file is left out depends on the order the
  // search finds them in, so the test does not name it.
  EXPECT_EQ(HeldFiles(BankAt(Category("concrete"), kWalkLeft)).size(), 5u);
  EXPECT_EQ(load.loadedBytes, 4 * kBig + std::string("sounds/concrete/walk_l_small.wav").size());
  ASSERT_EQ(load.unread.size(), 1u);
  EXPECT_EQ(load.unread[0].reason, FileRead::tooLarge);
  EXPECT_TRUE(load.unread[0].overTotal);
  EXPECT_EQ(load.unread[0].bytes, kBig);
  EXPECT_LE(load.loadedBytes, kMaxLoadedSoundBytes);
}

TEST(SoundBankSamples, RefusedFilesLeaveNoSampleAndNoBytes) {
  AudioLibrary audio = RecordingAudio({.refuseFirstByte = 'B'});
  SoundBank bank;
  // The first letter is what the recording library decides by, and the different texts make it
  // possible to recognise each call below.
  bank.takes = {Take{AsBytes("A-first")}, Take{AsBytes("B-refused")}, Take{AsBytes("C-third")}};
  CreateSamples(bank, audio);
  // The refused take uses up no sample number and leaves no gap: the third file's sample follows
  // the first one's directly.
  EXPECT_EQ(Samples(bank), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(HeldFiles(bank).empty());
  // Refused takes have to go so that takes and samples keep matching by position. The check after
  // it looks at capacity and not size, because a cleared vector may keep its memory.
  ASSERT_EQ(bank.takes.size(), 2u) << "the refused take is dropped";
  for (const Take& take : bank.takes)
    EXPECT_EQ(take.bytes.capacity(), 0u) << "the buffers' memory goes back";
  std::vector<AudioCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 3u) << "no error code is asked for";
  const char firstBytes[] = {'A', 'B', 'C'};
  const uint32_t lengths[] = {7, 9, 7};
  // All three files are offered in bank order, the refused one included, each with its own length
  // and the same max and flags. One refusal must not stop those after it.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].name, "SampleLoad");
    EXPECT_EQ(calls[i].firstByte, firstBytes[i]);
    EXPECT_EQ(calls[i].length, lengths[i]);
    EXPECT_EQ(calls[i].max, 4u);
    EXPECT_EQ(calls[i].flags, 0x20000u);
  }
}

TEST(SoundBankSamples, ConvertsEveryBankAndReadinessFollowsConcreteRunLeft) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> filled;   // (category, slot) banks given one file
    std::vector<std::pair<int, int>> refused;  // banks given one file the library refuses
    bool ready;
  };
  // Every category bank but one, 13 * 8 - 1 = 103 of them, to show that no number of other sounds
  // makes the engine ready.
  std::vector<std::pair<int, int>> allButConcreteRunLeft;
  for (int c = 0; c < 13; ++c) {
    for (int s = 0; s < 8; ++s) {
      if (c != 0 || s != kRunLeft) allButConcreteRunLeft.push_back({c, s});
    }
  }
  const Case cases[] = {
      {"only concrete run left", {{0, kRunLeft}}, {}, true},
      {"everything else", allButConcreteRunLeft, {}, false},
      {"concrete run left refused", allButConcreteRunLeft, {{0, kRunLeft}}, false},
      {"grass run left only", {{3, kRunLeft}}, {}, false},
  };
  for (const Case& c : cases) {
    // Only a capital R is refused, so "Refused" fails while "ok" and "damage" go through.
    AudioLibrary audio = RecordingAudio({.refuseFirstByte = 'R'});
    HandlerState engine(3);
    engine.audio = audio;
    for (auto [category, slot] : c.filled) {
      BankAt(engine.categoryBanks[category], slot).takes.push_back(Take{AsBytes("ok")});
    }
    for (auto [category, slot] : c.refused) {
      BankAt(engine.categoryBanks[category], slot).takes.push_back(Take{AsBytes("Refused")});
    }
    engine.damageBank.takes.push_back(Take{AsBytes("damage")});
    // The returned value and the audioReady flag must agree. The damage bank has a sample in each
    // case, also in those that are not ready, so it does not count towards readiness.
    EXPECT_EQ(CreateAllSamples(engine), c.ready) << c.what;
    EXPECT_EQ(engine.audioReady.load(), c.ready) << c.what;
    EXPECT_EQ(Samples(engine.damageBank).size(), 1u) << c.what;
    // The held bytes are let go in all banks, also when a file was refused or the engine did not
    // become ready.
    EXPECT_EQ(BufferCount(engine), 0u) << c.what;
    size_t samples = Samples(engine.damageBank).size();
    for (const CategoryBanks& banks : engine.categoryBanks) {
      for (int slot = 0; slot < 8; ++slot) samples += Samples(BankAt(banks, slot)).size();
    }
    // One sample for each filled bank and one for damage; refused files add none. The third case
    // gives 103 + 1 = 104.
    EXPECT_EQ(samples, c.filled.size() + 1) << c.what;
  }
}

// The whole road with the stand-in library: files on disk, binding, conversion.
class SoundBankWithStandIn : public SoundBankLoading {
 protected:
  void SetUp() override {
    void* library = SystemPlatform().LoadSharedLibrary("bass.dll");
    ASSERT_NE(library, nullptr);
    // The control functions are looked up in the same library the engine binds later, so what the
    // test reads is the state the engine's calls changed.
    ASSERT_TRUE(standin::BindControl(
        control, [&](const char* name) { return SystemPlatform().FindSymbol(library, name); }));
    // The library can stay loaded from one test to the next, so its state is cleared before as
    // well as after each test.
    control.Reset();
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, and then Reset may not have been bound
    // yet.
    if (control.Reset != nullptr) control.Reset();
  }
  void PutWav(const std::string& relative, uint8_t seed) {
    Bytes data(200);
    // The seed shifts the data, so each file has its own checksum: seed 1 starts at 31 and seed 3
    // at 93, wrapping at 256.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed * 31 + i);
    dir.Write(relative, BuildWav(WavFormat{1, 22050, 16, 2}, data.data(), data.size()));
  }
  standin::Control control;
};

TEST_F(SoundBankWithStandIn, RefusedFileDropsOutAndTheRestKeepFileOrder) {
  PutWav("sounds/concrete/run_l_1.wav", 1);
  dir.Write("sounds/concrete/run_l_2.wav", "this is not a wave file");
  PutWav("sounds/concrete/run_l_3.wav", 3);
  LoadAllBanks(engine);
  SoundBank& bank = BankAt(engine.categoryBanks[0], kRunLeft);
  // All three are held, the one that is no wave file too: loading does not look at the contents,
  // and the refusal comes only with conversion.
  ASSERT_EQ(HeldFiles(bank).size(), 3u);
  // The checksums the library should end up holding, in buffer order.
  std::vector<uint32_t> expected;
  // Worked out before conversion, which lets the bytes go. Going through the held files instead of
  // the names keeps whatever order the search found them in, the order the samples must have.
  for (const Bytes& file : HeldFiles(bank)) {
    WavFile wav;
    if (ParseWav(file.data(), file.size(), wav) != WavStatus::kAccepted) continue;
    uint32_t hash = 2166136261u;
    // Has to be the same calculation as the library's own checksum, over the sample data alone and
    // without the file's header, or the comparison below means nothing.
    for (uint32_t i = 0; i < wav.dataSize; ++i) hash = (hash ^ wav.data[i]) * 16777619u;
    expected.push_back(hash);
  }
  ASSERT_EQ(expected.size(), 2u);

  // Binding comes after loading and before conversion, since CreateAllSamples calls the library
  // through what is bound here.
  ASSERT_TRUE(BindAudioLibrary(engine));
  EXPECT_TRUE(CreateAllSamples(engine));
  EXPECT_TRUE(engine.audioReady.load());
  EXPECT_TRUE(HeldFiles(bank).empty());
  ASSERT_EQ(Samples(bank).size(), 2u);
  // Sample i must hold the i-th accepted file: the refused one drops out without shifting or
  // swapping the others.
  for (size_t i = 0; i < 2; ++i) {
    standin::SampleInfo info{};
    ASSERT_EQ(control.SampleInfo(Samples(bank)[i], &info), 1);
    EXPECT_EQ(info.checksum, expected[i]) << i;
    EXPECT_EQ(info.max, 4u);
    EXPECT_EQ(info.flags, 0x20000u);
  }
}

TEST_F(SoundBankWithStandIn, FailedBindingLeavesTheFilesHeld) {
  PutWav("sounds/concrete/run_l_1.wav", 1);
  PutWav("sounds/grass/walk_l_1.wav", 2);
  LoadAllBanks(engine);
  // With no library bound no sample can be made, so a failed binding must leave the banks alone:
  // files still held, no samples, and audioReady still false.
  EXPECT_FALSE(BindAudioLibrary(engine, "bass_noplay.dll"));
  // The worker stops here; the banks are as loading left them.
  EXPECT_EQ(HeldFiles(BankAt(engine.categoryBanks[0], kRunLeft)).size(), 1u);
  EXPECT_EQ(HeldFiles(BankAt(Category("grass"), kWalkLeft)).size(), 1u);
  EXPECT_TRUE(Samples(BankAt(engine.categoryBanks[0], kRunLeft)).empty());
  EXPECT_FALSE(engine.audioReady.load());
}

}  // namespace
}  // namespace tessaline::test
