// Writing takes into a ground folder, and putting a replaced set back, all at once or not at
// all. Each take is written whole under a name the module never reads and renamed into
// place only when every take is written and every old take moved aside; a failure or an
// interrupt before the end undoes every step, in reverse.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/report/import_files.hpp"
#include "file_ops.hpp"

namespace tessaline::tools {

// Called after each step that changes the disk, with what it did ("wrote ...", "moved ...",
// "named ..."): false makes that step count as failed. Tests interrupt or fail a run there.
using StepHook = std::function<bool(const std::string& step)>;

struct BankChange {
  fs::path sounds;         // the sounds folder
  std::string ground;      // the ground folder under it
  std::vector<int> slots;  // the banks written to
  bool replace = false;    // the banks' takes there move into _replaced/<stamp>/<ground>/
  bool dryRun = false;     // only the names: nothing is written, moved or locked
  std::string stamp;       // the date and time that names a _replaced folder
  int lockWaitMs = 5000;   // how long another import's lock is waited for
  StepHook hook;           // tests only
};

struct TakeFile {
  int slot = 0;
  std::vector<uint8_t> bytes;  // the whole file; released once written
  std::string name;            // set by ChangeBank: the name it has (or would have)
};

struct ChangeResult {
  int status = 0;                                    // an import exit status
  std::vector<std::pair<fs::path, fs::path>> moved;  // old take, where it went
};

// Writes takes into sounds/<ground>/ (numbered after the bank's takes, or from 1 when they
// are replaced), under the folder's lock. Problems are printed to err with their cause. An
// interrupt counts while an InterruptGuard is in place.
ChangeResult ChangeBank(const BankChange& change, std::vector<TakeFile>& takes, Platform& platform,
                        std::ostream& err);

// Puts the takes of _replaced/<stamp>/ back into their ground folders. The takes there now
// in the same banks move into _replaced/<now>/ first, so that nothing is ever overwritten
// and the restore can be undone the same way; a name in the way that is not such a take
// refuses the whole restore.
int RestoreReplaced(const fs::path& sounds, const std::string& stamp, const std::string& now,
                    const std::function<bool(const std::string&)>& isGround, Platform& platform,
                    int lockWaitMs, std::ostream& out, std::ostream& err, const StepHook& hook);

// Puts back what a killed import left in each of the ground folders of sounds that exist (each
// locked in turn, and removed when that import had made it and it is empty again), and says
// what it did.
int RecoverCutOff(const fs::path& sounds, const std::vector<std::string>& grounds, int lockWaitMs,
                  std::ostream& out, std::ostream& err);

// Why the folder given as --sounds is no sounds folder ("" when it may be one): it is named
// like a ground, or a ground in it holds a folder named like a ground.
std::string WhyNoSoundsFolder(const fs::path& sounds,
                              const std::function<bool(const std::string&)>& isGround);

// The bank files of a slot in folder, sorted by name.
std::vector<std::string> BankFiles(Platform& platform, const fs::path& folder, int slot);

}  // namespace tessaline::tools
