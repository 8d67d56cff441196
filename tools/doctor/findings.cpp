/*
 * Adds up what the checks find and turns it into the counts and fixes of the verdict. A problem
 * lands in the entry its kind indexes, as a running count and the example of the largest weight;
 * the texts are then made by walking the entries in enum order. Merging must follow the order in
 * which the checks run, since ties between examples and the place of a first fix depend on what
 * was added before.
 */
#include "findings.hpp"

namespace tessaline {

// Indexed by the value of Problem, so the rows must stay in the enum's order. Each fix is a format
// string that must take a size_t and then a string, as Fixes passes them.
const ProblemKind kProblemKinds[static_cast<size_t>(Problem::kCount)] = {
    {"unfinished import",
     "run import --recover to put back the %zu folder%s an import left unfinished"},
    {"silent bank", "replace the takes of the %zu bank%s that hold only silence"},
    {"refused", "replace the %zu file%s the audio library refuses (each is named above with why)"},
    {"never read",
     "rename or move what the module never reads (%zu name%s, each named above "
     "with what to do)"},
    {"only silence", "replace the %zu take%s that hold only silence"},
    {"rate", "export the %zu file%s at 44100 Hz, or bring them in with import (it resamples)"},
    {"bank level", "bring the %zu bank%s to the pack's level"},
    {"take level", "level the %zu take%s out of line with their banks"},
    {"leading silence", "trim the silence before the %zu take%s (import does it)"},
    {"clipping", "export the %zu clipped take%s again at a lower level"},
    {"length", "shorten the %zu take%s over 1.5 s (import cuts a recording into takes)"},
    {"few takes", "add takes to the %zu bank%s of fewer than 3"},
    {"noise", "cut the %zu take%s that are mostly noise where the step has faded"},
    {"cut start", "cut the %zu take%s that start in the middle of a sound where the step begins"},
};

void Problems::Add(Problem kind, const std::string& example, double weight) {
  Entry& e = entries_[static_cast<size_t>(kind)];
  // A tie keeps the earlier example: weights 4, 9, 9 leave the second. The first example is taken
  // whatever its weight, and a problem without one still counts.
  if (!example.empty() && (e.example.empty() || weight > e.weight)) {
    e.example = example;
    e.weight = weight;
  }
  ++e.count;
}

void Problems::Append(const Problems& other) {
  for (size_t k = 0; k < entries_.size(); ++k) {
    Entry& e = entries_[k];
    const Entry& o = other.entries_[k];
    // The first example of the largest weight, as Add keeps it.
    if (!o.example.empty() && (e.example.empty() || o.weight > e.weight)) {
      e.example = o.example;
      e.weight = o.weight;
    }
    e.count += o.count;
  }
}

size_t Problems::Total() const {
  size_t total = 0;
  for (const Entry& e : entries_) total += e.count;
  return total;
}

std::string Problems::Counts() const {
  std::string text;
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (entries_[k].count == 0) continue;
    text += Format("%s%zu %s", text.empty() ? "" : ", ", entries_[k].count, kProblemKinds[k].name);
  }
  return text;
}

std::vector<std::string> Problems::Fixes(size_t most) const {
  std::vector<std::string> fixes;
  for (size_t k = 0; k < entries_.size() && fixes.size() < most; ++k) {
    const Entry& e = entries_[k];
    if (e.count == 0) continue;
    std::string fix = Format(kProblemKinds[k].fix, e.count, e.count == 1 ? "" : "s");
    // The test is needed because a fix may hold the count elsewhere: "(1 name, each named above"
    // keeps its number.
    if (e.count == 1 && fix.find("the 1 ") != std::string::npos) {  // "the take", not "the 1 take"
      fix.replace(fix.find("the 1 "), 6, "the ");
    }
    if (!e.example.empty()) fix += (e.count == 1 ? ": " : ", such as ") + e.example;
    fixes.push_back(fix);
  }
  return fixes;
}

namespace {

template <typename T>
void AppendAll(std::vector<T>& into, std::vector<T>&& from) {
  for (T& item : from) into.push_back(std::move(item));
}

}  // namespace

void Append(Findings& into, Findings&& found) {
  into.liveReload = into.liveReload || found.liveReload;
  AppendAll(into.silentBecause, std::move(found.silentBecause));
  AppendAll(into.silentPatterns, std::move(found.silentPatterns));
  AppendAll(into.toFixSilence, std::move(found.toFixSilence));
  into.mutedBySettings = into.mutedBySettings || found.mutedBySettings;
  AppendAll(into.notes, std::move(found.notes));
  into.problems.Append(found.problems);
  into.neverRead.Append(found.neverRead);
  AppendAll(into.fallbacks, std::move(found.fallbacks));
  // The lists are merged by now, so the choice below also sees what this same check found.
  if (found.firstFix.empty()) return;
  if (!into.silentBecause.empty()) {
    // Put at the front, so that of several first fixes the one merged last leads.
    into.silentBecause.insert(into.silentBecause.begin(), found.firstFix);
  } else if (!into.silentPatterns.empty()) {
    into.toFixSilence.insert(into.toFixSilence.begin(), found.firstFix);
  } else {
    into.notes.push_back(found.firstFixNote);
  }
}

}  // namespace tessaline
