// What a run changes in a sounds folder, noted before each change: in memory, to undo it when
// the run fails or is interrupted, and on disk in each ground folder it changes, so that a run
// that was killed (or lost its power) is put back by the next import that locks the folder.
// Every note is undone by looking at what is on the disk, so undoing twice, or after a note
// whose change never happened, does no harm.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/report/import_files.hpp"
#include "file_ops.hpp"

namespace tessaline::tools {

// Whether name is one a run writes its takes under before naming them.
bool IsPartName(const std::string& name);

class Journal {
 public:
  // Paths in the notes are relative to the sounds folder.
  Journal(fs::path sounds, std::string stamp, std::ostream& err);
  // An exception on the way out undoes what was done, as a failure would.
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Starts the journal file of a ground folder (locked by the caller): the notes made from now
  // on for that ground go there too, the notes made for it before included.
  bool Open(const std::string& ground, std::string& why);
  // Makes folder and the missing folders above it, each noted first, for ground.
  bool MakeFolders(const std::string& ground, const fs::path& folder, std::string& why);
  // A file about to be written (only a part file), and a move about to be made.
  void WillWrite(const std::string& ground, const fs::path& file);
  void WillMove(const std::string& ground, const fs::path& from, const fs::path& to);
  // Puts the notes since the last flush on the disk: the changes they announce may follow.
  bool Flush(std::string& why);

  // The end reached: the changes stay and the journal files go.
  void Commit();
  // Undoes every change in reverse; false (each named) where something could not be put back,
  // and then the journal files stay for a later run to finish it. With keepFolders, the
  // folders made stay (a folder lock's file may still be in one) for a second call.
  bool Undo(bool keepFolders = false);
  // Whether some change was noted (and not yet undone or committed).
  bool Empty() const { return notes_.empty(); }

  struct Note;

 private:
  struct File;
  void Add(const std::string& ground, Note note);
  void CloseFiles(bool remove);

  fs::path sounds_;
  std::string stamp_;
  std::ostream& err_;
  std::vector<Note> notes_;
  std::vector<File> files_;
};

// What putting back a dead run's journal found and did.
struct Recovery {
  bool found = false;       // a journal was there
  bool whole = true;        // everything is back (or the run was complete), and the journal is gone
  bool madeGround = false;  // that run made the ground folder: it may go once it is unlocked
};

// Puts sounds/<ground> back as it was before the run whose journal it holds, or, when that run
// had made every change it meant to, keeps them: either way what was done is said on err.
// Part files no journal names are removed too. The caller holds the folder's lock.
Recovery RecoverGround(const fs::path& sounds, const std::string& ground, std::ostream& err);

// Whether sounds/<ground> holds a dead run's journal (for a dry run, which takes no lock).
bool HasJournal(const fs::path& sounds, const std::string& ground);

}  // namespace tessaline::tools
