/*
 * Changes the takes in the ground folders so that a run either finishes or is put back. ChangeBank
 * brings new takes into one ground, RestoreReplaced brings a replaced set back, and RecoverCutOff
 * only repairs what earlier runs left. The two that change takes share one order: make the folder,
 * lock it, recover it, open the journal, flush the planned moves, make them, commit. A failure
 * after the lock goes through PutBack, which undoes the journal's steps. WhyNoSoundsFolder stands
 * apart and explains why a given path is not a usable sounds folder.
 */
#include "bank_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "audio/sound_bank.hpp"
#include "common/report/printable.hpp"
#include "exit_status.hpp"
#include "folder_lock.hpp"
#include "interrupt.hpp"
#include "journal.hpp"

namespace tessaline::tools {

namespace {

std::string Shown(const fs::path& path) {
  return Printable(TextOf(path));
}

// Only A to Z are changed; other bytes pass through as they are, whatever the locale.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// "walk_l" for "walk_l_*.wav".
std::string Stem(int slot) {
  std::string pattern = kBankPatterns[slot];
  return pattern.substr(0, pattern.find("_*"));
}

// The number after "<stem>_" in a name "<stem>_NN.wav" (any case), or 0.
int TakeNumber(const std::string& name, const std::string& stem) {
  // With the stem "walk_l", "WALK_L_07.WAV" has 13 characters, 7 of them prefix and 4 extension,
  // so the 2 between them, "07", give 7. The stem must be in lower case already, as only the name
  // is lowered.
  std::string lower = Lower(name);
  std::string prefix = stem + "_";
  if (lower.size() <= prefix.size() + 4 || lower.compare(0, prefix.size(), prefix) != 0 ||
      lower.compare(lower.size() - 4, 4, ".wav") != 0) {
    return 0;
  }
  std::string digits = lower.substr(prefix.size(), lower.size() - prefix.size() - 4);
  // Six digits at most keep std::stoi within an int. A longer number counts as 0, the same as a
  // name without one.
  if (digits.empty() || digits.size() > 6) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
  }
  return std::stoi(digits);
}

// %02d is a least width: 7 gives walk_l_07.wav and 123 gives walk_l_123.wav.
std::string TakeName(const std::string& stem, int number) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%02d.wav", stem.c_str(), number);
  return name;
}

// A name no bank pattern matches, nor its 8.3 short name: no ".wav" anywhere in it.
fs::path PartName(const fs::path& folder, size_t index) {
  // The process id keeps two runs apart and the index keeps the takes of one run apart.
  return folder / (".tessaline-import-" + std::to_string(ProcessId()) + "-" +
                   std::to_string(index) + ".part");
}

// After each change: false when the run must stop (an interrupt, or the hook says so).
bool Step(const StepHook& hook, const std::string& what) {
  // An empty hook is allowed and never stops the run.
  if (hook && !hook(what)) return false;
  return !InterruptGuard::Interrupted();
}

// The end of a run that stops before its end: everything undone, and the status that says why.
int PutBack(Journal& journal, int status, const fs::path& folder, std::ostream& err,
            std::vector<std::unique_ptr<FolderLock>>& locks) {
  // The files under the locks, and the journals with them; the folders made after the locks
  // are gone, their files with them.
  bool whole = journal.Undo(true);
  locks.clear();
  journal.Undo();
  // An interrupt replaces the status passed in, and files that could not be put back replace both:
  // the caller must then learn that a recovery is needed.
  if (InterruptGuard::Interrupted()) {
    status = kImportInterrupted;
    err << "import: interrupted";
  } else {
    err << "import: stopped";
  }
  if (whole) {
    err << "; " << Shown(folder) << " is as it was\n";
  } else {
    err << "; the files above are not back in place: once the cause is mended, import "
           "--recover puts them back\n";
    status = kImportCouldNotWrite;
  }
  return status;
}

// A _replaced/<stamp> folder of its own: a second run in the same second takes <stamp>-2.
fs::path FreshReplacedFolder(const fs::path& sounds, const std::string& stamp) {
  fs::path at = sounds / kReplacedFolder / PathOf(stamp);
  std::error_code ec;
  // This only finds a free name and makes nothing; callers make the folder through the journal, so
  // that it can be undone.
  for (int n = 2; fs::exists(at, ec); ++n) {
    at = sounds / kReplacedFolder / PathOf(stamp + "-" + std::to_string(n));
  }
  return at;
}

bool Lock(FolderLock& lock, const fs::path& folder, int waitMs, std::ostream& err) {
  bool busy = false;
  std::string why;
  if (lock.Acquire(folder, waitMs, busy, why)) return true;
  if (busy) {
    err << "import: another import is writing into " << Shown(folder)
        << ": nothing done; run this again when it has finished\n";
  } else {
    err << "import: could not lock " << Shown(folder / kLockFileName) << ": " << why << "\n";
  }
  return false;
}

// Locks sounds/<ground> (which exists) and puts back what a dead run left there: false, with
// the reason printed, when the folder cannot be had whole.
bool LockAndRecover(std::vector<std::unique_ptr<FolderLock>>& locks, const fs::path& sounds,
                    const std::string& ground, int waitMs, std::ostream& err) {
  // The lock stays in the list even when this returns false. Callers clear the list before they
  // undo the folders they made, because the lock file lies inside the ground folder.
  locks.push_back(std::make_unique<FolderLock>());
  if (!Lock(*locks.back(), sounds / PathOf(ground), waitMs, err)) return false;
  if (RecoverGround(sounds, ground, err).whole) return true;
  err << "import: nothing done\n";
  return false;
}

}  // namespace

std::vector<std::string> BankFiles(Platform& platform, const fs::path& folder, int slot) {
  std::vector<std::string> names;
  platform.FindFiles(TextOf(folder / kBankPatterns[slot]),
                     [&](const char* name) { names.emplace_back(name); });
  // Sorted so that the order does not hang on how the platform lists files. The order is by bytes,
  // so walk_l_10.wav comes before walk_l_9.wav.
  std::sort(names.begin(), names.end());
  return names;
}

// Changes takes in place: each gets its final name, and its bytes are let go once they are on the
// disk. A dry run gives the names and the planned moves in the same way but takes no lock and
// writes nothing, so a later real run may find other files there and choose other names.
ChangeResult ChangeBank(const BankChange& change, std::vector<TakeFile>& takes, Platform& platform,
                        std::ostream& err) {
  ChangeResult result;
  const std::string& ground = change.ground;
  const fs::path folder = change.sounds / PathOf(ground);
  Journal journal(change.sounds, change.stamp, err);
  std::vector<std::unique_ptr<FolderLock>> locks;
  std::string why;
  if (change.dryRun) {
    if (HasJournal(change.sounds, ground)) {
      err << "import: an import into " << Shown(folder)
          << " was cut off: a run without --dry-run (or import --recover) puts it back first\n";
    }
  } else {
    // The folder must exist before it can be locked, as the lock file is made inside it.
    if (!journal.MakeFolders(ground, folder, why)) {
      err << "import: could not make " << Shown(folder) << ": " << why << "\n";
      result.status = kImportCouldNotWrite;
      return result;
    }
    // No take has been touched by this run yet, so only the folders it made need undoing, and
    // PutBack with its message is not used.
    if (!LockAndRecover(locks, change.sounds, ground, change.lockWaitMs, err)) {
      locks.clear();
      journal.Undo();
      result.status = kImportCouldNotWrite;
      return result;
    }
    if (!journal.Open(ground, why)) {
      err << "import: could not write " << Shown(folder / kJournalFileName) << ": " << why << "\n";
      result.status = PutBack(journal, kImportCouldNotWrite, folder, err, locks);
      return result;
    }
  }
  // A stop asked for by the hook ends with this status too; after an interrupt PutBack puts its
  // own in its place.
  auto stop = [&] { result.status = PutBack(journal, kImportCouldNotWrite, folder, err, locks); };

  // Under the lock: numbers continue after the takes already in each bank, or start again at
  // 1 when those are moved away.
  std::vector<fs::path> old;
  // The next free number for each of the 8 slots, 1 when the bank is empty or is being replaced.
  std::vector<int> next(8, 1);
  for (int slot : change.slots) {
    for (const std::string& name : BankFiles(platform, folder, slot)) {
      if (change.replace) old.push_back(folder / PathOf(name));
      // Takes 01, 02 and 07 make the next number 8: gaps are not filled. A name without a readable
      // number gives 0 + 1 and so changes nothing.
      if (!change.replace) next[slot] = std::max(next[slot], TakeNumber(name, Stem(slot)) + 1);
    }
  }
  std::error_code ec;
  // A name already taken (by a file the listing did not show) is passed over, never reused.
  auto nextName = [&](int slot) {
    std::string name;
    do {
      // The counter moves on even when the name is passed over, so the loop ends at the first free
      // one. With replace the disk is not asked: the old takes still hold these names now, and are
      // moved aside before the new ones are named.
      name = TakeName(Stem(slot), next[slot]++);
    } while (!change.replace && fs::exists(folder / PathOf(name), ec));
    return name;
  };
  for (TakeFile& take : takes) take.name = nextName(take.slot);
  fs::path replaced;
  // Without new takes nothing is moved aside, so a replace with an empty list leaves the banks as
  // they are.
  if (change.replace && !old.empty() && !takes.empty()) {
    replaced = FreshReplacedFolder(change.sounds, change.stamp) / PathOf(ground);
    for (const fs::path& from : old) result.moved.push_back({from, replaced / from.filename()});
  }
  if (change.dryRun) return result;

  // Each step is in the journal on the disk before it is taken, so that a run killed at any
  // point is put back by the next.
  // 1. Every take written whole, under a name the module never reads.
  std::vector<fs::path> parts;
  // All part names go into the journal with one flush before the first is written, so that no part
  // can lie on the disk unrecorded.
  for (size_t i = 0; i < takes.size(); ++i) {
    parts.push_back(PartName(folder, i));
    journal.WillWrite(ground, parts.back());
  }
  if (!journal.Flush(why)) {
    err << "import: could not write " << Shown(folder / kJournalFileName) << ": " << why << "\n";
    stop();
    return result;
  }
  for (size_t i = 0; i < takes.size(); ++i) {
    TakeFile& take = takes[i];
    if (!WriteNewFile(parts[i], take.bytes.data(), take.bytes.size(), why)) {
      err << "import: could not write " << Shown(folder / PathOf(take.name)) << ": " << why << "\n";
      stop();
      return result;
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do; otherwise
    // all takes would stay in memory until the end.
    std::vector<uint8_t>().swap(take.bytes);
    if (!Step(change.hook, "wrote " + TextOf(parts[i]))) {
      stop();
      return result;
    }
  }
  // 2. The old takes moved aside.
  if (!replaced.empty()) {
    // Only now, with each new take whole on the disk, are the old ones touched: a failed write
    // leaves the banks as they were.
    if (!journal.MakeFolders(ground, replaced, why)) {
      err << "import: could not make " << Shown(replaced) << ": " << why << "\n";
      stop();
      return result;
    }
    for (const auto& [from, to] : result.moved) journal.WillMove(ground, from, to);
    if (!journal.Flush(why)) {
      err << "import: could not write " << Shown(folder / kJournalFileName) << ": " << why << "\n";
      stop();
      return result;
    }
    for (const auto& [from, to] : result.moved) {
      if (!MoveNoReplace(from, to, why)) {
        err << "import: could not move " << Shown(from) << " to " << Shown(to) << ": " << why
            << "\n";
        stop();
        return result;
      }
      if (!Step(change.hook, "moved " + TextOf(from))) {
        stop();
        return result;
      }
    }
  }
  // 3. The new takes named.
  for (size_t i = 0; i < takes.size(); ++i)
    journal.WillMove(ground, parts[i], folder / PathOf(takes[i].name));
  // noted stays true while the journal is on the disk. Both the flush here and the one in the
  // retry below end in the same message after the loop.
  bool noted = journal.Flush(why);
  for (size_t i = 0; noted && i < takes.size(); ++i) {
    TakeFile& take = takes[i];
    fs::path to = folder / PathOf(take.name);
    // If walk_l_08 and walk_l_09 were planned and somebody saves a walk_l_08.wav meanwhile, the
    // first take becomes walk_l_10, because the counter already stands at 10. The new name is
    // flushed to the journal before the move is tried again.
    while (!MoveNoReplace(parts[i], to, why)) {
      // A file saved by hand since the listing takes the name: the next number then.
      if (!fs::exists(to, ec) || next[take.slot] > 999999) {
        err << "import: could not name " << Shown(to) << ": " << why << "\n";
        stop();
        return result;
      }
      take.name = nextName(take.slot);
      to = folder / PathOf(take.name);
      journal.WillMove(ground, parts[i], to);
      if (!(noted = journal.Flush(why))) break;
    }
    if (noted && !Step(change.hook, "named " + TextOf(to))) {
      stop();
      return result;
    }
  }
  if (!noted) {
    err << "import: could not write " << Shown(folder / kJournalFileName) << ": " << why << "\n";
    stop();
    return result;
  }
  // Until here each failing path undoes the whole change, so this must stay after the last move.
  journal.Commit();
  return result;
}

// Gives the reason as text, or an empty string when neither mistake is found, which is also the
// answer when the folder cannot be listed.
std::string WhyNoSoundsFolder(const fs::path& sounds,
                              const std::function<bool(const std::string&)>& isGround) {
  fs::path absolute = fs::absolute(sounds);
  std::string name = TextOf(absolute.filename());
  // A path that ends in a separator has an empty filename, so the name is taken from its parent
  // path: "sounds/" gives "sounds".
  if (name.empty()) name = TextOf(absolute.parent_path().filename());
  const std::string hint = std::string(
      ": give the sounds folder, the one that holds the ground "
      "folders (concrete, grass, ...)");
  if (isGround(Lower(name))) {
    return "\"" + Printable(TextOf(sounds)) + "\" is the folder of the ground " + Printable(name) +
           ", not a sounds folder" + hint + ", here --sounds \"" +
           Printable(TextOf(absolute.parent_path())) + "\"";
  }
  std::error_code ec;
  for (fs::directory_iterator it(sounds, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec) || !isGround(Lower(TextOf(it->path().filename())))) continue;
    // Looks one level down into each ground. A ground that cannot be listed ends this inner loop
    // only, and the outer one goes on.
    for (fs::directory_iterator inner(it->path(), ec); !ec && inner != end; inner.increment(ec)) {
      if (inner->is_directory(ec) && isGround(Lower(TextOf(inner->path().filename())))) {
        return "\"" + Printable(TextOf(sounds)) + "\" holds " +
               Printable(TextOf(fs::relative(inner->path(), sounds, ec))) +
               ", a ground folder inside a ground, which the game never reads: move it up or "
               "remove it, and give the sounds folder that holds the ground folders";
      }
    }
    ec.clear();
  }
  return "";
}

// Swaps a replaced set back in: the takes now in the same banks move to a fresh set named after
// now, then those of the set named by stamp return to their grounds. Banks of which the set holds
// nothing are left alone.
int RestoreReplaced(const fs::path& sounds, const std::string& stamp, const std::string& now,
                    const std::function<bool(const std::string&)>& isGround, Platform& platform,
                    int lockWaitMs, std::ostream& out, std::ostream& err, const StepHook& hook) {
  const fs::path set = sounds / kReplacedFolder / PathOf(stamp);
  std::error_code ec;
  // The stamp becomes part of a path, so it must be a single folder name; separators, "." and ".."
  // would lead to another folder.
  if (stamp.empty() || stamp.find_first_of("/\\") != std::string::npos || stamp == "." ||
      stamp == ".." || !fs::is_directory(set, ec)) {
    err << "import: no replaced set \"" << Printable(stamp) << "\" in "
        << Shown(sounds / kReplacedFolder) << "\n";
    return kImportBadArguments;
  }
  struct Ground {
    std::string name;
    std::vector<std::string> back;     // the takes to put back
    std::vector<std::string> current;  // the takes of the same banks there now
  };
  std::vector<Ground> grounds;
  for (fs::directory_iterator it(set, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = TextOf(it->path().filename());
    // One entry that does not belong refuses the whole set, before any folder is locked or
    // changed.
    if (!it->is_directory(ec) || !isGround(name)) {
      err << "import: " << Shown(it->path())
          << " is not a ground's folder of takes (an older import keeps takes without their "
             "ground): put it back by hand\n";
      return kImportBadArguments;
    }
    grounds.push_back({name, {}, {}});
  }
  // Locks are taken in this order, so two restores cannot each hold a ground that the other is
  // waiting for.
  std::sort(grounds.begin(), grounds.end(),
            [](const Ground& a, const Ground& b) { return a.name < b.name; });
  std::vector<std::unique_ptr<FolderLock>> locks;
  const fs::path aside = FreshReplacedFolder(sounds, now);
  Journal journal(sounds, now, err);
  std::string why;
  // Every ground folder locked first, and what a dead run left in it put back: that may be the
  // very --replace whose set this is.
  for (Ground& ground : grounds) {
    // The ground folder may have been removed since the set was made, so it is made again if need
    // be.
    const fs::path folder = sounds / PathOf(ground.name);
    if (!journal.MakeFolders(ground.name, folder, why)) {
      err << "import: could not make " << Shown(folder) << ": " << why << "\n";
      return PutBack(journal, kImportCouldNotWrite, sounds, err, locks);
    }
    if (!LockAndRecover(locks, sounds, ground.name, lockWaitMs, err)) {
      locks.clear();
      journal.Undo();
      return kImportCouldNotWrite;
    }
  }
  // The set is listed only now, because the recovery above may have moved takes out of it.
  size_t backs = 0;
  for (Ground& ground : grounds) {
    const fs::path folder = sounds / PathOf(ground.name);
    std::vector<bool> banks(8, false);
    for (int slot = 0; slot < 8; ++slot) {
      for (const std::string& name : BankFiles(platform, set / PathOf(ground.name), slot)) {
        ground.back.push_back(name);
        banks[slot] = true;
      }
    }
    std::sort(ground.back.begin(), ground.back.end());
    // A file that matches the patterns of two slots must still be moved only once.
    ground.back.erase(std::unique(ground.back.begin(), ground.back.end()), ground.back.end());
    backs += ground.back.size();
    for (int slot = 0; slot < 8; ++slot) {
      if (!banks[slot]) continue;
      for (const std::string& name : BankFiles(platform, folder, slot))
        ground.current.push_back(name);
    }
    for (const std::string& name : ground.back) {
      // A name in current is no obstacle, since that file moves aside first. A file with the same
      // name that is not in current would stay where it is, so the restore is refused before any
      // move.
      bool moves =
          std::find(ground.current.begin(), ground.current.end(), name) != ground.current.end();
      if (!moves && fs::exists(folder / PathOf(name), ec)) {
        err << "import: " << Shown(folder / PathOf(name))
            << " is in the way and would be overwritten: nothing restored\n";
        return PutBack(journal, kImportCouldNotWrite, sounds, err, locks);
      }
    }
  }
  if (backs == 0 && !fs::exists(set, ec)) {
    err << "import: the takes of " << Shown(set)
        << " were those of the import cut off above, and are back in place: nothing more to "
           "restore\n";
    // The same order as in PutBack, but without its message, as this end counts as done.
    journal.Undo(true);
    locks.clear();
    journal.Undo();
    return kImportDone;
  }
  // Each ground's moves are in its journal on the disk before the first is made.
  for (const Ground& ground : grounds) {
    const fs::path folder = sounds / PathOf(ground.name);
    if (!journal.Open(ground.name, why) ||
        (!ground.current.empty() &&
         !journal.MakeFolders(ground.name, aside / PathOf(ground.name), why))) {
      err << "import: could not write " << Shown(folder / kJournalFileName) << ": " << why << "\n";
      return PutBack(journal, kImportCouldNotWrite, sounds, err, locks);
    }
    for (const std::string& name : ground.current)
      journal.WillMove(ground.name, folder / PathOf(name),
                       aside / PathOf(ground.name) / PathOf(name));
    for (const std::string& name : ground.back)
      journal.WillMove(ground.name, set / PathOf(ground.name) / PathOf(name),
                       folder / PathOf(name));
  }
  if (!journal.Flush(why)) {
    err << "import: could not write a journal: " << why << "\n";
    return PutBack(journal, kImportCouldNotWrite, sounds, err, locks);
  }
  // False for a failed move and for a stop wanted by Step alike; the caller puts everything back
  // in both cases.
  auto move = [&](const fs::path& from, const fs::path& to) {
    if (!MoveNoReplace(from, to, why)) {
      err << "import: could not move " << Shown(from) << " to " << Shown(to) << ": " << why << "\n";
      return false;
    }
    return Step(hook, "moved " + TextOf(from));
  };
  for (const Ground& ground : grounds) {
    const fs::path folder = sounds / PathOf(ground.name);
    // The takes there now go first, which frees their names for the ones coming back.
    for (const std::string& name : ground.current) {
      if (!move(folder / PathOf(name), aside / PathOf(ground.name) / PathOf(name)))
        return PutBack(journal, kImportCouldNotWrite, sounds, err, locks);
    }
    for (const std::string& name : ground.back) {
      if (!move(set / PathOf(ground.name) / PathOf(name), folder / PathOf(name)))
        return PutBack(journal, kImportCouldNotWrite, sounds, err, locks);
    }
  }
  journal.Commit();
  // The emptied set goes, unless something else was kept there.
  for (const Ground& ground : grounds) fs::remove(set / PathOf(ground.name), ec);
  // fs::remove deletes a folder only when it is empty, and the error is ignored on purpose: after
  // the commit a set that stays behind is no failure.
  fs::remove(set, ec);
  for (const Ground& ground : grounds) {
    out << "put back " << ground.back.size() << " take" << (ground.back.size() == 1 ? "" : "s")
        << " into " << Shown(sounds / PathOf(ground.name));
    if (!ground.current.empty()) {
      out << "; the " << ground.current.size() << " there before are in "
          << Shown(aside / PathOf(ground.name));
    }
    out << "\n";
  }
  return kImportDone;
}

// A ground that cannot be locked or made whole sets the status but does not keep the others from
// being recovered. The status is never set back, so one failure shows in the result.
int RecoverCutOff(const fs::path& sounds, const std::vector<std::string>& grounds, int lockWaitMs,
                  std::ostream& out, std::ostream& err) {
  int status = kImportDone;
  int found = 0;
  for (const std::string& ground : grounds) {
    const fs::path folder = sounds / PathOf(ground);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    Recovery recovery;
    {
      // The block ends the lock's life before the folder is removed below; a lock file still in it
      // would keep it from being empty.
      FolderLock lock;
      if (!Lock(lock, folder, lockWaitMs, err)) {
        status = kImportCouldNotWrite;
        continue;
      }
      recovery = RecoverGround(sounds, ground, err);
    }
    if (recovery.found) ++found;
    if (!recovery.whole) status = kImportCouldNotWrite;
    // A ground folder that the cut-off run made goes too, once its lock has gone, if empty.
    if (recovery.whole && recovery.madeGround) fs::remove(folder, ec);
  }
  // Said only when each ground was looked at without trouble; a ground that stayed locked may
  // still hold a cut-off import.
  if (found == 0 && status == kImportDone)
    out << "nothing to put back: no import was cut off in " << Shown(sounds) << "\n";
  return status;
}

}  // namespace tessaline::tools
