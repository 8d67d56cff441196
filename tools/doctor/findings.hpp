// What a check of the install finds, as a value: the lines of its part of the report, and
// what it adds to the verdict. The kinds of problem an author is told to fix live here too,
// since every finding counts as one of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "report_text.hpp"

namespace tessaline {

// Every warning counts as one of these kinds, and the verdict ranks their fixes in this order.
enum class Problem : uint8_t {
  kUnfinishedImport,
  kSilentBank,
  kRefused,
  kNeverRead,
  kSilentTake,
  kRate,
  kBankLevel,
  kTakeLevel,
  kLeadingSilence,
  kClipping,
  kLength,
  kFewTakes,
  kNoise,
  kCutStart,
  kCount,
};

struct ProblemKind {
  const char* name;  // in the count by kind
  const char* fix;   // with the count and the plural ending
};
extern const ProblemKind kProblemKinds[static_cast<size_t>(Problem::kCount)];

// The problems found, counted by kind, each kind with one example of its fix.
class Problems {
 public:
  // example: what the fix is for one of them; the one of the largest weight is kept.
  void Add(Problem kind, const std::string& example = "", double weight = 0.0);
  // As if every problem of other had been added here after this list's own.
  void Append(const Problems& other);
  size_t Total() const;
  // "3 rate, 1 bank level"
  std::string Counts() const;
  // The fixes of the first `most` kinds found, in the kinds' order.
  std::vector<std::string> Fixes(size_t most) const;

 private:
  struct Entry {
    size_t count = 0;
    std::string example;
    double weight = 0.0;
  };
  std::array<Entry, static_cast<size_t>(Problem::kCount)> entries_{};
};

struct Findings {
  std::string report;                       // the check's lines, as printed
  bool liveReload = false;                  // the module reloads sounds if it can
  std::vector<std::string> silentBecause;   // one line each: what stops the module
  std::vector<std::string> silentPatterns;  // sounds that play nothing in the game
  std::vector<std::string> toFixSilence;    // what cures them
  bool mutedBySettings = false;             // some of them by Tessaline.ini
  std::vector<std::string> notes;           // the module works, but less than it could
  Problems problems;
  BoundedList neverRead{false, true};
  std::vector<std::pair<std::string, std::string>> fallbacks;  // {"grass", "run_l run_r"}
  // A fix that comes before every other: first of what stops the module, else first of what
  // cures its silences, else the note firstFixNote; by what is found up to its check.
  std::string firstFix;
  std::string firstFixNote;
};

// The findings of a check that runs after those in `into`, added to them; the report is
// printed by the caller as each check ends, so it is not kept.
void Append(Findings& into, Findings&& found);

}  // namespace tessaline
