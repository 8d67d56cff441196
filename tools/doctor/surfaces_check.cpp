/*
 * Shows how the module's own reader takes data\surfaud.dat: which ground each surface gets, why,
 * and which lines are skipped. ReportSurfaces probes the file first, then lets ReadSurfaceFile
 * fill the engine's surfaceMap while a callback gathers the lines, and builds the table and counts
 * from both. A file that is missing, not regular or too large ends the report early. The
 * inspection's engine is written to: its surfaceMap is cleared and refilled here.
 */
#include "surfaces_check.hpp"

#include <sstream>
#include <vector>

#include "catalog/sound_categories.hpp"
#include "catalog/surface_file.hpp"
#include "events/step_engine.hpp"
#include "module_view.hpp"
#include "sound_reading.hpp"

namespace tessaline {

namespace {

// The result is a format string: the flag texts hold one %d for the flag column, and the others
// leave that argument unused. A new text may hold no other conversion, since the caller passes one
// int.
const char* OutcomeText(SurfaceLineOutcome outcome) {
  switch (outcome) {
    case SurfaceLineOutcome::kStored:
      return "stored";
    case SurfaceLineOutcome::kComment:
      return "comment";
    case SurfaceLineOutcome::kBlank:
      return "empty line";
    case SurfaceLineOutcome::kNoName:
      return "no name (only blanks)";
    case SurfaceLineOutcome::kFlagMissing:
      return "flag %d missing";
    case SurfaceLineOutcome::kFlagNotNumber:
      return "flag %d is not a number";
    case SurfaceLineOutcome::kFlagOutOfRange:
      return "flag %d does not fit in 32 bits";
    case SurfaceLineOutcome::kPastLimit:
      return "past 256 surfaces";
  }
  return "?";
}

void ReportSurfaces(StepEngine& engine, Platform& platform, const Install& install,
                    std::ostream& out) {
  std::string path = install.hostDir + "\\data\\surfaud.dat";
  FileRead probe = Probe(platform, path);
  out << "\nSurfaces: " << Shown(path);
  if (probe == FileRead::notRegular) {
    out << " (not a regular file: skipped, never opened; every surface sounds as concrete)\n";
    return;
  }
  // A file that is too large goes on to the reader, whose answer below leads to the line with its
  // size.
  if (probe != FileRead::ok && probe != FileRead::tooLarge) {
    out << " (not found or unreadable: every surface sounds as concrete)\n";
    return;
  }
  out << "\n";

  // The module's own reader, heard line by line.
  struct Stored {
    int id;
    size_t line;
    std::string name;
    uint8_t category;
    SurfaceCategoryReason reason;
    int column;
  };
  std::vector<Stored> stored;
  BoundedList skipped;
  size_t comments = 0, empty = 0;
  // Cleared first, so that nothing left from an earlier reading shows up in the report.
  engine.surfaceMap.fill(0);
  FileRead read = ReadSurfaceFile(engine, path, [&](const SurfaceLineReport& r) {
    switch (r.outcome) {
      case SurfaceLineOutcome::kStored:
        // The name is copied into a string, so the entry does not lean on the line report once the
        // callback has returned.
        stored.push_back(Stored{r.surfaceId, r.lineNumber, std::string(r.name), r.category,
                                r.reason, r.flagColumn});
        break;
      case SurfaceLineOutcome::kComment:
        ++comments;
        break;
      case SurfaceLineOutcome::kBlank:
        ++empty;
        break;
      case SurfaceLineOutcome::kPastLimit:
        skipped.Add(
            Format("line %zu and after: not read, 256 surfaces are already stored", r.lineNumber));
        break;
      default:
        // Counted past the limit, not kept: a file of millions of bad lines stays small here.
        if (skipped.size() >= kListLimit) {
          skipped.Add("");
        } else {
          skipped.Add(Format("line %zu: ", r.lineNumber) +
                      Format(OutcomeText(r.outcome), r.flagColumn) + ": \"" + Quoted(r.line) +
                      "\"");
        }
        break;
    }
  });
  if (read == FileRead::tooLarge) {
    uint64_t size = 0;
    platform.FileStampOf(path, &size, nullptr);
    out << Format(
        "  %llu bytes, over the %llu MiB the module reads: it reads none of it, and "
        "every surface sounds as concrete\n",
        static_cast<unsigned long long>(size),
        static_cast<unsigned long long>(kMaxSurfaceFileBytes >> 20));
    return;
  }

  // What the module stored, which the report must match.
  auto categoryOf = [&](const Stored& s) { return engine.surfaceMap[static_cast<size_t>(s.id)]; };
  if (install.everyFile) {
    out << "  id   category     why                name (line)\n";
    for (const Stored& s : stored) {
      std::string why = s.reason == SurfaceCategoryReason::kBuiltInName ? "built-in name"
                        : s.reason == SurfaceCategoryReason::kFlagColumn
                            ? Format("flag column %d", s.column)
                            : std::string("default");
      out << Format("  %-4d %-12s %-18s ", s.id, SoundCategoryTable[categoryOf(s)].name,
                    why.c_str())
          << Quoted(s.name, 40) << Format(" (%zu)", s.line) << "\n";
    }
  }
  // Counted through categoryOf, that is from the engine's map by surface id, and not from the
  // category the line report gave.
  size_t perGround[kCategoryCount] = {};
  BoundedList unmaterial;
  for (const Stored& s : stored) {
    ++perGround[categoryOf(s)];
    if (s.reason == SurfaceCategoryReason::kDefault) {
      unmaterial.Add(Quoted(s.name, 40) + Format(" (line %zu)", s.line));
    }
  }
  std::string counts;
  for (int c = 0; c < kCategoryCount; ++c) {
    if (perGround[c] == 0) continue;
    // The separator depends on whether counts is still empty, not on c, because grounds without
    // surfaces are left out.
    counts +=
        Format("%s%zu %s", counts.empty() ? "" : ", ", perGround[c], SoundCategoryTable[c].name);
  }
  out << "  " << Plural(stored.size(), "surface", "surfaces") << " in the file"
      << (counts.empty() ? "" : ": " + counts);
  // Ids start at 0 and only stored lines take one: 40 stored surfaces fill 0 to 39, so the text
  // names 40..255. With all 256 stored no id is left to name.
  if (stored.size() < 256) {
    out << Format("; ids %zu..255 are not in it and sound as concrete", stored.size());
  }
  out << "\n";
  if (!unmaterial.empty()) {
    out << "  concrete for want of a material (no flag set, no built-in name): "
        << unmaterial.Joined(", ") << "\n";
  }
  out << Format("  %zu comment lines and %zu empty lines were passed over\n", comments, empty);
  if (!skipped.empty()) {
    out << "  skipped lines (they take no id, so the next good line takes it):\n";
    skipped.Print(out, "    ");
  }
}

}  // namespace

Findings CheckSurfaces(const Inspection& inspection) {
  std::ostringstream out;
  ReportSurfaces(inspection.engine, inspection.view, inspection.install, out);
  Findings found;
  found.report = out.str();
  return found;
}

}  // namespace tessaline
