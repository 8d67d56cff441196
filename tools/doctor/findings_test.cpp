// Findings of several checks added up: the verdict must read as if one check had found it all.
#include "findings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaline::test {
namespace {

TEST(Findings, LaterChecksAddAsIfOneCheckHadFoundItAll) {
  // Never-read names: the first kListLimit found are shown, whichever check found them.
  Findings all, banks, strays;
  for (int i = 0; i < 15; ++i) banks.neverRead.Add("b" + std::to_string(10 + i));
  for (int i = 0; i < 10; ++i) strays.neverRead.Add("a" + std::to_string(10 + i));
  banks.problems.Add(Problem::kBankLevel, "grass walk_l: lower", 4.0);
  banks.problems.Add(Problem::kBankLevel, "dirt run_l: raise", 9.0);
  strays.problems.Add(Problem::kBankLevel, "metal jump: raise", 9.0);  // not heavier: not kept
  strays.problems.Add(Problem::kFewTakes, "wood land", 0.0);
  Append(all, std::move(banks));
  Append(all, std::move(strays));
  EXPECT_EQ(all.neverRead.size(), 25u);
  EXPECT_EQ(all.neverRead.Joined(", "),
            "a10, a11, a12, a13, a14, b10, b11, b12, b13, b14, b15, b16, b17, b18, b19, b20, b21, "
            "b22, b23, b24, ... and 5 more");
  EXPECT_EQ(all.problems.Counts(), "3 bank level, 1 few takes");
  std::vector<std::string> fixes = all.problems.Fixes(3);
  ASSERT_EQ(fixes.size(), 2u);
  EXPECT_EQ(fixes[0], "bring the 3 banks to the pack's level, such as dirt run_l: raise");
  EXPECT_EQ(fixes[1], "add takes to the bank of fewer than 3: wood land");

  // A fix that comes first leads whatever the findings before it make of the verdict.
  struct Case {
    const char* silentBecause;  // "" for none
    const char* silentPattern;
    std::vector<std::string> silentBecauseAfter, toFixAfter, notesAfter;
  };
  const Case cases[] = {
      {"add bass.dll", "jump: silent", {"shorten", "add bass.dll"}, {"add jumps"}, {}},
      {"", "jump: silent", {}, {"shorten", "add jumps"}, {}},
      {"", "", {}, {}, {"paths too long: shorten"}},
  };
  for (const Case& c : cases) {
    Findings verdict, found, paths;
    if (*c.silentBecause) found.silentBecause.push_back(c.silentBecause);
    if (*c.silentPattern) {
      found.silentPatterns.push_back(c.silentPattern);
      found.toFixSilence.push_back("add jumps");
    }
    paths.firstFix = "shorten";
    paths.firstFixNote = "paths too long: shorten";
    Append(verdict, std::move(found));
    Append(verdict, std::move(paths));
    EXPECT_EQ(verdict.silentBecause, c.silentBecauseAfter) << c.silentBecause;
    EXPECT_EQ(verdict.toFixSilence, c.toFixAfter) << c.silentPattern;
    EXPECT_EQ(verdict.notes, c.notesAfter);
  }
}

}  // namespace
}  // namespace tessaline::test
