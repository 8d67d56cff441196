#include "bank_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "audio/sound_bank.hpp"
#include "common/report/printable.hpp"
#include "exit_status.hpp"
#include "folder_lock.hpp"
#include "interrupt.hpp"

namespace tessaline::tools {

namespace {

std::string Shown(const fs::path& path) {
  return Printable(TextOf(path));
}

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
  std::string lower = Lower(name);
  std::string prefix = stem + "_";
  if (lower.size() <= prefix.size() + 4 || lower.compare(0, prefix.size(), prefix) != 0 ||
      lower.compare(lower.size() - 4, 4, ".wav") != 0) {
    return 0;
  }
  std::string digits = lower.substr(prefix.size(), lower.size() - prefix.size() - 4);
  if (digits.empty() || digits.size() > 6) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
  }
  return std::stoi(digits);
}

std::string TakeName(const std::string& stem, int number) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%02d.wav", stem.c_str(), number);
  return name;
}

int ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return getpid();
#endif
}

// A name no bank pattern matches, nor its 8.3 short name: no ".wav" anywhere in it.
fs::path PartName(const fs::path& folder, size_t index) {
  return folder / (".tessaline-import-" + std::to_string(ProcessId()) + "-" +
                   std::to_string(index) + ".part");
}

// Every change made on the disk, in order, so that it can be undone in reverse.
class Journal {
 public:
  Journal(const StepHook& hook, std::ostream& err) : hook_(hook), err_(err) {}
  // An exception on the way out undoes what was done, as a failure would.
  ~Journal() { Undo(); }
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  // The end reached: the changes stay.
  void Commit() { changes_.clear(); }

  // After each change: false when the run must stop (an interrupt, or the hook says so).
  bool Step(const std::string& what) {
    if (hook_ && !hook_(what)) return false;
    return !InterruptGuard::Interrupted();
  }
  bool Interrupted() const { return InterruptGuard::Interrupted(); }

  // Makes folder and the missing folders above it, each noted.
  bool MakeFolders(const fs::path& folder, std::string& why) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path at = folder; !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
      missing.push_back(at);
      if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (!fs::create_directory(*it, ec) && ec) {
        why = ec.message();
        return false;
      }
      changes_.push_back({Kind::kFolder, *it, {}});
    }
    return true;
  }
  void Wrote(const fs::path& path) { changes_.push_back({Kind::kFile, path, {}}); }
  void Moved(const fs::path& from, const fs::path& to) {
    changes_.push_back({Kind::kMove, from, to});
  }

  // Undoes every change in reverse; false (each named) where something could not be put back.
  // Without the folders, the folders made stay (a folder lock's file may still be in one)
  // for a second call to remove.
  bool Undo(bool folders = true) {
    bool whole = true;
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
      std::error_code ec;
      std::string why;
      switch (it->kind) {
        case Kind::kFolder:
          // Only when empty: anything someone else put there stays.
          if (folders) fs::remove(it->path, ec);
          break;
        case Kind::kFile:
          if (!fs::remove(it->path, ec) && ec) {
            err_ << "import: could not remove " << Shown(it->path) << ": " << ec.message() << "\n";
            whole = false;
          }
          break;
        case Kind::kMove:
          if (!MoveNoReplace(it->to, it->path, why)) {
            err_ << "import: could not move " << Shown(it->to) << " back to " << Shown(it->path)
                 << ": " << why << "\n";
            whole = false;
          }
          break;
      }
    }
    changes_.erase(
        std::remove_if(changes_.begin(), changes_.end(),
                       [&](const Change& c) { return folders || c.kind != Kind::kFolder; }),
        changes_.end());
    return whole;
  }

 private:
  enum class Kind { kFolder, kFile, kMove };
  struct Change {
    Kind kind;
    fs::path path;  // the folder or file made, or where a file was moved from
    fs::path to;    // where it was moved to
  };
  const StepHook& hook_;
  std::ostream& err_;
  std::vector<Change> changes_;
};

// The end of a run that stops before its end: everything undone, and the status that says why.
int PutBack(Journal& journal, int status, const fs::path& folder, std::ostream& err,
            FolderLock* lock = nullptr) {
  // The files under the lock; the folders made after it is gone, its file with it.
  bool whole = journal.Undo(lock == nullptr);
  if (lock != nullptr) {
    lock->Release();
    journal.Undo();
  }
  if (journal.Interrupted()) {
    status = kImportInterrupted;
    err << "import: interrupted";
  } else {
    err << "import: stopped";
  }
  if (whole) {
    err << "; " << Shown(folder) << " is as it was\n";
  } else {
    err << "; the files above are not back in place\n";
    status = kImportCouldNotWrite;
  }
  return status;
}

// A _replaced/<stamp> folder of its own: a second run in the same second takes <stamp>-2.
fs::path FreshReplacedFolder(const fs::path& sounds, const std::string& stamp) {
  fs::path at = sounds / kReplacedFolder / PathOf(stamp);
  std::error_code ec;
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

}  // namespace

std::vector<std::string> BankFiles(Platform& platform, const fs::path& folder, int slot) {
  std::vector<std::string> names;
  platform.FindFiles(TextOf(folder / kBankPatterns[slot]),
                     [&](const char* name) { names.emplace_back(name); });
  std::sort(names.begin(), names.end());
  return names;
}

ChangeResult ChangeBank(const BankChange& change, std::vector<TakeFile>& takes, Platform& platform,
                        std::ostream& err) {
  ChangeResult result;
  const fs::path folder = change.sounds / PathOf(change.ground);
  Journal journal(change.hook, err);
  std::string why;
  if (!change.dryRun && !journal.MakeFolders(folder, why)) {
    err << "import: could not make " << Shown(folder) << ": " << why << "\n";
    result.status = kImportCouldNotWrite;
    return result;
  }
  FolderLock lock;
  if (!change.dryRun && !Lock(lock, folder, change.lockWaitMs, err)) {
    journal.Undo();
    result.status = kImportCouldNotWrite;
    return result;
  }

  // Under the lock: numbers continue after the takes already in each bank, or start again at
  // 1 when those are moved away.
  std::vector<fs::path> old;
  std::vector<int> next(8, 1);
  for (int slot : change.slots) {
    for (const std::string& name : BankFiles(platform, folder, slot)) {
      if (change.replace) old.push_back(folder / PathOf(name));
      if (!change.replace) next[slot] = std::max(next[slot], TakeNumber(name, Stem(slot)) + 1);
    }
  }
  std::error_code ec;
  // A name already taken (by a file the listing did not show) is passed over, never reused.
  auto nextName = [&](int slot) {
    std::string name;
    do {
      name = TakeName(Stem(slot), next[slot]++);
    } while (!change.replace && fs::exists(folder / PathOf(name), ec));
    return name;
  };
  for (TakeFile& take : takes) take.name = nextName(take.slot);
  fs::path replaced;
  if (change.replace && !old.empty() && !takes.empty()) {
    replaced = FreshReplacedFolder(change.sounds, change.stamp) / PathOf(change.ground);
    for (const fs::path& from : old) result.moved.push_back({from, replaced / from.filename()});
  }
  if (change.dryRun) return result;

  // 1. Every take written whole, under a name the module never reads.
  std::vector<fs::path> parts;
  for (size_t i = 0; i < takes.size(); ++i) {
    fs::path part = PartName(folder, i);
    TakeFile& take = takes[i];
    if (!WriteNewFile(part, take.bytes.data(), take.bytes.size(), why)) {
      err << "import: could not write " << Shown(folder / PathOf(take.name)) << ": " << why << "\n";
      result.status = PutBack(journal, kImportCouldNotWrite, folder, err, &lock);
      return result;
    }
    journal.Wrote(part);
    std::vector<uint8_t>().swap(take.bytes);
    parts.push_back(part);
    if (!journal.Step("wrote " + TextOf(part))) {
      result.status = PutBack(journal, kImportCouldNotWrite, folder, err, &lock);
      return result;
    }
  }
  // 2. The old takes moved aside.
  if (!replaced.empty()) {
    if (!journal.MakeFolders(replaced, why)) {
      err << "import: could not make " << Shown(replaced) << ": " << why << "\n";
      result.status = PutBack(journal, kImportCouldNotWrite, folder, err, &lock);
      return result;
    }
    for (const auto& [from, to] : result.moved) {
      if (!MoveNoReplace(from, to, why)) {
        err << "import: could not move " << Shown(from) << " to " << Shown(to) << ": " << why
            << "\n";
        result.status = PutBack(journal, kImportCouldNotWrite, folder, err, &lock);
        return result;
      }
      journal.Moved(from, to);
      if (!journal.Step("moved " + TextOf(from))) {
        result.status = PutBack(journal, kImportCouldNotWrite, folder, err, &lock);
        return result;
      }
    }
  }
  // 3. The new takes named.
  for (size_t i = 0; i < takes.size(); ++i) {
    TakeFile& take = takes[i];
    fs::path to = folder / PathOf(take.name);
    while (!MoveNoReplace(parts[i], to, why)) {
      // A file saved by hand since the listing takes the name: the next number then.
      if (!fs::exists(to, ec) || next[take.slot] > 999999) {
        err << "import: could not name " << Shown(to) << ": " << why << "\n";
        result.status = PutBack(journal, kImportCouldNotWrite, folder, err, &lock);
        return result;
      }
      take.name = nextName(take.slot);
      to = folder / PathOf(take.name);
    }
    journal.Wrote(to);
    if (!journal.Step("named " + TextOf(to))) {
      result.status = PutBack(journal, kImportCouldNotWrite, folder, err, &lock);
      return result;
    }
  }
  journal.Commit();
  return result;
}

std::string WhyNoSoundsFolder(const fs::path& sounds,
                              const std::function<bool(const std::string&)>& isGround) {
  fs::path absolute = fs::absolute(sounds);
  std::string name = TextOf(absolute.filename());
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

int RestoreReplaced(const fs::path& sounds, const std::string& stamp, const std::string& now,
                    const std::function<bool(const std::string&)>& isGround, Platform& platform,
                    int lockWaitMs, std::ostream& out, std::ostream& err, const StepHook& hook) {
  const fs::path set = sounds / kReplacedFolder / PathOf(stamp);
  std::error_code ec;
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
    if (!it->is_directory(ec) || !isGround(name)) {
      err << "import: " << Shown(it->path())
          << " is not a ground's folder of takes (an older import keeps takes without their "
             "ground): put it back by hand\n";
      return kImportBadArguments;
    }
    grounds.push_back({name, {}, {}});
  }
  std::sort(grounds.begin(), grounds.end(),
            [](const Ground& a, const Ground& b) { return a.name < b.name; });
  std::vector<std::unique_ptr<FolderLock>> locks;
  const fs::path aside = FreshReplacedFolder(sounds, now);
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
    ground.back.erase(std::unique(ground.back.begin(), ground.back.end()), ground.back.end());
    if (fs::is_directory(folder, ec)) {
      locks.push_back(std::make_unique<FolderLock>());
      if (!Lock(*locks.back(), folder, lockWaitMs, err)) return kImportCouldNotWrite;
      for (int slot = 0; slot < 8; ++slot) {
        if (!banks[slot]) continue;
        for (const std::string& name : BankFiles(platform, folder, slot))
          ground.current.push_back(name);
      }
    }
    for (const std::string& name : ground.back) {
      bool moves =
          std::find(ground.current.begin(), ground.current.end(), name) != ground.current.end();
      if (!moves && fs::exists(folder / PathOf(name), ec)) {
        err << "import: " << Shown(folder / PathOf(name))
            << " is in the way and would be overwritten: nothing restored\n";
        return kImportCouldNotWrite;
      }
    }
  }
  Journal journal(hook, err);
  std::string why;
  auto move = [&](const fs::path& from, const fs::path& to) {
    if (!journal.MakeFolders(to.parent_path(), why) || !MoveNoReplace(from, to, why)) {
      err << "import: could not move " << Shown(from) << " to " << Shown(to) << ": " << why << "\n";
      return false;
    }
    journal.Moved(from, to);
    return journal.Step("moved " + TextOf(from));
  };
  for (const Ground& ground : grounds) {
    const fs::path folder = sounds / PathOf(ground.name);
    for (const std::string& name : ground.current) {
      if (!move(folder / PathOf(name), aside / PathOf(ground.name) / PathOf(name)))
        return PutBack(journal, kImportCouldNotWrite, sounds, err);
    }
    for (const std::string& name : ground.back) {
      if (!move(set / PathOf(ground.name) / PathOf(name), folder / PathOf(name)))
        return PutBack(journal, kImportCouldNotWrite, sounds, err);
    }
  }
  journal.Commit();
  // The emptied set goes, unless something else was kept there.
  for (const Ground& ground : grounds) fs::remove(set / PathOf(ground.name), ec);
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

}  // namespace tessaline::tools
