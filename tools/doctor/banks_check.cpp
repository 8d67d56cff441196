/*
 * Lets the module's own loader fill its banks through a platform that records the searches and
 * reads, then judges the recorded files and writes up each ground. The banks to watch must be
 * registered before LoadAllBanks runs, and all banks are judged before the first ground is
 * reported, because a ground without a playable file falls back on concrete, category 0. The
 * ground and bank reports write the lines and record problems; a later pass compares the grounds
 * to find patterns that are silent. Last comes the one bank the module needs to switch on. One
 * Findings gathers it all.
 */
#include "banks_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "audio/sound_bank.hpp"
#include "catalog/sound_categories.hpp"
#include "common/report/bank_use.hpp"
#include "common/report/import_files.hpp"
#include "common/report/printable.hpp"
#include "common/sound/loudness.hpp"
#include "doctor_paths.hpp"
#include "events/step_engine.hpp"
#include "module_view.hpp"
#include "platform/wildcard.hpp"
#include "sound_reading.hpp"
#include "sound_report.hpp"

namespace tessaline {

namespace {

// What a file that gave no bytes says, with the size where that is the reason.
std::string ReadFailureText(FileRead result, uint64_t size, uint64_t limit) {
  switch (result) {
    case FileRead::notRegular:
      return "not a regular file (a folder, FIFO, device or socket): skipped, never opened";
    case FileRead::tooLarge:
      // The limit tells two cases apart. One below the per-file maximum means that the allowance
      // for all sounds together was running out, so the file need not be too big by itself;
      // otherwise the file exceeds what any single sound may have.
      if (limit < kMaxSoundFileBytes) {
        return Format(
            "not loaded (%.1f MiB): the module stops loading sounds once %llu MiB are "
            "loaded in all",
            static_cast<double>(size) / (1 << 20),
            static_cast<unsigned long long>(kMaxLoadedSoundBytes >> 20));
      }
      return Format(
          "%.1f MiB: over the %llu MiB a sound file may have, so the module does not "
          "read it; cut it into takes (import does it)",
          static_cast<double>(size) / (1 << 20),
          static_cast<unsigned long long>(kMaxSoundFileBytes >> 20));
    case FileRead::noMemory:
      return "too large to hold in memory";
    case FileRead::missing:
      return "not found (removed while the doctor read it?)";
    default:
      return "could not be read";
  }
}

// What the report calls each slot's sounds, in BankSlot order.
const char* const kSlotSounds[kSlotCount] = {"walking steps", "walking steps",   "running steps",
                                             "running steps", "sprinting steps", "sprinting steps",
                                             "jumps",         "landings"};

// The files of a folder the audio library will refuse, by reason: a pack of a thousand
// files cut short is one line, not a thousand.
class Refusals {
 public:
  // Files join a group only when the reason text is exactly the same, so a reason with a figure in
  // it, such as a size, tends to form a group of its own. Once kListLimit groups exist, a file
  // with a new reason is merely counted, while one with a known reason still joins its group.
  void Add(const std::string& reason, const std::string& name) {
    auto group = std::find_if(groups_.begin(), groups_.end(),
                              [&](const Group& g) { return g.reason == reason; });
    if (group == groups_.end()) {
      if (groups_.size() >= kListLimit) {
        ++unlisted_;
        return;
      }
      groups_.push_back(Group{reason, BoundedList(false, true)});
      // push_back may move the groups in memory, so the iterator found before it must not be used
      // again.
      group = groups_.end() - 1;
    }
    group->names.Add(name);
  }
  // Starts from unlisted_, so that the files which Print only sums up in its last line are part of
  // the total as well.
  size_t size() const {
    size_t total = unlisted_;
    for (const Group& g : groups_) total += g.names.size();
    return total;
  }
  // One line for each reason: a.wav and b.wav refused for the same cause come out as "refused:
  // a.wav, b.wav (2 files): " and the cause.
  void Print(std::ostream& out, const std::string& indent) const {
    for (const Group& g : groups_) {
      out << indent << "refused: " << g.names.Joined(", ");
      if (g.names.size() > 1) out << Format(" (%zu files)", g.names.size());
      out << ": " << g.reason << "\n";
    }
    if (unlisted_ > 0)
      out << indent << Format("refused: %zu files more, for other reasons\n", unlisted_);
  }

 private:
  struct Group {
    std::string reason;
    BoundedList names;
  };
  std::vector<Group> groups_;
  // Files whose reason turned up after kListLimit groups were already taken; their names and
  // reasons are not kept.
  size_t unlisted_ = 0;
};

// The tallies for one pattern in one folder. takes holds exactly the accepted files, so its size
// equals accepted, and audible is never above it. Without a recorded search everything stays at
// zero, which later steps treat as a folder with no such files.
struct BankFiles {
  size_t found = 0;     // names the search returned
  size_t accepted = 0;  // files the audio library plays
  size_t audible = 0;   // of them, those that hold more than digital silence
  size_t refused = 0;
  std::vector<Take> takes;
};

// Pairs the bank the module filled with the files it read, as the real audio library
// judges each file's bytes.
BankFiles CheckBank(const SoundReadingPlatform& platform, const std::string& directory,
                    const char* pattern, Refusals& refusals) {
  // The tests run from the outside in: the read itself, an empty file, whether the loader kept it,
  // then the verdict on its format. The first test that fails gives the single reason the file is
  // refused with.
  BankFiles result;
  const SoundReadingPlatform::Search* search = platform.Find(directory + pattern);
  if (search == nullptr) return result;
  result.found = search->found;
  for (const SoundReadingPlatform::Read& read : search->reads) {
    std::string name = tools::Printable(read.name);
    if (read.result != FileRead::ok) {
      // An overlong path or a denied read is named ahead of the general result, since it tells the
      // user what to change. The length passed on is that of the full path, as directory already
      // ends in a backslash.
      refusals.Add(read.tooLong  ? TooLongText(directory.size() + read.name.size())
                   : read.denied ? std::string("cannot be read (permission denied)")
                                 : ReadFailureText(read.result, read.size, read.limit),
                   name);
      ++result.refused;
      continue;
    }
    if (read.size == 0) {
      refusals.Add("empty", name);
      ++result.refused;
      continue;
    }
    if (!read.kept) {
      refusals.Add("not kept by the loader (out of memory?)", name);
      ++result.refused;
      continue;
    }
    const Take& take = read.take;
    if (take.info.verdict != AudioVerdict::kPlayable &&
        take.info.verdict != AudioVerdict::kPlayableOpaque) {
      refusals.Add(RefusalText(take.info), name);
      ++result.refused;
      continue;
    }
    ++result.accepted;
    // Silence does not refuse a take. A bank with accepted above 0 and audible at 0 is therefore
    // one that plays but is never heard, and the later steps look for just that pair.
    if (!take.measure.silent) ++result.audible;
    result.takes.push_back(take);
  }
  // Listed by name: the search's order means nothing to an author.
  std::sort(result.takes.begin(), result.takes.end(),
            [](const Take& a, const Take& b) { return a.name < b.name; });
  return result;
}

std::string LevelText(const SoundMeasure& m) {
  return m.silent ? std::string("silent") : Format("%.1f LUFS", m.levelDb);
}

// The levels the bank's measured takes give, silent ones left out.
std::vector<double> TakeLevels(const BankFiles& bank) {
  // Unmeasured takes have no level to offer and silent ones would drag the median down, so the
  // list can be shorter than takes, or empty. Test it for empty before printing a median made from
  // it.
  std::vector<double> levels;
  for (const Take& t : bank.takes) {
    if (t.measure.looked && !t.measure.silent) levels.push_back(t.measure.levelDb);
  }
  return levels;
}

// A rate or channel count of 0 is left out rather than printed. With 44100 and 2 the format name
// is followed by ", 44100 Hz, stereo".
std::string FormatText(const AudioFileInfo& info) {
  std::string format = AudioFormatText(info);
  if (info.sampleRate != 0) format += Format(", %u Hz", info.sampleRate);
  if (info.channels != 0) {
    format += info.channels == 1   ? std::string(", mono")
              : info.channels == 2 ? std::string(", stereo")
                                   : Format(", %u channels", info.channels);
  }
  return format;
}

// The kind a take's own warning counts as.
Problem ProblemOf(FileWarningKind kind) {
  // The switch has no default, so a compiler that warns of unhandled enumerators points out a new
  // warning kind that was not added here. The return after it serves only values outside the
  // listed ones.
  switch (kind) {
    case FileWarningKind::kRate:
      return Problem::kRate;
    case FileWarningKind::kSilent:
      return Problem::kSilentTake;
    case FileWarningKind::kLeadingSilence:
      return Problem::kLeadingSilence;
    case FileWarningKind::kClipping:
      return Problem::kClipping;
    case FileWarningKind::kLength:
      return Problem::kLength;
    case FileWarningKind::kNoise:
      return Problem::kNoise;
    case FileWarningKind::kCutStart:
      return Problem::kCutStart;
  }
  return Problem::kLength;
}

// One bank's lines: its takes, level and warnings. Nothing when it has nothing to say and
// not every file is asked for. slot: "walk_l"; label: "grass walk_l", as fixes name it;
// sounds: "walking steps on grass".
std::string ReportBank(const BankFiles& bank, const char* folder, const char* slot,
                       const std::string& sounds, bool everyFile, Problems& problems) {
  std::string label = std::string(folder) + " " + slot;
  std::ostringstream out;
  // Counts the bank's own warnings and those of its takes alike: zero at the end is what allows
  // the whole text to be dropped.
  size_t warnings = 0;
  std::vector<double> levels = TakeLevels(bank);
  // The median keeps one stray take from shifting the level that the other takes are compared
  // with.
  double bankLevel = Median(levels);
  // Prints, records and counts a warning in one step, so the report and the tally of problems stay
  // in agreement. weight says how far off a level is; the warning about few takes leaves it at 0.
  auto warn = [&](const std::string& text, Problem kind, const std::string& example = "",
                  double weight = 0.0) {
    out << "      warning: " << text << "\n";
    problems.Add(kind, example, weight);
    ++warnings;
  };
  if (!bank.takes.empty() && bank.audible == 0) {
    // Said once for the ground, not once per take: the caller names the banks of silence.
  } else if (!bank.takes.empty()) {
    // The endings are chosen to fit the count: 1 reads "only 1 take: the same sound plays over and
    // over", and 2, if still below kFewTakes, "only 2 takes: the same sounds alternate over and
    // over".
    if (bank.takes.size() < kFewTakes) {
      warn(Format("only %zu take%s: the same sound%s over and over; %zu or more vary",
                  bank.takes.size(), bank.takes.size() == 1 ? "" : "s",
                  bank.takes.size() == 1 ? " plays" : "s alternate", kFewTakes),
           Problem::kFewTakes, label);
    }
    // Without a measured, audible take there is no level to judge. The sign of the difference
    // picks the wording and its size gives the figure and the weight: a bank 9 dB below the pack's
    // level, if that exceeds kBankSpreadDb, is "9.0 dB quieter" and weighs 9.
    if (!levels.empty() && std::fabs(bankLevel - tools::kPackLoudnessLufs) > kBankSpreadDb) {
      bool louder = bankLevel > tools::kPackLoudnessLufs;
      std::string remedy = LevelRemedy(bankLevel);
      warn(Format("%.1f dB %s than the pack's level (%.0f LUFS): %s will %s the other sounds; ",
                  std::fabs(bankLevel - tools::kPackLoudnessLufs), louder ? "louder" : "quieter",
                  tools::kPackLoudnessLufs, sounds.c_str(),
                  louder ? "pop through" : "vanish next to") +
               remedy,
           Problem::kBankLevel, label + ": " + remedy,
           std::fabs(bankLevel - tools::kPackLoudnessLufs));
    }
  }
  // Takes with nothing to warn of are summed up in one line, unless every file is asked
  // for: a pack of a thousand good files should not bury the few that need work.
  size_t plainCount = 0;
  // The distinct formats in the order they are met, at most kListLimit of them. Takes of a format
  // beyond that still count in plainCount and in the ranges.
  std::vector<std::string> plainFormats;
  double shortest = 0, longest = 0, softest = 0, loudest = 0;
  BoundedList listed(everyFile, true);
  for (const Take& take : bank.takes) {
    // Leaving at once keeps warnings at 0 for a bank of silence, so unless every file is asked for
    // the bank returns no text and the caller's single line about silence speaks for it.
    if (bank.audible == 0) break;
    std::string format = FormatText(take.info);
    // own and kinds run in step: the loop further down takes the text and the kind of a warning by
    // the same index, so whatever is added to one must be added to the other.
    std::vector<std::string> own;
    std::vector<Problem> kinds;
    for (FileWarning& w : FileWarnings(take.info, take.measure)) {
      own.push_back(std::move(w.text));
      kinds.push_back(ProblemOf(w.kind));
    }
    // Needs two measured levels, because a lone take is its own median. Levels of -20, -21 and -12
    // have the median -20, so the third take is 8.0 dB louder, which is then held against
    // kTakeSpreadDb.
    if (take.measure.looked && !take.measure.silent && levels.size() > 1 &&
        std::fabs(take.measure.levelDb - bankLevel) > kTakeSpreadDb) {
      bool louder = take.measure.levelDb > bankLevel;
      own.push_back(Format("%.1f dB %s than the median of its bank: this take will %s; ",
                           std::fabs(take.measure.levelDb - bankLevel),
                           louder ? "louder" : "quieter", louder ? "stand out" : "drop out") +
                    LevelRemedy(take.measure.levelDb));
      kinds.push_back(Problem::kTakeLevel);
    }
    // A take that could not be looked into is not plain even without a warning, as it has no
    // length or level to add to the ranges; it gets a line of its own.
    bool plain = take.measure.looked && !take.measure.silent && own.empty();
    if (plain && !everyFile) {
      double seconds = take.measure.seconds, level = take.measure.levelDb;
      // The first plain take sets both ends of both ranges. Left at their initial 0, shortest
      // would stay 0 for any length, and loudest would stay 0 for takes with levels below zero.
      if (plainCount++ == 0) {
        shortest = longest = seconds;
        softest = loudest = level;
      }
      shortest = std::min(shortest, seconds);
      longest = std::max(longest, seconds);
      softest = std::min(softest, level);
      loudest = std::max(loudest, level);
      if (std::find(plainFormats.begin(), plainFormats.end(), format) == plainFormats.end() &&
          plainFormats.size() < kListLimit) {
        plainFormats.push_back(format);
      }
      continue;
    }
    std::string line = tools::Printable(take.name) + ": " + format;
    if (take.measure.looked) {
      line += Format(", %.2f s, ", take.measure.seconds) + LevelText(take.measure);
    } else {
      line += ": plays, but the doctor cannot look inside (level, length and start unchecked)";
    }
    for (size_t w = 0; w < own.size(); ++w) {
      line += "\n        warning: " + own[w];
      std::string where = Shown(std::string(folder) + "\\") + tools::Printable(take.name);
      // A level problem carries its remedy along with the file, since the amount to change differs
      // from take to take; the other kinds record only where the file is.
      problems.Add(kinds[w], kinds[w] == Problem::kTakeLevel
                                 ? where + ": " + LevelRemedy(take.measure.levelDb)
                                 : where);
      ++warnings;
    }
    // A take and its warnings form one entry, so they stay together in the list. The problems were
    // recorded before this point and do not depend on what the list shows.
    listed.Add(line);
  }
  if (plainCount > 0) {
    std::string formats;
    for (const std::string& f : plainFormats) formats += (formats.empty() ? "" : "; ") + f;
    // A range that prints as one figure is shown as that figure.
    auto range = [](const char* format, double low, double high) {
      std::string a = Format(format, low), b = Format(format, high);
      return a == b ? a : a + " to " + b;
    };
    // "All" is used only when the plain takes are the whole bank: 7 of 7 gives "all 7 takes",
    // while 5 of 7 gives "the other 5 takes", the remaining two having been listed by themselves.
    std::string who =
        plainCount == bank.takes.size()
            ? (plainCount == 1 ? std::string("its one take") : Format("all %zu takes", plainCount))
            : (plainCount == 1 ? std::string("the other take")
                               : Format("the other %zu takes", plainCount));
    out << "      " << who << ", nothing to warn of: " << formats << ", "
        << range("%.2f", shortest, longest) << " s, " << range("%.1f", softest, loudest)
        << " LUFS\n";
  }
  listed.Print(out, "      ");
  // With every file asked for, a bank without warnings is still printed, provided the search found
  // names. The empty string matters to the callers: they write "nothing to warn of" only when no
  // detail was added.
  if (warnings == 0 && (!everyFile || bank.found == 0)) return "";
  std::string head = std::string("    ") + slot + ": " + Plural(bank.takes.size(), "take", "takes");
  if (!levels.empty()) head += Format(", level %.1f LUFS", bankLevel);
  return head + "\n" + out.str();
}

// The files in a folder that no pattern of it takes, each with what to do. shown: the folder
// as the verdict names it ("sounds\\grass\\").
void ListNeverRead(Platform& platform, const std::string& directory, const std::string& shown,
                   bool damageFolder, const size_t (&takeCount)[kSlotCount], bool everyFile,
                   BoundedList& here, Findings& verdict) {
  // In the damage folder only the landing pattern is read, so a walk_l file there must not pass as
  // taken. Starting at kLandSlot does this because it is the last slot; a slot added after it
  // would be let through here too.
  int first = damageFolder ? kLandSlot : 0;
  platform.FindFiles(directory + "*", [&](const char* file) {
    // A search for * also returns the folder itself and its parent.
    if (std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0) return;
    // Matching a pattern is enough to leave a name out, whether or not the file was accepted:
    // refused files have their own lines. The return leaves only the callback for this name, and
    // the search goes on.
    for (int slot = first; slot < kSlotCount; ++slot) {
      if (WildcardMatch(kBankSlots[slot].pattern, file)) return;
    }
    std::string name = tools::Printable(file);
    if (SameNameIgnoringCase(file, tools::kJournalFileName)) {
      // Its import was killed, or is still running: its takes may be half moved.
      here.Add(name +
               ": an import into this folder has not finished: it was stopped, or it is still "
               "running; if none runs, import --recover puts the folder back as it was");
      verdict.problems.Add(Problem::kUnfinishedImport, Shown(shown));
      return;
    }
    if (IsFolder(directory + file)) {
      // The module reads the files of a ground's folder, never a folder within it.
      bool ground = SameNameIgnoringCase(file, "damage");
      for (const SoundCategory& category : SoundCategoryTable)
        ground = ground || SameNameIgnoringCase(file, category.name);
      here.Add(name + Shown("\\") + ": a folder, never read: the module reads only the files of " +
               Shown(shown) +
               (ground ? "; a ground's folder inside a ground: move its takes up into "
                       : "; move its takes up into ") +
               Shown(ground ? "sounds\\" + std::string(file) + "\\" : shown));
      verdict.neverRead.Add(Shown(shown) + name + Shown("\\"));
      verdict.problems.Add(Problem::kNeverRead);
      return;
    }
    // An empty remedy marks a file that needs no action: it is mentioned only when every file is
    // asked for, and is not recorded as a problem.
    std::string remedy = NeverReadRemedy(file, damageFolder, takeCount);
    if (remedy.empty()) {
      // Notes and pictures beside the sounds are no slip.
      if (everyFile) here.Add(name + ": not a sound file, never read");
      return;
    }
    here.Add(name + ": never read: " + tools::Printable(remedy));
    verdict.neverRead.Add(Shown(shown) + name);
    verdict.problems.Add(Problem::kNeverRead);
  });
}

// One ground's line, and below it what there is to fix: its banks' warnings, the files the
// audio library refuses, the banks of silence and the names the module never reads.
void ReportGround(int c, const BankFiles (&banks)[kCategoryCount][kSlotCount],
                  const Refusals& refusals, ModuleView& platform, const std::string& soundsDir,
                  const Install& install, std::ostream& out, Findings& verdict) {
  const char* ground = SoundCategoryTable[c].name;
  std::string directory = soundsDir + ground + "\\";
  std::ostringstream detail;
  size_t ownBanks = 0, ownTakes = 0, unplayedTakes = 0, playableSlots = 0, fallbackCount = 0;
  size_t unlooked = 0;      // takes that play, but whose samples the doctor cannot read
  std::string silentBanks;  // banks of only silence: one line for all of them
  size_t silentTakes = 0;
  std::vector<double> bankLevels;
  std::string fallback, unplayed, silent;
  const char* whyUnplayed = nullptr;
  size_t takeCount[kSlotCount] = {};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const BankFiles& bank = banks[c][slot];
    // Set before the test for banks that never play, so that ListNeverRead is given the number of
    // names found for each slot, those banks included.
    takeCount[slot] = bank.found;
    if (const char* why = tools::WhyBankNeverPlays(c, slot)) {
      // Never played: one line for all of them, and no warnings on their files.
      if (bank.found != 0) {
        unplayed += std::string(unplayed.empty() ? "" : " ") + kBankSlots[slot].name;
        unplayedTakes += bank.found;
        whyUnplayed = why;
      }
      continue;
    }
    ++playableSlots;
    // An accepted take in concrete makes this slot a fallback; none there makes it silent. For
    // concrete itself the test c != 0 rules out a fallback on its own empty bank, so its slot
    // lands in the silent list.
    if (bank.accepted == 0) {
      // An empty bank plays concrete's; where concrete has none the verdict names it.
      if (c != 0 && banks[0][slot].accepted != 0) {
        fallback += std::string(fallback.empty() ? "" : " ") + kBankSlots[slot].name;
        ++fallbackCount;
      } else if (banks[0][slot].accepted == 0) {
        silent += std::string(silent.empty() ? "" : " ") + kBankSlots[slot].name;
      }
    } else {
      ++ownBanks;
      ownTakes += bank.takes.size();
      // Such a bank still counts among the ground's own banks: it holds accepted takes, so
      // concrete's do not step in for it.
      if (bank.audible == 0) {
        silentBanks += std::string(silentBanks.empty() ? "" : " ") + kBankSlots[slot].name;
        silentTakes += bank.takes.size();
        verdict.problems.Add(Problem::kSilentBank,
                             std::string(ground) + " " + kBankSlots[slot].name);
      }
      for (const Take& take : bank.takes) unlooked += take.measure.looked ? 0 : 1;
      std::vector<double> levels = TakeLevels(bank);
      // One median per bank, and the ground's level is the median of those, so a bank with many
      // takes weighs no more than a bank with few.
      if (!levels.empty()) bankLevels.push_back(Median(levels));
    }
    // Also called for a bank without accepted takes; it then gives text only when every file is
    // asked for and names were found.
    detail << ReportBank(bank, ground, kBankSlots[slot].name,
                         std::string(kSlotSounds[slot]) + " on " + ground, install.everyFile,
                         verdict.problems);
  }
  refusals.Print(detail, "    ");
  // The lines above are grouped by reason, but the tally is kept per file, so three files refused
  // for one reason add three problems.
  for (size_t i = 0; i < refusals.size(); ++i) verdict.problems.Add(Problem::kRefused);
  if (!silentBanks.empty()) {
    detail << "    warning: " << silentBanks << ": "
           << Plural(silentTakes, "take holds", "takes hold")
           << " only silence, so the game plays nothing there\n";
  }
  BoundedList neverRead(install.everyFile, true);
  ListNeverRead(platform, directory, std::string("sounds\\") + ground + "\\", false, takeCount,
                install.everyFile, neverRead, verdict);
  neverRead.Print(detail, "    ");

  std::string line = std::string("  ") + ground + ": ";
  if (ownBanks == 0) {
    line += "no sounds of its own";
  } else {
    line += Plural(ownBanks, "bank", "banks") + ", " + Plural(ownTakes, "take", "takes");
    if (!bankLevels.empty()) line += Format(", level %.1f LUFS", Median(bankLevels));
  }
  // The ground's line comes out before its details but is finished after them, since its ending
  // depends on whether there are any. Whatever is to count as a detail must be in the stream by
  // now.
  std::string details = detail.str();
  if (details.empty() && ownBanks != 0) line += ", nothing to warn of";
  if (unlooked != 0) {
    line += Format(" (%zu %s the doctor cannot look inside: level, length and start unchecked)",
                   unlooked, unlooked == 1 ? "take" : "takes");
  }
  if (!fallback.empty()) {
    // The short form needs every slot that can play to be borrowed. If a ground has no takes but
    // concrete lacks one of those slots as well, the borrowed slots are named one by one and the
    // silent one is listed separately.
    bool all = ownBanks == 0 && fallbackCount == playableSlots;
    line += all ? ": plays concrete's" : "; plays concrete's " + fallback;
    verdict.fallbacks.push_back({ground, all ? "all slots" : fallback});
  }
  if (!silent.empty()) line += "; silence for " + silent + " (see the verdict)";
  if (whyUnplayed != nullptr) {
    line += "; the game never plays its " + unplayed + Format(" (%zu files): ", unplayedTakes) +
            whyUnplayed;
  }
  size_t found = 0;
  // Adds up all slots, those that never play included: the folder is called unreadable only if no
  // matching name at all came out of it.
  for (int slot = 0; slot < kSlotCount; ++slot) found += banks[c][slot].found;
  if (!platform.IsFolderHere(soundsDir + ground)) {
    line += " (no folder)";
  } else if (found == 0 && platform.FolderDenied(soundsDir + ground)) {
    line += " (its folder cannot be read: permission denied)";
  }
  out << line << "\n" << details;
}

// A pattern with nothing audible to play on a ground is silence there: the bank is empty
// and so is concrete's, or every take of the one it plays holds only silence.
void JudgeSilence(const BankFiles (&banks)[kCategoryCount][kSlotCount],
                  const std::string& soundsDir, Findings& verdict) {
  std::string toAdd;
  std::vector<std::pair<std::string, std::string>> silentBanks;  // {ground, its slots}
  for (int slot = 0; slot < kSlotCount; ++slot) {
    std::vector<std::string> silentOn, playsOn;
    for (int c = 0; c < kCategoryCount; ++c) {
      if (tools::WhyBankNeverPlays(c, slot) != nullptr) continue;
      // The bank the ground really plays: its own as soon as one file is accepted, even if that
      // file holds only silence, and concrete's otherwise. A silent bank on grass thus makes grass
      // silent although concrete's is audible.
      const BankFiles& plays = banks[c][slot].accepted != 0 ? banks[c][slot] : banks[0][slot];
      (plays.audible == 0 ? silentOn : playsOn).push_back(SoundCategoryTable[c].name);
      // Only a ground's own banks of silence are noted for replacement. A ground that borrows a
      // silent bank from concrete has no takes to replace; the entry for concrete covers it.
      if (banks[c][slot].accepted != 0 && banks[c][slot].audible == 0) {
        std::string ground = SoundCategoryTable[c].name;
        auto entry = std::find_if(silentBanks.begin(), silentBanks.end(),
                                  [&](const auto& e) { return e.first == ground; });
        // The outer loop runs over slots, so a ground can come up again for another slot. It keeps
        // a single entry, for example grass with "walk_l run_l".
        if (entry == silentBanks.end()) {
          silentBanks.push_back({ground, kBankSlots[slot].name});
        } else {
          entry->second += std::string(" ") + kBankSlots[slot].name;
        }
      }
    }
    if (silentOn.empty()) continue;
    std::string line = std::string(kBankSlots[slot].name) + " (" + kSlotSounds[slot] + "): silent ";
    auto join = [](const std::vector<std::string>& names) {
      std::string text;
      for (const std::string& n : names) text += " " + n;
      return text;
    };
    // Names whichever side is shorter: silent on 6 grounds and audible on 2 gives "on every ground
    // but" and those 2. On a tie the silent grounds are named.
    if (playsOn.empty()) {
      line += "on every ground";
    } else if (silentOn.size() > playsOn.size()) {
      line += "on every ground but" + join(playsOn);
    } else {
      line += "on" + join(silentOn);
    }
    verdict.silentPatterns.push_back(line);
    // Where concrete has no accepted take either, adding files to concrete alone gives a sound to
    // each ground that has none of its own for this slot.
    if (banks[0][slot].accepted == 0) {
      toAdd += std::string(toAdd.empty() ? "" : ", ") + kBankSlots[slot].pattern;
    }
  }
  if (!toAdd.empty()) {
    verdict.toFixSilence.push_back("add " + toAdd + " to " + Shown(soundsDir + "concrete\\"));
  }
  if (!silentBanks.empty()) {
    verdict.toFixSilence.push_back("replace the takes of only silence in " +
                                   MergedByValue(silentBanks));
  }
}

}  // namespace

// Fills the engine of the inspection for real. Its banks stay loaded afterwards, apart from the
// file bytes, which are released once the files have been judged.
Findings CheckBanks(const Inspection& inspection) {
  Findings verdict;
  std::ostringstream out;
  StepEngine& engine = inspection.engine;
  SoundReadingPlatform& reading = inspection.reading;
  ModuleView& platform = inspection.view;
  const Install& install = inspection.install;
  std::string soundsDir = install.moduleDir + "\\sounds\\";
  out << "\nSound banks: " << Shown(soundsDir);
  bool soundsDenied = false;
  // A missing or unreadable folder does not end the check: each ground still gets its line. Only
  // the denial is remembered, as it changes the remedy given at the end.
  if (!platform.IsFolderHere(install.moduleDir + "\\sounds")) {
    out << " (no such folder)";
  } else if (platform.FolderDenied(install.moduleDir + "\\sounds")) {
    out << " (cannot be read: permission denied)";
    soundsDenied = true;
  }
  out << Format(
      " (level: the loudest 400 ms as maximum momentary loudness; the pack's level "
      "%.0f LUFS)\n",
      tools::kPackLoudnessLufs);
  // The module's own loader finds and reads the files.
  for (int c = 0; c < kCategoryCount; ++c) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      // Ties a search pattern to the bank the loader fills from it. CheckBank builds the same
      // string again from folder and pattern to look the search up, so a change to one must be
      // made in the other.
      reading.WatchBank(soundsDir + SoundCategoryTable[c].name + "\\" + kBankSlots[slot].pattern,
                        BankAt(engine.categoryBanks[c], slot));
    }
  }
  reading.WatchBank(soundsDir + "damage\\" + kBankSlots[kLandSlot].pattern, engine.damageBank);
  LoadAllBanks(engine);

  BankFiles banks[kCategoryCount][kSlotCount];
  // What goes into unplayed is neither printed nor counted; it only gives CheckBank somewhere to
  // put the refusals of banks that never play.
  Refusals refusals[kCategoryCount], damageRefusals, unplayed;
  for (int c = 0; c < kCategoryCount; ++c) {
    std::string directory = soundsDir + SoundCategoryTable[c].name + "\\";
    for (int slot = 0; slot < kSlotCount; ++slot) {
      // The files of a bank the game never plays draw no warning.
      Refusals& into = tools::WhyBankNeverPlays(c, slot) == nullptr ? refusals[c] : unplayed;
      banks[c][slot] = CheckBank(reading, directory, kBankSlots[slot].pattern, into);
    }
  }
  std::string damageDir = soundsDir + "damage\\";
  BankFiles damage = CheckBank(reading, damageDir, kBankSlots[kLandSlot].pattern, damageRefusals);
  // Every judgement is made: the module's copies of the files are no longer needed.
  for (CategoryBanks& category : engine.categoryBanks) {
    // Swapping with an empty temporary hands the memory back when the temporary dies, whereas
    // clear() would keep the vector's capacity. The reports below work from the Take records
    // copied into banks.
    for (int slot = 0; slot < kSlotCount; ++slot)
      std::vector<std::vector<uint8_t>>().swap(BankAt(category, slot).fileData);
  }
  std::vector<std::vector<uint8_t>>().swap(engine.damageBank.fileData);

  if (install.everyFile) {
    out << "  playable/found   ";
    for (const BankSlotInfo& slot : kBankSlots) out << Format(" %-8s", slot.name);
    out << "\n";
    for (int c = 0; c < kCategoryCount; ++c) {
      std::string row = Format("  %-16s", SoundCategoryTable[c].name);
      for (int slot = 0; slot < kSlotCount; ++slot) {
        const BankFiles& b = banks[c][slot];
        // The inner Format builds the whole cell first so that the padding covers it: 3 accepted
        // of 4 found is "3/4" filled up to 8 characters, and a slot with no names found shows "-".
        row += b.found == 0 ? Format(" %-8s", "-")
                            : Format(" %-8s", Format("%zu/%zu", b.accepted, b.found).c_str());
      }
      out << row << "\n";
    }
    out << Format("  %-16s %zu/%zu land_*.wav for hard landings\n", "damage", damage.accepted,
                  damage.found);
  }

  for (int c = 0; c < kCategoryCount; ++c) {
    ReportGround(c, banks, refusals[c], platform, soundsDir, install, out, verdict);
  }

  // Hard landings.
  {
    // The damage folder has a single bank and borrows nothing from concrete here, so the steps
    // ReportGround takes for a ground are done for the landing slot alone.
    std::ostringstream detail;
    detail << ReportBank(damage, "damage", "land", "hard landings", install.everyFile,
                         verdict.problems);
    damageRefusals.Print(detail, "    ");
    for (size_t i = 0; i < damageRefusals.size(); ++i) verdict.problems.Add(Problem::kRefused);
    if (damage.accepted != 0 && damage.audible == 0) {
      detail << "    warning: land: " << Plural(damage.takes.size(), "take holds", "takes hold")
             << " only silence, so the game plays nothing there\n";
      verdict.problems.Add(Problem::kSilentBank, "damage land");
    }
    size_t takeCount[kSlotCount] = {};
    // The other slots keep a count of 0, as their patterns are not read from this folder.
    takeCount[kLandSlot] = damage.found;
    BoundedList neverRead(install.everyFile, true);
    ListNeverRead(platform, damageDir, "sounds\\damage\\", true, takeCount, install.everyFile,
                  neverRead, verdict);
    neverRead.Print(detail, "    ");
    std::string line = "  damage: ";
    if (damage.accepted == 0) {
      line += "no hard-landing sound";
    } else {
      line += Plural(damage.takes.size(), "hard landing", "hard landings");
      std::vector<double> levels = TakeLevels(damage);
      if (!levels.empty()) line += Format(", level %.1f LUFS", Median(levels));
    }
    std::string details = detail.str();
    if (details.empty() && damage.accepted != 0) line += ", nothing to warn of";
    out << line << "\n" << details;
  }

  JudgeSilence(banks, soundsDir, verdict);
  std::string damageShown = Shown("sounds\\damage");
  // Both cases are notes, not causes of silence, since the module does not need this bank to
  // switch itself on.
  if (damage.accepted == 0) verdict.notes.push_back("no hard-landing sound (" + damageShown + ")");
  if (damage.accepted != 0 && damage.audible == 0) {
    verdict.notes.push_back("the hard-landing sounds hold only silence (" + damageShown + ")");
  }

  // The module switches itself on by this one bank alone.
  if (banks[0][kRunLeft].accepted == 0) {
    std::string concrete = soundsDir + "concrete\\";
    const SoundReadingPlatform::Search* runs =
        reading.Find(concrete + kBankSlots[kRunLeft].pattern);
    bool takesDenied = false;
    if (runs != nullptr) {
      // One denied file is enough to ask for read permission instead of new files: takes may well
      // be there already, and none of them was accepted.
      for (const SoundReadingPlatform::Read& read : runs->reads) takesDenied |= read.denied;
    }
    // The causes are tried from the widest to the narrowest: a path too long, a folder that cannot
    // be read, files that cannot be read. Only when none applies is the user told to add a file,
    // so exactly one remedy is given.
    if (platform.TooLongUnder(concrete)) {
      verdict.silentBecause.push_back("the module cannot open " + Shown(concrete) +
                                      ": its paths are too long (see \"Paths\" above)");
    } else if (soundsDenied || platform.FolderDenied(concrete)) {
      verdict.silentBecause.push_back("let the game read " +
                                      Shown(soundsDenied ? soundsDir : concrete) +
                                      ": it is there, but cannot be read (permission denied)");
    } else if (takesDenied) {
      verdict.silentBecause.push_back("let the game read the run_l_*.wav files in " +
                                      Shown(concrete) + " (permission denied)");
    } else {
      verdict.silentBecause.push_back("add at least one playable sound file named run_l_*.wav to " +
                                      Shown(concrete));
    }
  }
  verdict.report = out.str();
  return verdict;
}

}  // namespace tessaline
