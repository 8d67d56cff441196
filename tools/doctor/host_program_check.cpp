/*
 * Finds which program in the host folder is the game's, and predicts what the module's installer
 * would do with it. Each candidate is read from disk and parsed, and the bytes at its hook sites
 * go through the installer's own planning function; the program with the most accepted sites is
 * taken as the host. Its sites are then described one by one in the report, while whatever would
 * silence the module or cost it a feature goes into the verdict. A host that cannot be examined,
 * or that is damaged, ends the report before the sites.
 */
#include "host_program_check.hpp"

#include <algorithm>
#include <sstream>
#include <vector>

#include "common/report/printable.hpp"
#include "host/code_patch.hpp"
#include "host/host_game.hpp"
#include "module_view.hpp"
#include "pe_image.hpp"

namespace tessaline {

namespace {

// The plan is made only for a mapped site; otherwise it keeps its default state.
struct SiteResult {
  bool mapped = false;
  uint8_t bytes[kLongestPatchBytes]{};
  CodePatchPlan plan;
};

struct ExeCheck {
  std::string name;
  std::string error;   // why it could not be examined at all
  std::string damage;  // why Windows would refuse to start it, though its sites can be read
  SiteResult sites[kHookSiteCount];
  int accepted = 0;
};

// A failure leaves accepted at 0, so such a file is chosen only if no candidate has an accepted
// site. Damage does not end the check: a truncated game can still win by its sites and be reported
// as damaged.
ExeCheck CheckExe(Platform& platform, const std::string& directory, const std::string& name) {
  ExeCheck check;
  check.name = name;
  std::vector<uint8_t> file;
  FileRead read = platform.ReadFileAtMost(directory + "\\" + name, kMaxProgramBytes, file);
  if (read != FileRead::ok) {
    check.error = std::string(FileReadText(read)) +
                  (read == FileRead::notRegular ? ": skipped, never opened" : "");
    return check;
  }
  PeImage image;
  if (!ParsePeImage(file, image, check.error)) return check;
  check.damage = tools::Printable(PeImageDamage(image, file.size()));
  // 0x14C is the PE machine number of 32-bit x86; the header kind must agree with it.
  if (image.machine != 0x14C || image.pe32Plus) {
    check.error = "not a 32-bit program";
    return check;
  }
  for (int i = 0; i < kHookSiteCount; ++i) {
    const HookSite& site = kHookSites[i];
    SiteResult& r = check.sites[i];
    // Writes site.length bytes, so no site may be longer than kLongestPatchBytes.
    r.mapped = ReadImageBytes(image, file, site.address, r.bytes, site.length);
    if (!r.mapped) continue;
    // The installer's own decision, made on the bytes of the file.
    r.plan = PlanCodePatch(r.bytes, site.address, site.bytes, site.length, 0, 0);
    if (r.plan.accepted) ++check.accepted;
  }
  return check;
}

// The package's own programs, which an install puts beside the game: never the host.
constexpr const char* kPackagePrograms[] = {"doctor.exe", "import.exe", "preview.exe"};

bool IsPackageProgram(const char* name) {
  for (const char* program : kPackagePrograms) {
    if (SameNameIgnoringCase(name, program)) return true;
  }
  return false;
}

void ReportHookSites(Platform& platform, const Install& install, std::ostream& out,
                     Findings& verdict) {
  std::vector<std::string> names;
  std::string self = BaseName(ModuleFileName(nullptr));
  platform.FindFiles(install.hostDir + "\\*.exe", [&](const char* name) {
    // The running doctor is left out by its actual file name, which also covers a renamed copy
    // that the package list would miss.
    if (!SameNameIgnoringCase(name, self) && !IsPackageProgram(name)) names.push_back(name);
  });
  // Sorting makes the choice between equal candidates independent of the order in which the folder
  // is listed.
  std::sort(names.begin(), names.end());
  out << "\nHost executable: ";
  if (names.empty()) {
    out << "no .exe in " << Shown(install.hostDir) << "\n";
    verdict.silentBecause.push_back(
        "no host executable found: run the doctor in the game folder, or give --host-dir");
    return;
  }
  // The one with the most sites the installer accepts is the host.
  std::vector<ExeCheck> checks;
  for (const std::string& name : names) checks.push_back(CheckExe(platform, install.hostDir, name));
  const ExeCheck* best = &checks[0];
  for (const ExeCheck& c : checks) {
    // Strictly more, so the first in name order wins a tie: counts 0, 3, 3 choose the second
    // program.
    if (c.accepted > best->accepted) best = &c;
  }
  std::string exe = Shown(install.hostDir + "\\" + best->name);
  out << exe;
  if (checks.size() > 1) {
    out << Format(" (chosen from %zu programs:", checks.size());
    for (size_t i = 0; i < checks.size(); ++i) {
      // The list is cut in name order, so the chosen program may be among those not shown; it is
      // already named above.
      if (i == kListLimit) {
        out << Format(" ... and %zu more", checks.size() - kListLimit);
        break;
      }
      out << " " << tools::Printable(checks[i].name)
          << Format("=%d/%d", checks[i].accepted, kHookSiteCount);
    }
    out << ")";
  }
  out << "\n";
  if (!best->error.empty()) {
    out << "  " << best->error << "\n";
    verdict.silentBecause.push_back(exe + " is not the host game's program: " + best->error);
    return;
  }
  if (!best->damage.empty()) {
    // Windows refuses to start such a file, whatever bytes its hook sites hold.
    out << "  damaged or incomplete: " << best->damage << "\n";
    verdict.silentBecause.push_back("the game's executable is damaged or incomplete (" + exe +
                                    "): install the game again or repair it");
    return;
  }

  out << "  (bytes read from the file on disk; a packed program may hold other bytes once "
         "running)\n";
  // Stays true until a hook other than the sprint hook is refused. The sprint hook must therefore
  // come after the others in kHookSites, or its line would be written too early to know.
  bool firstTwo = true;
  for (int i = 0; i < kHookSiteCount; ++i) {
    const HookSite& site = kHookSites[i];
    const SiteResult& r = best->sites[i];
    std::string line = Format("  %-13s 0x%06X: ", site.name, site.address);
    bool ok = r.plan.accepted;
    // The installer's own words for what it would make of these bytes, as the log gives them.
    const char* outcome = PatchOutcomeText(PlannedOutcome(r.plan));
    // The sprint hook is installed only after the other two.
    bool tried = i != kSprintHook || firstTwo;
    if (!r.mapped) {
      line += "not inside the program's image";
    } else if (ok && !r.plan.chained) {
      line += "expected bytes " + Hex(r.bytes, site.length);
      if (tried) line += ": will be patched";
    } else if (ok) {
      // The operand of an x86 near jump: four little-endian bytes after the opcode, counted from
      // the end of the 5-byte instruction. A backward jump works by 32-bit wraparound: at 0x401000
      // the bytes F0 FF FF FF mean -16, so the target is 0x401005 - 0x10 = 0x400FF5. The cast
      // keeps the top byte from being shifted into the sign bit of an int.
      uint32_t displacement = static_cast<uint32_t>(r.bytes[1]) | r.bytes[2] << 8 |
                              r.bytes[3] << 16 | static_cast<uint32_t>(r.bytes[4]) << 24;
      line += Format("another patch's jump to 0x%08X (", site.address + 5 + displacement) +
              Hex(r.bytes, 5) + ")";
      if (tried) line += ": will be chained to it";
    } else {
      line += "other bytes " + Hex(r.bytes, site.length) + " (expected " +
              Hex(site.bytes, site.length) + ")";
      if (tried) line += std::string(": refused; ") + outcome;
    }
    if (!tried) line += ": not tried, since a hook above is refused";
    out << line << "\n";
    // An untried sprint hook adds no note, since the refusal above it already silences the module.
    if (!tried) continue;
    if (i != kSprintHook) {
      if (!ok) {
        firstTwo = false;
        out << "                  without it the module starts no worker: it stays silent and "
               "the host keeps its own sounds\n";
      }
    } else if (!ok) {
      out << "                  without it there are no sprint-animation steps; all else "
             "works\n";
      verdict.notes.push_back("no sprint-animation steps (the sprint hook site is refused)");
    }
  }
  // Added once after the loop, so two refused hooks still give a single reason.
  if (!firstTwo) {
    verdict.silentBecause.push_back(
        "the host executable is not the version the module is made for (or another mod "
        "changed its code): use the unmodified host executable");
  }
}

}  // namespace

Findings CheckHostProgram(const Inspection& inspection) {
  Findings verdict;
  std::ostringstream out;
  ReportHookSites(inspection.view, inspection.install, out, verdict);
  verdict.report = out.str();
  return verdict;
}

}  // namespace tessaline
