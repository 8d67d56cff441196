// The settings as the report tells them: every value and its source, the switches, the
// ground factors, the values that silence sounds, and the packaged Tessaline.ini.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "doctor.hpp"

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

// Each thing that will sound wrong, with its figure and what it does in the game.
// The verdict on settings comes from playing every sound through the module's handlers: a
// level at 0 that another level's part of the curve still covers is heard, and settings that
// leave every taken sound silent are a silent module.
TEST(Doctor, SettingsThatSilenceSoundsAreJudgedByTheModulesRule) {
  struct Case {
    const char* ini;
    int status;
    std::vector<std::string> has;
    std::vector<std::string> lacks;
  };
  const char* const allSteps =
      "the player's walking steps, the player's running steps, the player's sprinting steps";
  const Case cases[] = {
      {"Walk=0\r\nRun=0\r\nSprint=0\r\nJump=0\r\nLand=0\r\n",
       kDoctorSilent,
       {"Verdict: the module will stay silent", "every step and landing the module takes", allSteps,
        "the player's jumps", "other characters' landings"},
       {}},
      {"Peds=0\r\n",
       kDoctorPartlySilent,
       {"other characters' walking steps, other characters' running steps, other characters' "
        "sprinting steps, other characters' landings: silent with the settings"},
       // The host lands others at fall speed 6, below HardFallSpeed: no hard landing occurs.
       {"the player's", "other characters' hard landings"}},
      {"Jump=0\r\n", kDoctorPartlySilent, {"  - the player's jumps: silent with the settings"}, {}},
      // Walking steps still sound between walking speed and the run boundary, on Run's slope.
      {"Walk=0\r\n", kDoctorWorks, {"Verdict: the module will work."}, {"silent with these"}},
      {"Walk=0\r\nRun=0\r\n",
       kDoctorPartlySilent,
       {"the player's walking steps, other characters' walking steps: silent"},
       {"running steps: silent", "sprint-animation"}},
      // Landings and hard landings both scale with Land.
      {"Land=0\r\n",
       kDoctorPartlySilent,
       {"the player's landings, the player's hard landings"},
       {}},
      // An infinite spread makes every loudness factor NaN or below 0: all silence.
      {"VolumeVariation=1e999\r\n", kDoctorSilent, {"every step and landing", allSteps}, {}},
      // 4 of 5 draws below 0 still leave one heard.
      {"VolumeVariation=5\r\n",
       kDoctorWorks,
       {"warning: VolumeVariation is 5: the loudness factor is drawn from -4 to 1, and every draw "
        "below 0 plays the sound as silence (80% of them)"},
       {"silent with these"}},
      {"PitchVariation=100\r\n",
       kDoctorWorks,
       {"warning: PitchVariation is 100: the pitch factor is drawn from -99 to 101"},
       {}},
      {"PitchVariation=0.99\r\nVolumeVariation=1\r\n",
       kDoctorWorks,
       {},
       {"warning: PitchVariation", "warning: VolumeVariation"}},
      // Every ground but concrete at 0 in [Grounds]: concrete still sounds. All at 0: nothing.
      {"[Grounds]\r\ndirt=0\r\nglass=0\r\ngrass=0\r\ngravel=0\r\nmetal=0\r\nmetal_grate=0\r\n"
       "mud=0\r\nrubber=0\r\nsand=0\r\ntile=0\r\nwater=0\r\nwood=0\r\n",
       kDoctorWorks,
       {},
       {"silent with these"}},
      {"[Grounds]\r\nconcrete=0\r\ndirt=0\r\nglass=0\r\ngrass=0\r\ngravel=0\r\nmetal=0\r\n"
       "metal_grate=0\r\nmud=0\r\nrubber=0\r\nsand=0\r\ntile=0\r\nwater=0\r\nwood=0\r\n",
       kDoctorSilent,
       {"every step and landing the module takes"},
       {}},
      // Already said with its own remedy: not again.
      {"Volume=0\r\n",
       kDoctorSilent,
       {"Volume in Tessaline.ini is not above 0"},
       {"every step and landing the module takes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    Install install;
    install.dir.Write("Tessaline.ini", std::string("[Tessaline]\r\n") + c.ini);
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, c.status) << r.out;
    for (const std::string& part : c.has) ExpectHas(r.out, part);
    for (const std::string& part : c.lacks) ExpectLacks(r.out, part);
  }
}

TEST(Doctor, ReportsTheLogAndReloadSwitches) {
  struct Case {
    const char* ini;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"[Tessaline]\n",
       {"Log              0          default (0): off: no log",
        "LiveReload       0          default (0): off: settings and sounds are read once"}},
      {"[Tessaline]\n;Log=2\n;LiveReload=1\n", {"Log              0          default (0): off"}},
      {"[Tessaline]\nLog=1\nLiveReload=1\n",
       {"Log              1          from the file (\"1\"): start-up and failures are written "
        "to ",
        "LiveReload       1          from the file (\"1\"): Tessaline.ini and sounds"}},
      {"[Tessaline]\nLog= 2 ; all\n",
       {"Log              2          from the file (\"2 ; all\"): start-up, failures and one "
        "line "
        "per sound decision are written to "}},
      // What the module makes of any number: Log from 1 up is 1, from 2 up is 2; LiveReload is on
      // from 1 up.
      {"[Tessaline]\nLog=3\nLiveReload=2\n",
       {"Log              3          from the file (\"3\"): as 2: start-up, failures and one "
        "line "
        "per sound decision",
        "LiveReload       2          from the file (\"2\"): on, as 1: Tessaline.ini and sounds"}},
      {"[Tessaline]\nLog=1.5\nLiveReload=0.5\n",
       {"Log              1.5        from the file (\"1.5\"): as 1: start-up and failures are "
        "written to ",
        "LiveReload       0.5        from the file (\"0.5\"): as 0: off: settings and sounds are "
        "read once"}},
      {"[Tessaline]\nLog=0.9\nLiveReload=-1\n",
       {"Log              0.9        from the file (\"0.9\"): as 0: off: no log",
        "LiveReload       -1         from the file (\"-1\"): as 0: off: settings"}},
      {"[Tessaline]\nLog=\nLiveReload=off\n",
       {"Log              0          default (0)",
        "LiveReload       0          from the file (\"off\"): off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    Install install;
    install.dir.Write("Tessaline.ini", c.ini);
    Install::Result r = install.Run();
    for (const std::string& line : c.lines) ExpectHas(r.out, line);
    ExpectLacks(r.out, "warning");
  }
  Install install;
  install.dir.Write("Tessaline.ini", "[Tessaline]\nLog=1\n");
  ExpectHas(install.Run().out, ShownPath(install.dir.Path("Tessaline.log")));

  // Reloading sounds needs BASS_SampleFree; the six entry points alone do not have it. Every
  // value that turns reloading on says so.
  for (const char* on : {"1", "2", "1.0", "7 ; on"}) {
    SCOPED_TRACE(on);
    install.dir.Write("Tessaline.ini", std::string("[Tessaline]\nLiveReload=") + on + "\n");
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, kDoctorWorks) << r.out;
    ExpectHas(r.out,
              "lacks BASS_SampleFree: with LiveReload on the settings reload, the sounds do not");
    ExpectHas(r.out, "note: sounds will not reload while the game runs (no BASS_SampleFree)");
  }
  install.dir.Write("Tessaline.ini", "[Tessaline]\nLiveReload=0.99\n");
  ExpectLacks(install.Run().out, "BASS_SampleFree");
  install.dir.Write("Tessaline.ini", "[Tessaline]\nLiveReload=1\n");
  install.bass.exports.push_back("BASS_SampleFree");
  ExpectLacks(install.Run().out, "BASS_SampleFree");
}

TEST(Package, SettingsFileHoldsEveryKeyAtItsDefault) {
  std::ifstream in(TESSALINE_PACKAGE_DIR "/Tessaline.ini", std::ios::binary);
  ASSERT_TRUE(in) << TESSALINE_PACKAGE_DIR "/Tessaline.ini";
  std::stringstream text;
  text << in.rdbuf();
  TempDir dir;
  dir.Write("Tessaline.ini", text.str());
  std::string path = dir.Path("Tessaline.ini");

  TestPlatform platform;
  StepEngine engine(1, &platform);
  ReadSettingsFile(engine, path);
  for (int i = 0; i < kSettingCount; ++i) {
    SCOPED_TRACE(kSettingKeys[i]);
    char buffer[32];
    platform.ReadProfileString("Tessaline", kSettingKeys[i], "", buffer, sizeof buffer,
                               path.c_str());
    EXPECT_NE(buffer[0], '\0') << "the key is not in the file";
    EXPECT_EQ(SettingAt(engine.settings, i), SettingDefault(i));
  }
}

// The package's settings file may show the two switches, commented out: they stay off.
TEST(Package, SettingsFileLeavesTheSwitchesOff) {
  std::ifstream in(TESSALINE_PACKAGE_DIR "/Tessaline.ini", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  Install install;
  install.dir.Write("Tessaline.ini", text.str());
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.out;
  ExpectHas(LineStarting(r.out, "Log "), "default (0): off");
  ExpectHas(LineStarting(r.out, "LiveReload "), "default (0): off");
  // Listed commented out, the section leaves every ground at its built-in factor.
  ExpectHas(text.str(), "\n[Grounds]\n");
  ExpectHas(text.str(), "\n;metal_grate=1.0\n");
  ExpectHas(r.out, "every ground's factor is built in");
}

// The thirteen factors on two lines, which came from [Grounds] with their text, and a
// warning for each ground a value silences; the rest of the report as without the section.
TEST(Doctor, GroundFactorsAndWhereEachCameFrom) {
  struct Case {
    const char* label;
    const char* ini;
    std::vector<std::string> has, lacks;
  };
  const Case cases[] = {
      {"no section",
       "[Tessaline]\r\nVolume=0.1\r\n",
       {"Grounds          concrete 1, dirt 0.75, glass 0.9, grass 0.62, gravel 0.9, metal 1, "
        "metal_grate 1,\n                   mud 0.8, rubber 0.6, sand 0.62, tile 1, water 0.9, "
        "wood 0.95\n    every ground's factor is built in"},
       {"warning: [Grounds]"}},
      {"four grounds set",
       "[Tessaline]\r\n[Grounds]\r\ngrass=0.3\r\nmetal=loud\r\nsand=-2\r\nwood=9\r\n",
       {"grass 0.3, gravel 0.9, metal 0,", "sand 0, tile 1, water 0.9, wood 4\n",
        "    from the file's [Grounds], limited to 0..4: grass (\"0.3\"), metal (\"loud\"), "
        "sand (\"-2\"), wood (\"9\")\n",
        "    warning: [Grounds] metal is not a number: it counts as 0, so metal plays nothing\n",
        "    warning: [Grounds] sand is 0 or less: sand plays nothing\n"},
       {"warning: [Grounds] grass", "warning: [Grounds] wood", "every ground's factor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    install.dir.Write("Tessaline.ini", c.ini);
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, kDoctorWorks) << r.out;
    for (const std::string& part : c.has) ExpectHas(r.out, part);
    for (const std::string& part : c.lacks) ExpectLacks(r.out, part);
  }
}

}  // namespace
}  // namespace tessaline::test
