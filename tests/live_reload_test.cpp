// Live reload while the host steps: settings and banks swap as a whole, and no sample is
// freed while a sound may still choose it. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_bank.hpp"
#include "common/doubles/temp_dir.hpp"
#include "events/footsteps.hpp"
#include "events/handler_state.hpp"
#include "events/landing.hpp"
#include "events/player_monitor.hpp"
#include "events/sound_scope.hpp"
#include "module/runtime.hpp"
#include "module/startup.hpp"
#include "support/bank_contents.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {
namespace {

// An audio library that knows which samples exist and which were freed, and notes every
// channel asked of a freed (or never made) sample. Loads take data that begins with "RIFF"
// and holds at least 44 bytes, as a short (half-written) file does not.
struct Library {
  std::mutex lock;
  uint32_t next = 1;
  std::set<uint32_t> live, freed;
  std::vector<float> volumes;
  std::atomic<uint32_t> badChannels{0};
};
Library gLibrary;

uint32_t TESSALINE_STDCALL Load(int32_t, const void* file, uint64_t, uint32_t length, uint32_t,
                                uint32_t) {
  if (length < 44 || std::memcmp(file, "RIFF", 4) != 0) return 0;
  std::lock_guard<std::mutex> hold(gLibrary.lock);
  uint32_t sample = gLibrary.next++;
  gLibrary.live.insert(sample);
  return sample;
}
uint32_t TESSALINE_STDCALL Channel(uint32_t sample, int32_t) {
  std::lock_guard<std::mutex> hold(gLibrary.lock);
  if (gLibrary.live.count(sample) == 0) ++gLibrary.badChannels;
  return 0x100000 + sample;
}
int32_t TESSALINE_STDCALL Attribute(uint32_t, uint32_t attrib, float value) {
  if (attrib == kBassAttribVol) {
    std::lock_guard<std::mutex> hold(gLibrary.lock);
    gLibrary.volumes.push_back(value);
  }
  return 1;
}
int32_t TESSALINE_STDCALL Play(uint32_t, int32_t) {
  return 1;
}
int32_t TESSALINE_STDCALL Error() {
  return 5;
}
int32_t TESSALINE_STDCALL Init(int32_t, uint32_t, uint32_t, void*, const void*) {
  return 1;
}
int32_t TESSALINE_STDCALL Free(uint32_t sample) {
  std::lock_guard<std::mutex> hold(gLibrary.lock);
  if (gLibrary.live.erase(sample) == 0) return 0;
  gLibrary.freed.insert(sample);
  return 1;
}

std::string Take(char mark, size_t size = 64) {
  std::string bytes = "RIFF";
  bytes.resize(size, mark);
  return bytes;
}

// Two whole settings files: a step's volume shows which one it was made with, and a mix of
// the two gives neither value.
// The two settings files the tests swap, each with what it makes heard of a standing
// character 2 units from the camera: its step Walk x 0.5 x Peds x Volume, its landing at fall
// speed 6 (HardFallSpeed 11: loudness 6 / 17.6 + 0.45) x Land 0.65 x Peds x Volume.
struct SettingsFile {
  const char* text;
  float stepVolume;
  float landVolume;
};
const SettingsFile kSettingsA = {
    "[Tessaline]\r\nLog=2\r\nLiveReload=1\r\nVolume=0.5\r\nWalk=0.3\r\nPeds=0.8\r\n"
    "PitchVariation=0\r\nVolumeVariation=0\r\n",
    0.06f, 0.2056364f};
const SettingsFile kSettingsB = {
    "[Tessaline]\r\nLog=2\r\nLiveReload=1\r\nVolume=0.25\r\nWalk=0.2\r\nPeds=0.6\r\n"
    "PitchVariation=0\r\nVolumeVariation=0\r\n",
    0.015f, 0.0771136f};

struct ReloadFixture {
  ReloadFixture() {
    dir.Write("Tessaline.ini", kSettingsA.text);
    for (const char* file : {"concrete/walk_l_1.wav", "concrete/walk_r_1.wav",
                             "concrete/run_l_1.wav", "concrete/land_1.wav", "grass/walk_l_1.wav"}) {
      dir.Write("sounds/" + std::string(file), Take('a'));
    }
    {
      std::lock_guard<std::mutex> hold(gLibrary.lock);
      gLibrary.live.clear();
      gLibrary.freed.clear();
      gLibrary.volumes.clear();
      gLibrary.badChannels = 0;
    }
    SetUpRuntime(engine, dir.path());
    InitializeEngine(engine, dir.path(), dir.path());
    engine.audio = AudioLibrary{Init, Load, Channel, Attribute, Play, Error};
    LoadAllBanks(engine);
    CreateAllSamples(engine);
    RuntimeOf(engine)->sampleFree.store(&Free);
    RuntimeOf(engine)->audioBound.store(true);
    SetEffectsVolume(host, 64);
    SetCamera(host, 0, 0, 0, 0, 0, 1);
    SetPlayer(host, AddCharacter(host, CharacterSetup{0, 2, 0}));
  }
  const BankSet* Banks() { return RuntimeOf(engine)->liveBanks.load(); }

  TempDir dir;
  HandlerState engine{11};
  SimulatedHost host;
};

TEST(LiveReload, ReloadsEveryFewMillisecondsWhileFourThreadsStepAndTheMonitorRuns) {
  ReloadFixture f;
  ASSERT_NE(f.engine.runtime, nullptr);
  ASSERT_TRUE(f.engine.audioReady.load());
  std::vector<uint32_t> entities;
  for (int i = 0; i < 4; ++i) {
    uint32_t ped = AddCharacter(f.host, CharacterSetup{0, 2, 0});
    entities.push_back(AddAudioEntity(f.host, ped));
  }

  std::atomic<bool> stop{false};
  std::atomic<uint32_t> steps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; !stop.load(); ++r) {
        HandleStepEvent(f.engine, f.host, entities[t], 10 + (r & 1), r % 3 == 0 ? 1 : 0);
        if (r % 5 == 0) HandleLandEvent(f.engine, f.host, entities[t]);
        steps.fetch_add(1);
      }
    });
  }
  threads.emplace_back([&] {
    PlayerMonitor monitor;
    while (!stop.load()) PlayerMonitorPass(f.engine, f.host, monitor);
  });
  threads.emplace_back([&] {
    SoundDecision ignored;
    while (!stop.load()) {
      while (RuntimeOf(f.engine)->ring.Pop(ignored)) {
      }
      std::this_thread::yield();
    }
  });

  int reloads = 0;
  for (; reloads < 150; ++reloads) {
    f.dir.Write("Tessaline.ini", (reloads % 2 == 0 ? kSettingsB : kSettingsA).text);
    ReloadSettings(f.engine);
    if (reloads % 2 == 0) {
      f.dir.Write("sounds/concrete/walk_l_2.wav", Take('b'));
    } else {
      std::remove(f.dir.Path("sounds/concrete/walk_l_2.wav").c_str());
    }
    ReloadSounds(f.engine);
    // Freed as soon as no reader is left, without the grace for playing channels, so that a
    // sound still choosing from a freed bank would be caught here.
    FreeRetiredBanks(f.engine, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop = true;
  for (std::thread& t : threads) t.join();

  EXPECT_GT(steps.load(), 1000u);
  EXPECT_EQ(RuntimeOf(f.engine)->settingsReloads.load(), 150u);
  EXPECT_EQ(RuntimeOf(f.engine)->soundReloads.load(), 150u);
  std::lock_guard<std::mutex> hold(gLibrary.lock);
  EXPECT_EQ(gLibrary.badChannels.load(), 0u) << "a channel was asked of a freed sample";
  // Every bank but the current one was freed: 150 reloads of 5 or 6 takes, plus start-up's 5.
  EXPECT_EQ(gLibrary.freed.size() + gLibrary.live.size(), gLibrary.next - 1);
  EXPECT_EQ(gLibrary.live.size(), 5u);
  const float allowed[] = {kSettingsA.stepVolume, kSettingsB.stepVolume, kSettingsA.landVolume,
                           kSettingsB.landVolume};
  size_t torn = 0;
  for (float v : gLibrary.volumes) {
    bool known = false;
    for (float a : allowed) known = known || std::fabs(v - a) <= 1e-6f;
    if (!known) ++torn;
  }
  EXPECT_GT(gLibrary.volumes.size(), 1000u);
  EXPECT_EQ(torn, 0u) << "volumes made from a mix of two settings files";
}

// An editor's saves as the watcher sees them: each save truncates the file, writes half of it,
// then the rest, with a look (and a step) after each stage; after every fourth save the file
// stays whole over two looks. Only those files are applied: every step sounds at the volume
// of one whole file.
TEST(LiveReload, AnIniCaughtHalfSavedIsNeverApplied) {
  ReloadFixture f;
  uint32_t entity = AddAudioEntity(f.host, AddCharacter(f.host, CharacterSetup{0, 2, 0}));
  uint64_t now = 1;
  int steps = 0;
  auto look = [&] {
    now += kWatchPeriodMs;
    WatchFiles(f.engine, now);
    HandleStepEvent(f.engine, f.host, entity, 10 + (steps++ & 1), 0);
  };
  look();  // the first look: what start-up read (file A)
  for (int save = 0; save < 24; ++save) {
    std::string text = (save / 4 % 2 == 0 ? kSettingsB : kSettingsA).text;
    for (size_t written : {size_t{0}, text.size() / 2, text.size()}) {
      f.dir.Write("Tessaline.ini", text.substr(0, written));
      look();
    }
    if (save % 4 == 3) look();
  }
  // Six pauses, each after a change of file: six reloads.
  EXPECT_EQ(RuntimeOf(f.engine)->settingsReloads.load(), 6u);
  std::lock_guard<std::mutex> hold(gLibrary.lock);
  size_t torn = 0;
  for (float v : gLibrary.volumes) {
    if (std::fabs(v - kSettingsA.stepVolume) > 1e-6f &&
        std::fabs(v - kSettingsB.stepVolume) > 1e-6f) {
      ++torn;
    }
  }
  EXPECT_EQ(gLibrary.volumes.size(), static_cast<size_t>(steps));
  EXPECT_EQ(torn, 0u) << "steps at the volume of neither file";
}

// A save during the read itself throws the read away; the next looks take the file.
TEST(LiveReload, AReadTheFileChangedUnderIsThrownAway) {
  ReloadFixture f;
  struct SavingMidRead : Platform {
    uint32_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                               char* buffer, uint32_t size, const char* path) override {
      if (std::strcmp(key, "Walk") == 0 && saves-- > 0) {
        std::FILE* file = std::fopen(ini.c_str(), "ab");
        std::fputs("; saved again\r\n", file);
        std::fclose(file);
      }
      return Platform::ReadProfileString(section, key, defaultValue, buffer, size, path);
    }
    int saves = 1;
    std::string ini;  // the path as this system writes it
  } platform;
  platform.ini = f.dir.Path("Tessaline.ini");
  f.engine.platform = &platform;
  f.dir.Write("Tessaline.ini", kSettingsB.text);
  EXPECT_FALSE(ReloadSettings(f.engine));
  EXPECT_EQ(RuntimeOf(f.engine)->liveSettings.load(), nullptr);
  EXPECT_TRUE(ReloadSettings(f.engine));
  ASSERT_NE(RuntimeOf(f.engine)->liveSettings.load(), nullptr);
  EXPECT_FLOAT_EQ(RuntimeOf(f.engine)->liveSettings.load()->Volume, 0.25f);
  f.engine.platform = &SystemPlatform();
}

TEST(LiveReload, AHalfWrittenTakeIsRefusedThenTakenOnceWhole) {
  ReloadFixture f;
  f.dir.Write("sounds/concrete/walk_r_2.wav", Take('c', 20));  // an editor mid-save
  ASSERT_TRUE(ReloadSounds(f.engine));
  EXPECT_EQ(Samples(BankAt(f.Banks()->categoryBanks[0], kWalkRight)).size(), 1u);
  f.dir.Write("sounds/concrete/walk_r_2.wav", Take('c'));
  ASSERT_TRUE(ReloadSounds(f.engine));
  EXPECT_EQ(Samples(BankAt(f.Banks()->categoryBanks[0], kWalkRight)).size(), 2u);
  RuntimePass(f.engine);
  std::string log;
  {
    std::ifstream in(f.dir.Path("Tessaline.log"), std::ios::binary);
    log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(log.find("refused by the audio library: concrete"), std::string::npos) << log;
}

TEST(LiveReload, WithoutConcreteRunningStepsTheOldSoundsStay) {
  ReloadFixture f;
  const BankSet* before = f.Banks();
  std::remove(f.dir.Path("sounds/concrete/run_l_1.wav").c_str());
  EXPECT_FALSE(ReloadSounds(f.engine));
  EXPECT_EQ(f.Banks(), before);
  // An emptied bank of another ground falls back to concrete, as at start-up.
  std::remove(f.dir.Path("sounds/grass/walk_l_1.wav").c_str());
  f.dir.Write("sounds/concrete/run_l_1.wav", Take('a'));
  ASSERT_TRUE(ReloadSounds(f.engine));
  EXPECT_TRUE(Samples(BankAt(f.Banks()->categoryBanks[3], kWalkLeft)).empty());
  f.engine.surfaceMap[1] = 3;  // grass
  uint32_t ped = AddCharacter(f.host, CharacterSetup{0, 2, 0});
  uint32_t entity = AddAudioEntity(f.host, ped);
  size_t heard = 0;
  {
    std::lock_guard<std::mutex> hold(gLibrary.lock);
    heard = gLibrary.volumes.size();
  }
  EXPECT_TRUE(HandleStepEvent(f.engine, f.host, entity, 10, 1));
  std::lock_guard<std::mutex> hold(gLibrary.lock);
  ASSERT_EQ(gLibrary.volumes.size(), heard + 1);
  EXPECT_NEAR(gLibrary.volumes.back(), kSettingsA.stepVolume * 0.62f, 1e-6f);
}

TEST(LiveReload, ARemovedKeyIsItsDefaultAgain) {
  ReloadFixture f;
  f.dir.Write("Tessaline.ini", "[Tessaline]\r\nPeds=0.5x\r\nVolume=\r\nRun=abc\r\n");
  ReloadSettings(f.engine);
  const EngineSettings* now = RuntimeOf(f.engine)->liveSettings.load();
  ASSERT_NE(now, nullptr);
  EXPECT_FLOAT_EQ(now->Volume, 0.1f);  // empty: the default
  EXPECT_FLOAT_EQ(now->Peds, 0.5f);    // the number before the junk
  EXPECT_FLOAT_EQ(now->Run, 0.0f);     // not a number: 0
  EXPECT_FLOAT_EQ(now->Walk, 0.22f);   // removed: the default, not the 0.3 read before
  EXPECT_FLOAT_EQ(now->PitchVariation, 0.06f);
  // The start-up settings themselves are left as read.
  EXPECT_FLOAT_EQ(f.engine.settings.Volume, 0.5f);
}

// The one-sound call of the tests and tools plays as a handler does: through a call's scope,
// so from the reloaded settings and banks, with its decision handed to the log.
TEST(LiveReload, OneSoundPlayedDirectlyGoesThroughTheHandlersScope) {
  ReloadFixture f;
  f.dir.Write("Tessaline.ini", kSettingsB.text);
  f.dir.Write("sounds/concrete/walk_l_2.wav", Take('d'));
  ASSERT_TRUE(ReloadSettings(f.engine));
  ASSERT_TRUE(ReloadSounds(f.engine));
  SoundDecision decision;
  while (RuntimeOf(f.engine)->ring.Pop(decision)) {
  }
  SoundBank& bank = BankAt(RuntimeOf(f.engine)->liveBanks.load()->categoryBanks[0], kWalkLeft);
  ASSERT_EQ(bank.takes.size(), 2u);
  uint32_t ped = AddCharacter(f.host, CharacterSetup{0, 2, 0});
  size_t heard = 0;
  {
    std::lock_guard<std::mutex> hold(gLibrary.lock);
    heard = gLibrary.volumes.size();
  }
  PlayBankSound(f.engine, f.host, bank, 1.0f, ped);
  {
    std::lock_guard<std::mutex> hold(gLibrary.lock);
    ASSERT_EQ(gLibrary.volumes.size(), heard + 1);
    EXPECT_FLOAT_EQ(gLibrary.volumes.back(), 0.25f);  // the reloaded Volume, not the 0.5 of start
  }
  ASSERT_TRUE(RuntimeOf(f.engine)->ring.Pop(decision));
  EXPECT_EQ(decision.outcome, kOutcomePlayed);
  EXPECT_FLOAT_EQ(decision.volume, 0.25f);
  EXPECT_FALSE(RuntimeOf(f.engine)->ring.Pop(decision));
}

}  // namespace
}  // namespace tessaline::test
