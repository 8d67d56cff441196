#include "doctor.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "audibility_check.hpp"
#include "audio_library_check.hpp"
#include "banks_check.hpp"
#include "common/report/printable.hpp"
#include "events/step_engine.hpp"
#include "host_program_check.hpp"
#include "long_paths_check.hpp"
#include "module_view.hpp"
#include "platform/os.hpp"
#include "settings_check.hpp"
#include "sound_reading.hpp"
#include "strays_check.hpp"
#include "surfaces_check.hpp"

#ifndef TESSALINE_VERSION
#define TESSALINE_VERSION "unknown"
#endif

namespace tessaline {

namespace {

// The problems by kind, the fixes that matter most, and again what the module never reads
// and what plays concrete's: what an author acts on, at the end where it is seen.
void PrintVerdictTail(const Findings& verdict, std::ostream& out) {
  if (verdict.problems.Total() > 0) {
    out << "  problems: " << verdict.problems.Counts() << "\n";
    std::vector<std::string> fixes = verdict.problems.Fixes(3);
    out << "  the fixes that matter most:\n";
    for (size_t i = 0; i < fixes.size(); ++i) out << Format("    %zu. ", i + 1) << fixes[i] << "\n";
  }
  if (!verdict.neverRead.empty()) {
    out << "  never read: " << verdict.neverRead.Joined(", ") << "\n";
  }
  if (!verdict.fallbacks.empty()) {
    out << "  plays concrete instead: " << MergedByValue(verdict.fallbacks) << "\n";
  }
  for (const std::string& note : verdict.notes) out << "  note: " << note << "\n";
}

const char kUsage[] =
    "usage: doctor [--module-dir DIR] [--host-dir DIR] [--every-file]\n"
    "  --module-dir DIR  the folder of Tessaline.dll, Tessaline.ini and sounds\\\n"
    "                    (default: doctor's own folder if it holds one of them, else the\n"
    "                    current folder if it does, else doctor's own folder)\n"
    "  --host-dir DIR    the folder of the host game's executable, data\\surfaud.dat and\n"
    "                    bass.dll (default: the first of doctor's own folder, the current\n"
    "                    folder, the module folder and the one above it that holds bass.dll\n"
    "                    or data\\surfaud.dat, else the module folder)\n"
    "  --every-file      list every surface, every bank and every sound file with its format,\n"
    "                    length and level (default: one line per ground, and detail only\n"
    "                    where there is something to fix)\n"
    "exit status: 0 the module will work, 1 it will stay silent, 2 bad arguments,\n"
    "             3 it will play but some sounds will be silence, 4 the doctor could not\n"
    "             finish (out of memory or another resource)\n";

bool HoldsModule(Platform& platform, const std::string& folder) {
  return IsRegularFile(platform, folder + "\\Tessaline.dll") ||
         IsRegularFile(platform, folder + "\\Tessaline.ini") || IsFolder(folder + "\\sounds");
}

bool HoldsHost(Platform& platform, const std::string& folder) {
  return IsRegularFile(platform, folder + "\\bass.dll") ||
         IsRegularFile(platform, folder + "\\data\\surfaud.dat");
}

// The checks in the order the report gives them, the module's own at start-up. A check may
// read what those before it found: the audio library the settings' switches, the paths
// every path the checks above asked for.
constexpr Check kChecks[] = {
    CheckSettings,      // Tessaline.ini
    CheckAudibility,    // every sound the module makes, with those settings
    CheckSurfaces,      // data\surfaud.dat
    CheckBanks,         // the grounds' folders and the hard landings
    CheckStrays,        // what else lies in the sounds folder
    CheckAudioLibrary,  // bass.dll
    CheckHostProgram,   // the game's program and its hook sites
    CheckLongPaths,     // the paths above that are too long to open
};

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        Platform& system, const DoctorStart& start) {
  // Every question the report asks, the module's on Windows, answered on this system.
  ModuleView platform(system);
  std::string moduleDir, hostDir;
  bool moduleGiven = false, hostGiven = false, everyFile = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      out << kUsage;
      return kDoctorWorks;
    }
    if (arg == "--every-file") {
      everyFile = true;
      continue;
    }
    std::string* target = nullptr;
    bool* given = nullptr;
    std::string option = arg.substr(0, arg.find('='));
    if (option == "--module-dir") {
      target = &moduleDir;
      given = &moduleGiven;
    } else if (option == "--host-dir") {
      target = &hostDir;
      given = &hostGiven;
    } else {
      err << "doctor: unknown argument \"" << Quoted(arg) << "\"\n" << kUsage;
      return kDoctorBadArguments;
    }
    if (*given) {
      err << "doctor: " << option << " is given twice\n" << kUsage;
      return kDoctorBadArguments;
    }
    if (option.size() < arg.size()) {
      *target = arg.substr(option.size() + 1);
    } else if (i + 1 < args.size()) {
      *target = args[++i];
    } else {
      err << "doctor: " << option << " needs a folder\n" << kUsage;
      return kDoctorBadArguments;
    }
    if (target->empty()) {
      err << "doctor: " << option << " needs a folder\n" << kUsage;
      return kDoctorBadArguments;
    }
    *given = true;
  }
  std::vector<std::string> candidates = {start.programFolder, start.currentFolder};
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [](const std::string& f) { return f.empty() || !IsFolder(f); }),
                   candidates.end());
  if (candidates.empty()) candidates.push_back(".");
  if (!moduleGiven) {
    moduleDir = candidates[0];
    for (const std::string& folder : candidates) {
      if (HoldsModule(platform, folder)) {
        moduleDir = folder;
        break;
      }
    }
  }
  if (!hostGiven) {
    // The game's own files say which folder is the host's; a module kept in a sub-folder
    // of the game folder has it above. Without them, the module's folder.
    hostDir = moduleDir;
    std::string module = IsFolder(moduleDir) ? AbsoluteFolder(moduleDir) : moduleDir;
    candidates.push_back(module);
    size_t separator = module.find_last_of("\\/");
    if (separator != std::string::npos && separator > 0) {
      candidates.push_back(module.substr(0, separator));
    }
    for (const std::string& folder : candidates) {
      if (HoldsHost(platform, folder)) {
        hostDir = folder;
        break;
      }
    }
  }
  for (auto [option, dir] : {std::pair<const char*, std::string*>{"--module-dir", &moduleDir},
                             std::pair<const char*, std::string*>{"--host-dir", &hostDir}}) {
#if defined(_WIN32)
    if (!IsFolder(*dir) && dir->size() > kModulePathLimit) {
      // Windows itself lets no one open it: what the module meets there too. Elsewhere such
      // a folder opens, and the module's view of it says the same of every path below.
      out << "Tessaline doctor " << TESSALINE_VERSION << "\n"
          << Format("%s: %zu characters: ", option, dir->size()) << Quoted(*dir, 80) << "\n\n"
          << "Verdict: the module will stay silent. To fix:\n"
          << Format(
                 "  - move the game into a shorter folder: this one's path has %zu characters, "
                 "more than the %zu Windows lets the module open (MAX_PATH)\n",
                 dir->size(), kModulePathLimit);
      return kDoctorSilent;
    }
#endif
    if (!IsFolder(*dir)) {
      err << "doctor: " << option << ": no such folder: " << Quoted(*dir, 200) << "\n";
      return kDoctorBadArguments;
    }
    *dir = AbsoluteFolder(*dir);
  }

  Install install{moduleDir, hostDir, everyFile};
  SoundReadingPlatform reading(platform);
  auto engine = std::make_unique<StepEngine>(0u, &reading);
  engine->modDir = install.moduleDir;

  out << "Tessaline doctor " << TESSALINE_VERSION << "\n";
  bool dllHere = IsRegularFile(platform, install.moduleDir + "\\Tessaline.dll");
  // Only a hint: a loader may load the module under another name.
  out << "module folder: " << Shown(install.moduleDir)
      << (dllHere ? "" : " (no Tessaline.dll here: is this the folder the module is loaded from?)")
      << "\n";
  out << "host folder:   " << Shown(install.hostDir) << "\n\n";
  Findings verdict;
  for (Check check : kChecks) {
    Findings found = check(Inspection{*engine, platform, reading, install, verdict});
    out << found.report;
    Append(verdict, std::move(found));
  }

  out << "\n";
  int status = kDoctorWorks;
  if (!verdict.silentBecause.empty()) {
    out << "Verdict: the module will stay silent. To fix:\n";
    for (const std::string& line : verdict.silentBecause) out << "  - " << line << "\n";
    status = kDoctorSilent;
  } else if (!verdict.silentPatterns.empty()) {
    out << "Verdict: the module will play, but these sounds will be silence in the game (no "
           "playable file in their folder nor in concrete, "
        << (verdict.mutedBySettings ? "only silence, or settings that mute them"
                                    : "or only silence")
        << "):\n";
    for (const std::string& line : verdict.silentPatterns) out << "  - " << line << "\n";
    for (const std::string& fix : verdict.toFixSilence) out << "To fix: " << fix << "\n";
    status = kDoctorPartlySilent;
  } else {
    out << "Verdict: the module will work.\n";
  }
  PrintVerdictTail(verdict, out);
  return status;
}

}  // namespace

DoctorStart SystemDoctorStart() {
  std::string program = ModuleFileName(nullptr);
  size_t separator = program.find_last_of("\\/");
  program = separator == std::string::npos ? std::string() : program.substr(0, separator);
  return DoctorStart{program, CurrentFolder()};
}

int DoctorMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Platform& platform) {
  return DoctorMain(args, out, err, platform, SystemDoctorStart());
}

int DoctorMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Platform& platform, const DoctorStart& start) {
  // Whatever stops the report is a verdict of its own, never taken for a wrong command line.
  std::string why;
  try {
    return Run(args, out, err, platform, start);
  } catch (const std::bad_alloc&) {
    why = "out of memory";
  } catch (const std::exception& e) {
    why = tools::Printable(e.what());
  } catch (...) {
    why = "an unknown error";
  }
  try {
    out << "\nVerdict: could not finish: " << why << "\n";
    err << "doctor: could not finish: " << why << "\n";
  } catch (...) {
  }
  return kDoctorCouldNotFinish;
}

}  // namespace tessaline
