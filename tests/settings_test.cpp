// The settings reader against real files, through the build's own profile reader (under Wine
// KERNEL32's), with each case checking every field.
#include "catalog/settings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/doubles/temp_dir.hpp"
#include "events/handler_state.hpp"
#include "platform/os.hpp"

namespace tessaline::test {
namespace {

// The defaults, written out here so that a wrong default in the record shows too.
const float kDefaults[] = {0.1f, 0.22f, 0.42f, 0.7f, 0.4f, 0.65f, 0.8f, 0.06f, 0.12f, 11.0f, 30.0f};
// A setting added without its default here stops the build, where the loops below would otherwise
// read past the end of the array.
static_assert(std::size(kDefaults) == kSettingCount, "a default written out for every key");

// One file with every key, and the values it should give.
std::string AllKeys(const char* section, bool reversed, bool lowerCase) {
  std::string text = std::string("[") + section + "]\r\n";
  for (int n = 0; n < kSettingCount; ++n) {
    // Only the order of the lines changes. The value written below follows the key's index and not
    // its place in the file, so a reader that went by position would fail the reversed case.
    int i = reversed ? kSettingCount - 1 - n : n;
    std::string key = kSettingKeys[i];
    if (lowerCase) {
      // tolower is undefined for negative values, which a plain char may hold, hence the step
      // through unsigned char.
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Key 0 gets "1.25" and key 10 "11.25". Quarters are exact in binary, so the values can be
    // compared without a tolerance, and no two keys share one.
    text += key + "=" + std::to_string(i + 1) + ".25\r\n";
  }
  return text;
}
// Key i holds i + 1.25.
float AllKeysValue(int i) {
  return static_cast<float>(i) + 1.25f;
}

// The index in changed is the key's place in kSettingKeys, the same order as kDefaults: 0 is
// Volume, 1 is Walk, 10 is PedRange.
struct SettingsCase {
  const char* name;
  bool hasFile;
  std::string text;
  std::vector<std::pair<int, float>> changed;  // field index -> value; the rest keep defaults
  bool allKeys = false;                        // every field as kAllKeys instead
};

const std::vector<SettingsCase>& Cases() {
  // What the cases fix: a missing or blank value keeps the default, while a word gives 0. Reading
  // stops at the first character that does not fit, so "1d2" and "1e" give 1 and "-.5e1x" gives
  // -5. 1e39 is more than a float can hold and becomes infinity. The section "Tessalin" is one
  // letter short, so none of its keys may count.
  static const std::vector<SettingsCase> cases = {
      {"no file", false, "", {}},
      {"only Volume", true, "[Tessaline]\nVolume=0.3\n", {{0, 0.3f}}},
      {"empty value keeps the default", true, "[Tessaline]\nWalk=\n", {}},
      {"blank value keeps the default", true, "[Tessaline]\nWalk=   \n", {}},
      {"a word gives 0", true, "[Tessaline]\nWalk=abc\n", {{1, 0.0f}}},
      {"trailing text ignored", true, "[Tessaline]\nWalk=0.5xyz\n", {{1, 0.5f}}},
      {"exponent", true, "[Tessaline]\nWalk=1e-1\n", {{1, 0.1f}}},
      {"negative kept", true, "[Tessaline]\nWalk=-2\n", {{1, -2.0f}}},
      {"zero kept", true, "[Tessaline]\nPedRange=0\n", {{10, 0.0f}}},
      {"huge value not clamped",
       true,
       "[Tessaline]\nPedRange=1e39\n",
       {{10, std::numeric_limits<float>::infinity()}}},
      {"leading blanks and sign", true, "[Tessaline]\nRun=  +.5\n", {{2, 0.5f}}},
      // Neither build's C library may read more than the plain decimal number.
      {"only a plain decimal number counts",
       true,
       "[Tessaline]\nWalk=0x10\nRun=inf\nSprint=nan\nJump=1d2\nLand=1e\nPeds=-.5e1x\n"
       "PitchVariation=.\nVolumeVariation=-\n",
       {{1, 0.0f}, {2, 0.0f}, {3, 0.0f}, {4, 1.0f}, {5, 1.0f}, {6, -5.0f}, {7, 0.0f}, {8, 0.0f}}},
      {"quoted value", true, "[Tessaline]\nWalk=\"0.5\"\n", {{1, 0.5f}}},
      {"inline comment", true, "[Tessaline]\nWalk=0.5 ; quieter\n", {{1, 0.5f}}},
      {"first of a duplicated key", true, "[Tessaline]\nWalk=0.5\nWalk=0.9\n", {{1, 0.5f}}},
      // 31 characters are "1" and thirty zeros; the whole 40 would read as 1.
      {"cut to 31 characters before conversion",
       true,
       "[Tessaline]\nWalk=1000000000000000000000000000000e-30xxxxx\n",
       {{1, 1e30f}}},
      {"other sections ignored",
       true,
       "[Other]\nVolume=0.9\n" + AllKeys("Tessalin", false, false),
       {}},
      {"all keys", true, AllKeys("Tessaline", false, false), {}, true},
      {"all keys in reverse order", true, AllKeys("Tessaline", true, false), {}, true},
      {"all keys in lower case", true, AllKeys("TESSALINE", false, true), {}, true},
  };
  return cases;
}

TEST(ReadSettingsFile, EveryFieldFromTheFile) {
  TempDir dir;
  const auto& cases = Cases();
  for (size_t n = 0; n < cases.size(); ++n) {
    const SettingsCase& c = cases[n];
    SCOPED_TRACE(c.name);
    // Each case has a folder of its own, so a case without a file cannot pick up the ini file of
    // the one before.
    std::string folder = "module" + std::to_string(n);
    dir.MakeFolder(folder);
    if (c.hasFile) dir.Write(folder + "/Tessaline.ini", c.text);

    // Starts from the defaults or the all-keys values, then puts the case's changes on top, so a
    // key that wrongly disturbs another field fails as well.
    float expected[kSettingCount];
    for (int i = 0; i < kSettingCount; ++i)
      expected[i] = c.allKeys ? AllKeysValue(i) : kDefaults[i];
    for (const auto& [index, value] : c.changed) expected[index] = value;

    // A new engine for each case starts from the defaults again; a shared one would carry values
    // over to the next case.
    HandlerState engine(7);
    ReadSettingsFile(engine, dir.Path(folder + "/Tessaline.ini"));
    for (int i = 0; i < kSettingCount; ++i) {
      EXPECT_EQ(SettingAt(engine.settings, i), expected[i]) << kSettingKeys[i];
    }
  }
}

// [Grounds] through the module's reader: each case gives the factor and the source every
// ground ends with; a ground a case does not name keeps its built-in factor.
TEST(ReadSettingsFile, EachGroundsFactorFromTheGroundsSection) {
  using V = GroundValue;
  // The source is checked along with the factor because the factor alone can be ambiguous:
  // "metal=loud" and "sand=0" both end at 0, the first as kNotANumber and the second as kFromFile.
  struct Change {
    uint8_t ground;
    float factor;
    V source;
  };
  struct Case {
    const char* name;
    bool hasFile;
    std::string text;
    std::vector<Change> changed;
    bool everyGround = false;  // every ground at 0.25 + index / 8, from the file
  };
  std::string every = "[Grounds]\r\n";
  for (int c = 0; c < kCategoryCount; ++c) {
    // Index 3 is written as "0.625000". Eighths are exact in binary and fit in the six decimals
    // to_string writes, so the value read back can be compared exactly.
    every +=
        std::string(SoundCategoryTable[c].name) + "=" + std::to_string(0.25 + c / 8.0) + "\r\n";
  }
  // Factors are held between 0 and 4: 9 and even 1e39, infinite as a float, become 4, and -1
  // becomes 0, all still counted as from the file. When a section or a key appears twice the first
  // one wins, so metal in the second [Grounds] stays at its built-in factor.
  const Case cases[] = {
      {"no file", false, "", {}},
      {"no section", true, "[Tessaline]\nVolume=0.3\n", {}},
      {"empty section", true, "[Grounds]\n", {}},
      {"empty and blank values keep the built-in factor",
       true,
       "[Grounds]\ngrass=\nmetal=  \n",
       {}},
      {"every ground set", true, every, {}, true},
      {"one ground, any case",
       true,
       "[GROUNDS]\nMetal=1.5\n",
       {{kGroundMetal, 1.5f, V::kFromFile}}},
      {"junk counts as 0", true, "[Grounds]\nmetal=loud\n", {{kGroundMetal, 0.0f, V::kNotANumber}}},
      {"zero silences", true, "[Grounds]\nsand=0\n", {{kGroundSand, 0.0f, V::kFromFile}}},
      {"negative is 0",
       true,
       "[Grounds]\ngrass=-1\nwood=-0\n",
       {{kGroundGrass, 0.0f, V::kFromFile}, {kGroundWood, 0.0f, V::kFromFile}}},
      {"above the limit is 4",
       true,
       "[Grounds]\nwood=9\ntile=1e39\n",
       {{kGroundWood, 4.0f, V::kFromFile}, {kGroundTile, 4.0f, V::kFromFile}}},
      {"the limits themselves",
       true,
       "[Grounds]\ndirt=4\nmud=0.0\n",
       {{kGroundDirt, 4.0f, V::kFromFile}, {kGroundMud, 0.0f, V::kFromFile}}},
      {"trailing text ignored",
       true,
       "[Grounds]\nglass=0.5 ; softer\n",
       {{kGroundGlass, 0.5f, V::kFromFile}}},
      {"first of a duplicated key",
       true,
       "[Grounds]\ngrass=0.3\ngrass=0.9\n",
       {{kGroundGrass, 0.3f, V::kFromFile}}},
      {"only the first of two sections",
       true,
       "[Grounds]\ngrass=0.3\n[Tessaline]\nVolume=0.2\n[Grounds]\nmetal=2\ngrass=0.9\n",
       {{kGroundGrass, 0.3f, V::kFromFile}}},
      {"a ground's name in [Tessaline] is not read", true, "[Tessaline]\ngrass=0.3\n", {}},
      {"names that are no ground are not read", true, "[Grounds]\nstone=2\nmetal_=2\n", {}},
  };
  TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = "grounds" + std::to_string(n++);
    dir.MakeFolder(folder);
    if (c.hasFile) dir.Write(folder + "/Tessaline.ini", c.text);

    std::array<float, kCategoryCount> factor = BuiltInGroundFactors();
    // Grounds the case does not name stay at the zero value of GroundValue, so an empty "grass="
    // must leave the source untouched as well as the factor.
    GroundsFromFile source{};
    if (c.everyGround) {
      for (int g = 0; g < kCategoryCount; ++g) {
        factor[g] = static_cast<float>(0.25 + g / 8.0);
        source[g] = V::kFromFile;
      }
    }
    for (const Change& change : c.changed) {
      // Factor and source are set together: a named ground is expected to change in both, the rest
      // in neither.
      factor[change.ground] = change.factor;
      source[change.ground] = change.source;
    }

    Platform& platform = SystemPlatform();
    EngineSettings settings;
    SettingsFromFile fromFile{};
    GroundsFromFile grounds{};
    // Reads into plain records with no engine behind them. The two optional results start zeroed,
    // so whatever differs from zero afterwards was set by the reader.
    ReadSettingsInto(platform, dir.Path(folder + "/Tessaline.ini"), settings, &fromFile, &grounds);
    for (int g = 0; g < kCategoryCount; ++g) {
      SCOPED_TRACE(SoundCategoryTable[g].name);
      EXPECT_EQ(settings.Grounds[g], factor[g]);
      // Needs its own check because -0 and 0 compare equal: "wood=-0" would pass the line above
      // with its sign still on.
      EXPECT_FALSE(std::signbit(settings.Grounds[g]));
      EXPECT_EQ(grounds[g], source[g]);
    }
    // The tuning numbers are read as ever: only Volume appears in these files.
    for (int i = 1; i < kSettingCount; ++i) EXPECT_EQ(SettingAt(settings, i), kDefaults[i]);
  }
}

}  // namespace
}  // namespace tessaline::test
