#include "journal.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "common/report/printable.hpp"

namespace tessaline::tools {

namespace {

constexpr const char* kHeader = "tessaline-import journal 1";

std::string Shown(const fs::path& path) {
  return Printable(TextOf(path));
}

// A field of a line: tabs, line ends and the escape itself written as %XX.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

bool Unescaped(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int value = 0;
    if (std::sscanf(text.substr(i + 1, 2).c_str(), "%2x", &value) != 1) return false;
    out += static_cast<char>(value);
    i += 2;
  }
  return true;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// A path read from a journal stays inside the sounds folder: relative, and never "..".
bool Inside(const fs::path& relative) {
  if (relative.empty() || relative.is_absolute() || relative.has_root_name() ||
      relative.has_root_directory()) {
    return false;
  }
  for (const fs::path& part : relative) {
    if (part == "..") return false;
  }
  return true;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// On the disk before the next change: the folder's entries (names made and moved) as well.
void SyncFolder(const fs::path& folder) {
#if !defined(_WIN32)
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
#else
  (void)folder;
#endif
}

enum class Kind { kFolder, kFile, kMove };

constexpr const char* kKindWords[] = {"folder", "file", "move"};

struct Counts {
  int takenOut = 0;   // new takes moved back to their part names (and then removed)
  int movedBack = 0;  // old takes moved back where they were
  int removed = 0;    // part files removed
};

}  // namespace

bool IsPartName(const std::string& name) {
  const std::string prefix = ".tessaline-import-", suffix = ".part";
  return name.size() > prefix.size() + suffix.size() &&
         name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct Journal::Note {
  Kind kind;
  std::string ground;
  fs::path from;  // the folder or file, or what is moved: relative to the sounds folder
  fs::path to;    // where it is moved
};

// The journal file of one ground, open for appending.
struct Journal::File {
  std::string ground;
  fs::path path;
  bool started = false;  // the header is written
  size_t written = 0;    // the notes before this index are in the file
#if defined(_WIN32)
  void* handle = nullptr;
#else
  int fd = -1;
#endif
};

namespace {

// Undoes notes in reverse by what is on the disk: a move only when its target is there and its
// source is free, a part only when it is there, a folder only when it is empty. False, with
// each named, where something could not be put back.
bool UndoNotes(const fs::path& sounds, const std::vector<Journal::Note>& notes, bool keepFolders,
               std::ostream& err, Counts& counts);

}  // namespace

Journal::Journal(fs::path sounds, std::string stamp, std::ostream& err)
    : sounds_(std::move(sounds)), stamp_(std::move(stamp)), err_(err) {}

Journal::~Journal() {
  Undo();
  CloseFiles(false);
}

void Journal::Add(const std::string& ground, Note note) {
  note.ground = ground;
  note.from = note.from.lexically_relative(sounds_);
  if (!note.to.empty()) note.to = note.to.lexically_relative(sounds_);
  notes_.push_back(std::move(note));
}

bool Journal::MakeFolders(const std::string& ground, const fs::path& folder, std::string& why) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path at = folder; !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    Add(ground, {Kind::kFolder, {}, *it, {}});
    if (!Flush(why)) return false;
    if (!fs::create_directory(*it, ec) && ec) {
      why = ec.message();
      return false;
    }
  }
  return true;
}

void Journal::WillWrite(const std::string& ground, const fs::path& file) {
  Add(ground, {Kind::kFile, {}, file, {}});
}

void Journal::WillMove(const std::string& ground, const fs::path& from, const fs::path& to) {
  Add(ground, {Kind::kMove, {}, from, to});
}

bool Journal::Open(const std::string& ground, std::string& why) {
  File file;
  file.ground = ground;
  file.path = sounds_ / PathOf(ground) / kJournalFileName;
#if defined(_WIN32)
  HANDLE h = CreateFileW(file.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = LastErrorText();
    return false;
  }
  file.handle = h;
#else
  file.fd = open(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file.fd < 0) {
    why = ErrnoText(errno);
    return false;
  }
#endif
  files_.push_back(file);
  return Flush(why);
}

bool Journal::Flush(std::string& why) {
  for (File& file : files_) {
    std::string text;
    if (!file.started) {
      text =
          std::string(kHeader) + "\t" + std::to_string(ProcessId()) + "\t" + Escaped(stamp_) + "\n";
    }
    bool any = !file.started;
    for (size_t i = file.written; i < notes_.size(); ++i) {
      const Note& note = notes_[i];
      if (note.ground != file.ground) continue;
      text.append(kKindWords[static_cast<int>(note.kind)]).append("\t");
      text.append(Escaped(TextOf(note.from.generic_u8string())));
      if (note.kind == Kind::kMove)
        text.append("\t").append(Escaped(TextOf(note.to.generic_u8string())));
      text.append("\n");
      any = true;
    }
    if (!any) continue;
#if defined(_WIN32)
    HANDLE h = static_cast<HANDLE>(file.handle);
    for (size_t done = 0; done < text.size();) {
      DWORD wrote = 0;
      if (!WriteFile(h, text.data() + done, static_cast<DWORD>(text.size() - done), &wrote,
                     nullptr) ||
          wrote == 0) {
        why = LastErrorText();
        return false;
      }
      done += wrote;
    }
    if (!FlushFileBuffers(h)) {
      why = LastErrorText();
      return false;
    }
#else
    for (size_t done = 0; done < text.size();) {
      ssize_t wrote = write(file.fd, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        why = ErrnoText(wrote < 0 ? errno : ENOSPC);
        return false;
      }
      done += static_cast<size_t>(wrote);
    }
    if (fsync(file.fd) != 0) {
      why = ErrnoText(errno);
      return false;
    }
#endif
    file.started = true;
    file.written = notes_.size();
  }
  return true;
}

void Journal::CloseFiles(bool remove) {
  for (File& file : files_) {
#if defined(_WIN32)
    if (file.handle != nullptr) CloseHandle(static_cast<HANDLE>(file.handle));
    file.handle = nullptr;
    if (remove) DeleteFileW(file.path.c_str());
#else
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    if (remove) unlink(file.path.c_str());
#endif
  }
  files_.clear();
}

void Journal::Commit() {
  // The names made are on the disk before the journal that could undo them goes.
  for (const File& file : files_) SyncFolder(file.path.parent_path());
  CloseFiles(true);
  notes_.clear();
}

bool Journal::Undo(bool keepFolders) {
  if (notes_.empty()) {
    CloseFiles(true);
    return true;
  }
  Counts counts;
  bool whole = UndoNotes(sounds_, notes_, keepFolders, err_, counts);
  // Put back: the journal goes. Not put back: it stays, for the next run to finish.
  CloseFiles(whole);
  if (!whole || !keepFolders) {
    notes_.clear();
  } else {
    std::vector<Note> folders;
    for (Note& note : notes_) {
      if (note.kind == Kind::kFolder) folders.push_back(std::move(note));
    }
    notes_ = std::move(folders);
  }
  return whole;
}

namespace {

bool UndoNotes(const fs::path& sounds, const std::vector<Journal::Note>& notes, bool keepFolders,
               std::ostream& err, Counts& counts) {
  bool whole = true;
  for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
    const fs::path from = sounds / it->from;
    std::error_code ec;
    std::string why;
    switch (it->kind) {
      case Kind::kFolder:
        // Only when empty: anything someone else put there stays.
        if (!keepFolders) fs::remove(from, ec);
        break;
      case Kind::kFile:
        if (IsPartName(TextOf(from.filename())) && Exists(from)) {
          if (!fs::remove(from, ec) && ec) {
            err << "import: could not remove " << Shown(from) << ": " << ec.message() << "\n";
            whole = false;
          } else {
            ++counts.removed;
          }
        }
        break;
      case Kind::kMove: {
        const fs::path to = sounds / it->to;
        if (!Exists(to) || Exists(from)) break;  // not made, or already put back
        if (!MoveNoReplace(to, from, why)) {
          err << "import: could not move " << Shown(to) << " back to " << Shown(from) << ": " << why
              << "\n";
          whole = false;
        } else if (IsPartName(TextOf(from.filename()))) {
          ++counts.takenOut;
        } else {
          ++counts.movedBack;
        }
        break;
      }
    }
  }
  return whole;
}

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Removes the part files in folder that no run is writing (the caller holds the lock).
int RemoveStrayParts(const fs::path& folder, std::ostream& err, bool& whole) {
  int removed = 0;
  std::error_code ec;
  std::vector<fs::path> parts;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (IsPartName(TextOf(it->path().filename()))) parts.push_back(it->path());
  }
  for (const fs::path& part : parts) {
    if (fs::remove(part, ec)) {
      ++removed;
    } else if (ec) {
      err << "import: could not remove " << Shown(part) << ": " << ec.message() << "\n";
      whole = false;
    }
  }
  return removed;
}

}  // namespace

bool HasJournal(const fs::path& sounds, const std::string& ground) {
  return Exists(sounds / PathOf(ground) / kJournalFileName);
}

Recovery RecoverGround(const fs::path& sounds, const std::string& ground, std::ostream& err) {
  Recovery result;
  const fs::path folder = sounds / PathOf(ground);
  const fs::path path = folder / kJournalFileName;
  if (!Exists(path)) {
    // A part file with no journal: an import killed before it wrote one, or one that kept none.
    int removed = RemoveStrayParts(folder, err, result.whole);
    if (removed > 0) {
      result.found = true;
      err << "import: removed " << Plural(removed, "unfinished take", "unfinished takes")
          << " (.part) that an import cut off had left in " << Shown(folder) << "\n";
    }
    return result;
  }
  result.found = true;
  std::string text;
  {
    // Closed before the journal is removed: Windows removes no file that is open.
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    text = whole.str();
  }
  // Only whole lines: a note cut off by the kill was written before its change began.
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  std::vector<Journal::Note> notes;
  std::string process = "?", started = "?";
  bool readable = !lines.empty() && lines[0].rfind(kHeader, 0) == 0;
  if (readable) {
    std::vector<std::string> head = Fields(lines[0]);
    if (head.size() >= 3) {
      process = head[1];
      Unescaped(head[2], started);
    }
  }
  for (size_t i = 1; readable && i < lines.size(); ++i) {
    std::vector<std::string> fields = Fields(lines[i]);
    int kind = -1;
    for (int k = 0; k < 3; ++k) {
      if (!fields.empty() && fields[0] == kKindWords[k]) kind = k;
    }
    std::string from, to;
    const size_t want = kind == static_cast<int>(Kind::kMove) ? 3 : 2;
    if (kind < 0 || fields.size() != want || !Unescaped(fields[1], from) ||
        (want == 3 && !Unescaped(fields[2], to))) {
      readable = false;
      break;
    }
    Journal::Note note{static_cast<Kind>(kind), ground, PathOf(from), PathOf(to)};
    if (!Inside(note.from) || (want == 3 && !Inside(note.to))) {
      readable = false;
      break;
    }
    notes.push_back(std::move(note));
  }
  if (!readable) {
    err << "import: " << Shown(path) << " is not a journal this import can read: nothing done in "
        << Shown(folder) << "; look at the folder, then remove that file\n";
    result.whole = false;
    return result;
  }

  for (const Journal::Note& note : notes) {
    if (note.kind == Kind::kFolder && note.from == PathOf(ground)) result.madeGround = true;
  }
  // The run had made every change it meant to when each part was named and each other move
  // made (its source gone, unless a later move put a new take under that name): then it is
  // kept. Otherwise all of it is undone.
  std::map<fs::path, fs::path> lastMove;
  std::set<fs::path> targets;
  for (const Journal::Note& note : notes) {
    if (note.kind != Kind::kMove) continue;
    lastMove[note.from] = note.to;
    targets.insert(note.to);
  }
  bool complete = !lastMove.empty();
  for (const Journal::Note& note : notes) {
    if (note.kind == Kind::kFile && (!lastMove.count(note.from) || Exists(sounds / note.from)))
      complete = false;
  }
  for (const auto& [from, to] : lastMove) {
    if (!Exists(sounds / to) || (!targets.count(from) && Exists(sounds / from))) complete = false;
  }
  const std::string who = "an import into " + Shown(folder) + " (process " + Printable(process) +
                          ", " + Printable(started) + ") was cut off";
  Counts counts;
  if (!complete) result.whole = UndoNotes(sounds, notes, false, err, counts);
  counts.removed += RemoveStrayParts(folder, err, result.whole);
  if (!result.whole) {
    err << "import: " << who << "; it is not all back (above): mend the cause and run import "
        << "--recover\n";
    return result;
  }
  std::error_code ec;
  fs::remove(path, ec);
  if (complete) {
    err << "import: " << who << " after its last change: its takes are whole and stay\n";
    return result;
  }
  err << "import: " << who << "; put back as it was before it: ";
  std::vector<std::string> done;
  if (counts.takenOut > 0)
    done.push_back("took out " + Plural(counts.takenOut, "new take", "new takes"));
  if (counts.movedBack > 0)
    done.push_back("moved " + Plural(counts.movedBack, "take", "takes") + " back");
  // A take taken out is a part file again, and removed as one: counted once.
  const int unfinished = counts.removed - std::min(counts.removed, counts.takenOut);
  if (unfinished > 0)
    done.push_back("removed " + Plural(unfinished, "unfinished take", "unfinished takes"));
  if (done.empty()) done.push_back("nothing had changed");
  for (size_t i = 0; i < done.size(); ++i) err << (i > 0 ? ", " : "") << done[i];
  err << "\n";
  return result;
}

}  // namespace tessaline::tools
