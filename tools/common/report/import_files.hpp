// The names import leaves in a sounds folder, none of which the module ever reads: import
// writes them, the doctor recognises them.
#pragma once

namespace tessaline::tools {

// Where the replaced takes go: a folder of the sounds folder the module never reads.
constexpr const char* kReplacedFolder = "_replaced";
// The lock file's name: no bank pattern matches it, nor its 8.3 short name (no ".wav").
constexpr const char* kLockFileName = ".tessaline-import.lock";
// The journal's name in a ground folder: no bank pattern matches it, nor its 8.3 short name
// (no ".wav"). It exists only while its run holds the folder's lock, so one found by a run
// holding that lock is a dead run's.
constexpr const char* kJournalFileName = ".tessaline-import.journal";

}  // namespace tessaline::tools
