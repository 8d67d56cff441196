/*
 * Looks at the direct contents of the module's sounds folder and tells which of them the module
 * will not read. CheckStrays hands ReportStrays a string stream and an empty Findings; the scan
 * fills a list for the text and records each stray in the verdict, and the stream's text becomes
 * the report. Ground folders, damage and files that do not look like sounds are passed over in
 * silence.
 */
#include "strays_check.hpp"

#include <cstring>
#include <sstream>

#include "catalog/sound_categories.hpp"
#include "common/report/printable.hpp"
#include "doctor_paths.hpp"
#include "module_view.hpp"
#include "sound_report.hpp"

namespace tessaline {

namespace {

// "concrete, dirt, ... water and wood": every ground, as the report names them.
std::string GroundList() {
  std::string list;
  for (int c = 0; c < kCategoryCount; ++c) {
    // The last name gets " and " and the ones between get a comma: three names a, b, c give "a, b
    // and c".
    if (c > 0) list += c + 1 == kCategoryCount ? " and " : ", ";
    list += SoundCategoryTable[c].name;
  }
  return list;
}

// What lies directly in sounds\: folders that are no ground, and sounds that are in none.
void ReportStrays(Platform& platform, const std::string& soundsDir, const Install& install,
                  std::ostream& out, Findings& verdict) {
  BoundedList strays(install.everyFile, true);
  platform.FindFiles(soundsDir + "*", [&](const char* entry) {
    if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) return;
    std::string name = tools::Printable(entry);
    // The raw entry serves for the disk and the comparisons; name has been through Printable and
    // is for text.
    if (!IsFolder(soundsDir + entry)) {
      if (!LooksLikeSoundFile(entry)) return;
      strays.Add(name +
                 ": never read: the module reads sounds only from the ground folders; "
                 "move it into one, such as " +
                 Shown("sounds\\concrete\\"));
      verdict.neverRead.Add(Shown("sounds\\") + name);
      verdict.problems.Add(Problem::kNeverRead);
      return;
    }
    if (SameNameIgnoringCase(entry, "damage")) return;
    for (const SoundCategory& category : SoundCategoryTable) {
      if (SameNameIgnoringCase(entry, category.name)) return;
    }
    if (SameNameIgnoringCase(entry, "_replaced")) {
      // Listed for information: unlike the strays, it adds nothing to neverRead or problems.
      strays.Add(name + Shown("\\") +
                 ": where import moves the takes it replaces; the module never reads it");
      return;
    }
    strays.Add(name + Shown("\\") + ": never read: not a ground folder (the grounds are " +
               GroundList() + "; and damage)");
    verdict.neverRead.Add(Shown("sounds\\") + name + Shown("\\"));
    verdict.problems.Add(Problem::kNeverRead);
  });
  strays.Print(out, "  ");
}

}  // namespace

Findings CheckStrays(const Inspection& inspection) {
  Findings verdict;
  std::ostringstream out;
  ReportStrays(inspection.view, inspection.install.moduleDir + "\\sounds\\", inspection.install,
               out, verdict);
  verdict.report = out.str();
  return verdict;
}

}  // namespace tessaline
