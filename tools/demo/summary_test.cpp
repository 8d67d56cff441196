#include "demo/summary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/sound_bank.hpp"

namespace tessaline::test {
namespace {

using demo::PackFile;
using render::LoadOutcome;
using tools::TimelineEvent;

int Category(const char* name) {
  if (std::string(name) == "damage") return demo::kDamageCategory;
  return FindSoundCategory(name);
}

// takes files of one bank, named <slot>_NN.wav, all taken by the library.
void AddBank(std::vector<PackFile>& pack, const char* category, int slot, int takes) {
  for (int n = 1; n <= takes; ++n) {
    PackFile f;
    f.category = Category(category);
    f.slot = slot;
    f.path = std::string(category) + "/" + demo::SlotName(slot) + "_0" + std::to_string(n) + ".wav";
    f.outcome = LoadOutcome::kLoaded;
    pack.push_back(f);
  }
}

TimelineEvent Heard(const char* category, int slot, int take) {
  TimelineEvent e;
  e.category = category;
  e.slot = demo::SlotName(slot);
  e.file = std::string(category) + "/" + e.slot + "_0" + std::to_string(take) + ".wav";
  return e;
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::string All(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// A ground's audition names, bank by bank, the takes heard and how often; a bank without
// takes of its own says that concrete's played, and which.
TEST(PreviewSummary, GroundAuditionListsTheTakesOfEveryBank) {
  std::vector<PackFile> pack;
  for (int slot = 0; slot < 8; ++slot) AddBank(pack, "concrete", slot, 2);
  AddBank(pack, "grass", kWalkLeft, 3);
  AddBank(pack, "grass", kRunLeft, 2);
  AddBank(pack, "damage", kLandSlot, 1);
  std::vector<TimelineEvent> events = {
      Heard("grass", kWalkLeft, 1),     Heard("grass", kWalkLeft, 2),
      Heard("grass", kWalkLeft, 1),     Heard("concrete", kWalkRight, 2),
      Heard("concrete", kWalkRight, 1), Heard("damage", kLandSlot, 1)};
  std::vector<std::string> lines;
  demo::AddGroundBankLines(lines, FindSoundCategory("grass"), pack, events);
  const std::string text = All(lines);
  EXPECT_TRUE(Has(lines, "grass, bank by bank")) << text;
  EXPECT_NE(text.find("    walk_l: 3 sounds of 3 takes: walk_l_01.wav 2x, walk_l_02.wav\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(Has(lines,
                  "    walk_r: no takes of its own, concrete's instead: 2 sounds: walk_r_01.wav, "
                  "walk_r_02.wav"))
      << text;
  EXPECT_TRUE(Has(lines, "    run_l: not heard, 2 takes loaded")) << text;
  EXPECT_TRUE(Has(lines, "    run_r: no takes of its own, concrete's instead: not heard")) << text;
  EXPECT_TRUE(Has(lines, "    damage land: 1 sound of 1 take: land_01.wav")) << text;
  EXPECT_FALSE(Has(lines, "never played")) << text;
  EXPECT_EQ(lines.size(), 10u) << text;  // the heading, eight banks and the hard landings
}

// On water only the player's jump plays; the rest, the hard landings too, are named once
// with the reason and get no line of their own.
// A bank played take by take: the heard ones in order with their times, then each one not
// heard and why.
TEST(PreviewSummary, BankPlayNamesEveryTakeNotHeard) {
  std::vector<PackFile> pack;
  AddBank(pack, "grass", kWalkLeft, 6);
  pack[1].skipped = true, pack[1].skipWhy = "empty file";
  pack[2].outcome = LoadOutcome::kRefused, pack[2].why = "truncated";
  pack[3].outcome = LoadOutcome::kUnheard;
  std::vector<TimelineEvent> events = {Heard("grass", kWalkLeft, 1), Heard("grass", kWalkLeft, 5)};
  events[0].start = 0.0;
  events[1].start = 3.2;
  std::vector<std::string> lines;
  demo::AddBankPlayLines(lines, Category("grass"), kWalkLeft, pack, events);
  EXPECT_EQ(All(lines),
            "  grass walk_l, every take once in order: 2 takes heard of 6:\n"
            "    walk_l_01.wav at 0.00 s\n"
            "    walk_l_05.wav at 3.20 s\n"
            "  takes not heard:\n"
            "    walk_l_02.wav (skipped: empty file)\n"
            "    walk_l_03.wav (refused: truncated)\n"
            "    walk_l_04.wav (plays in the game, but cannot be decoded here: silent)\n"
            "    walk_l_06.wav (no sound of it in the recording)\n");
}

TEST(PreviewSummary, WaterAuditionNamesTheBanksTheGameNeverPlays) {
  std::vector<PackFile> pack;
  for (int slot = 0; slot < 8; ++slot) AddBank(pack, "water", slot, 2);
  AddBank(pack, "damage", kLandSlot, 1);
  std::vector<TimelineEvent> events = {Heard("water", kJumpSlot, 2), Heard("water", kJumpSlot, 1)};
  std::vector<std::string> lines;
  demo::AddGroundBankLines(lines, FindSoundCategory("water"), pack, events);
  const std::string text = All(lines);
  EXPECT_TRUE(Has(lines, "    jump: 2 sounds of 2 takes: jump_01.wav, jump_02.wav")) << text;
  EXPECT_TRUE(Has(lines,
                  "  never played by the game on water: walk_l, walk_r, run_l, run_r, sprint_l, "
                  "sprint_r, land, damage land (in water the game plays its own"))
      << text;
  EXPECT_EQ(lines.size(), 3u) << text;
}

// The full scene plays only some banks: those with takes of their own that were not heard
// are listed by ground, and water's, which the game never plays, apart with the reason.
TEST(PreviewSummary, FullSceneListsTheBanksNotHeard) {
  std::vector<PackFile> pack;
  for (int slot = 0; slot < 8; ++slot) AddBank(pack, "concrete", slot, 1);
  AddBank(pack, "grass", kWalkLeft, 1);
  AddBank(pack, "grass", kWalkRight, 1);
  AddBank(pack, "water", kWalkLeft, 1);
  AddBank(pack, "water", kJumpSlot, 1);
  AddBank(pack, "damage", kLandSlot, 1);
  std::vector<TimelineEvent> events = {Heard("concrete", kRunLeft, 1),
                                       Heard("grass", kWalkRight, 1),
                                       Heard("concrete", kLandSlot, 1)};
  std::vector<std::string> lines;
  demo::AddUnheardBankLines(lines, pack, events);
  const std::string text = All(lines);
  // Every concrete bank but the two heard, and nothing after the last.
  EXPECT_NE(text.find("    concrete: walk_l, walk_r, run_r, sprint_l, sprint_r, jump\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(Has(lines, "    grass: walk_l")) << text;
  EXPECT_TRUE(Has(lines, "    water: jump")) << text;
  EXPECT_TRUE(Has(lines, "    damage: land")) << text;
  EXPECT_TRUE(Has(lines, "  never played by the game (in water the game plays its own")) << text;
  EXPECT_TRUE(Has(lines, "    water: walk_l")) << text;
  EXPECT_FALSE(Has(lines, "grass: walk_l, walk_r")) << text;
  EXPECT_EQ(lines.size(), 7u) << text;

  // Heard everywhere: nothing to list.
  lines.clear();
  events.clear();
  for (const PackFile& f : pack) {
    if (f.path.rfind("water/walk", 0) == 0) continue;
    events.push_back(Heard(demo::BankCategoryName(f.category), f.slot, 1));
  }
  demo::AddUnheardBankLines(lines, pack, events);
  EXPECT_TRUE(Has(lines, "not heard in this scene (hear a ground's with --ground NAME): none"))
      << All(lines);
}

// With the module off nothing plays: no list of banks not heard.
TEST(PreviewSummary, ModuleOffListsNoBanksNotHeard) {
  std::vector<PackFile> pack;
  AddBank(pack, "concrete", kWalkLeft, 1);
  AddBank(pack, "grass", kRunLeft, 1);
  std::vector<std::string> lines;
  demo::AddUnheardBankLines(lines, pack, {});
  EXPECT_TRUE(lines.empty()) << All(lines);
  demo::AddPackLines(lines, pack);
  EXPECT_TRUE(Has(lines, "the module stays off")) << All(lines);
}

// Names come from the file system: control characters never reach the console or the page.
TEST(PreviewSummary, FileNamesArePrintedEscaped) {
  std::vector<PackFile> pack;
  AddBank(pack, "concrete", kRunLeft, 1);
  PackFile odd;
  odd.path = "grass/walk_l_\x1b[2J\nRED.wav";
  odd.skipped = true;
  odd.skipWhy = "too large";
  pack.push_back(odd);
  std::vector<std::string> lines;
  demo::AddPackLines(lines, pack);
  EXPECT_TRUE(Has(lines, "    grass/walk_l_\\x1b[2J\\x0aRED.wav: too large")) << All(lines);
  for (const std::string& line : lines) EXPECT_EQ(line.find('\x1b'), std::string::npos);
}

// Beyond C0: a C1 CSI and a right-to-left override in names the preview lists.
TEST(PreviewSummary, C1AndBidiNamesArePrintedEscaped) {
  std::vector<PackFile> pack;
  AddBank(pack, "concrete", kRunLeft, 1);
  for (const char* name : {"grass/walk_l_\xc2\x9b"
                           "2J.wav",
                           "grass/walk_l_\xe2\x80\xae"
                           "vaw.wav"}) {
    PackFile odd;
    odd.path = name;
    odd.skipped = true;
    odd.skipWhy = "too large";
    pack.push_back(odd);
  }
  std::vector<std::string> lines;
  demo::AddPackLines(lines, pack);
  EXPECT_TRUE(Has(lines, "    grass/walk_l_\\u{009b}2J.wav: too large")) << All(lines);
  EXPECT_TRUE(Has(lines, "    grass/walk_l_\\u{202e}vaw.wav: too large")) << All(lines);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(line.find("\xe2\x80\xae"), std::string::npos);
  }
}

TEST(PreviewSummary, ListeningGainIsToldAgainstTheInstallsVolume) {
  struct Case {
    double peak, gainDb;
    float volume;
    const char* text;
  } cases[] = {
      {0.075, 21.4988, 0.1f,
       "  +21.5 dB for listening: the game plays this 21.5 dB quieter at Volume=0.1"},
      {1.6, -5.0824, 1.0f,
       "  -5.1 dB for listening: the game plays this 5.1 dB louder at Volume=1"},
      {0, 0, 0.25f, "  the recording is silent: written without a gain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(demo::ListeningGainLine(c.peak, c.gainDb, c.volume), c.text);
  }
}

}  // namespace
}  // namespace tessaline::test
