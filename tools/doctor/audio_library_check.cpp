/*
 * Judges the bass.dll beside the host's program in stages: the file can be read, it parses as a
 * whole PE image, it is built for 32-bit x86, its export table stays inside the file, and it
 * exports the names the module needs. The first stage that fails writes its line, adds one remedy
 * and ends the check. The text goes through a string stream into the report, while remedies and
 * notes go straight into the verdict.
 */
#include "audio_library_check.hpp"

#include <algorithm>
#include <sstream>
#include <vector>

#include "audio/audio_library.hpp"
#include "common/report/printable.hpp"
#include "module_view.hpp"
#include "pe_image.hpp"

namespace tessaline {

namespace {

void ReportAudioLibrary(Platform& platform, const Install& install, bool liveReload,
                        std::ostream& out, Findings& verdict) {
  // LoadLibraryA looks beside the host's program first.
  std::string path = install.hostDir + "\\bass.dll";
  out << "\nAudio library: " << Shown(path) << "\n";
  std::vector<uint8_t> file;
  FileRead read = platform.ReadFileAtMost(path, kMaxProgramBytes, file);
  if (read == FileRead::missing) {
    out << "  not found beside the host executable\n";
    verdict.silentBecause.push_back("put bass.dll (32-bit) into " + Shown(install.hostDir));
    return;
  }
  PeImage image;
  std::string error;
  // A missing file was dealt with above because its remedy is to add one. A failed read, a failed
  // parse and a damaged image all meet in error, since they share the remedy of replacing the
  // file.
  if (read != FileRead::ok) {
    error = std::string(FileReadText(read)) +
            (read == FileRead::notRegular ? ": skipped, never opened" : "");
  } else if (ParsePeImage(file, image, error)) {
    std::string damage = PeImageDamage(image, file.size());
    if (!damage.empty()) error = "damaged or incomplete: " + tools::Printable(damage);
  }
  if (!error.empty()) {
    out << "  " << error << "\n";
    verdict.silentBecause.push_back("replace " + Shown(path) + " with the 32-bit bass.dll");
    return;
  }
  // 0x14C is the PE machine number of 32-bit x86; a 64-bit x86 library, 0x8664, stops here.
  if (image.machine != 0x14C) {
    out << Format("  not a 32-bit library (machine 0x%X): the 32-bit host cannot load it\n",
                  image.machine);
    verdict.silentBecause.push_back("replace " + Shown(path) + " with the 32-bit bass.dll");
    return;
  }
  // The module's own rule: it does not look a name up in a table that reaches outside.
  std::string tableDamage = ExportTableDamage(FileImageLayout(image, file));
  if (!tableDamage.empty()) {
    out << "  damaged export table: " << tools::Printable(tableDamage)
        << "; the module leaves it alone, as if missing\n";
    verdict.silentBecause.push_back("replace " + Shown(path) + " with the 32-bit bass.dll");
    return;
  }
  std::vector<std::string> exports = PeExportNames(image, file);
  // Each name goes in with a leading space, so the list can follow "lacks" and "exports" directly,
  // and an empty string means that nothing is missing.
  std::string missing;
  for (const char* name : kBassExportNames) {
    if (std::find(exports.begin(), exports.end(), name) == exports.end()) {
      missing += std::string(" ") + name;
    }
  }
  // Reloading sounds frees the old samples, which needs one more entry point.
  if (liveReload && std::find(exports.begin(), exports.end(), "BASS_SampleFree") == exports.end()) {
    out << "  lacks BASS_SampleFree: with LiveReload on the settings reload, the sounds do not\n";
    verdict.notes.push_back("sounds will not reload while the game runs (no BASS_SampleFree)");
  }
  if (missing.empty()) {
    out << "  32-bit, exports the six entry points the module uses\n";
  } else {
    out << "  lacks" << missing << "\n";
    verdict.silentBecause.push_back("replace " + Shown(path) + " with a bass.dll that exports" +
                                    missing);
  }
}

}  // namespace

Findings CheckAudioLibrary(const Inspection& inspection) {
  Findings verdict;
  std::ostringstream out;
  ReportAudioLibrary(inspection.view, inspection.install, inspection.before.liveReload, out,
                     verdict);
  verdict.report = out.str();
  return verdict;
}

}  // namespace tessaline
