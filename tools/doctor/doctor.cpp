#include "doctor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include "audio/audio_library.hpp"
#include "audio/sound_bank.hpp"
#include "host/code_patch.hpp"
#include "host/host_game.hpp"
#include "host/step_engine.hpp"
#include "pe_image.hpp"
#include "platform/os.hpp"
#include "surfaces/builtin_surfaces.hpp"
#include "surfaces/settings.hpp"
#include "surfaces/sound_categories.hpp"
#include "surfaces/surface_file.hpp"
#include "wav_format.hpp"

#ifndef TESSALINE_VERSION
#define TESSALINE_VERSION "unknown"
#endif

namespace tessaline {

namespace {

constexpr size_t kNoSearch = static_cast<size_t>(-1);

// GCC on Windows means the system's printf by "printf"; the C++ run time formats as GNU does.
#if defined(__clang__)
#define DOCTOR_PRINTF printf
#else
#define DOCTOR_PRINTF gnu_printf
#endif
std::string Format(const char* format, ...) __attribute__((format(DOCTOR_PRINTF, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Text from a file, made safe for a terminal: control and non-ASCII bytes as \xNN, and cut.
std::string Printable(std::string_view text, size_t limit = 60) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (shown.size() >= limit) {
      shown += "...";
      break;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F) {
      shown += Format("\\x%02X", c);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += Format(i == 0 ? "%02X" : " %02X", bytes[i]);
  return text;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string BaseName(const std::string& path) {
  size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Forwards to the platform it wraps and notes the searches and file reads the module's own
// code makes, so that every file the module took can be named.
class RecordingPlatform : public Platform {
 public:
  struct FileRead {
    std::string name;
    bool ok = false;
    size_t size = 0;
  };
  struct Search {
    std::string search;
    std::vector<std::string> names;
    std::vector<FileRead> reads;
  };

  explicit RecordingPlatform(Platform& inner) : inner_(inner) {}

  uint32_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                             char* buffer, uint32_t size, const char* path) override {
    return inner_.ReadProfileString(section, key, defaultValue, buffer, size, path);
  }
  void FindFiles(const std::string& search,
                 const std::function<void(const char* name)>& onName) override {
    searches.push_back(Search{search, {}, {}});
    current_ = searches.size() - 1;
    inner_.FindFiles(search, [&](const char* name) {
      searches[current_].names.push_back(name);
      onName(name);
    });
    current_ = kNoSearch;
  }
  bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) override {
    bool ok = inner_.ReadWholeFile(path, out);
    if (current_ != kNoSearch)
      searches[current_].reads.push_back(FileRead{BaseName(path), ok, out.size()});
    return ok;
  }

  const Search* Find(const std::string& search) const {
    for (const Search& s : searches) {
      if (s.search == search) return &s;
    }
    return nullptr;
  }

  std::vector<Search> searches;

 private:
  Platform& inner_;
  size_t current_ = kNoSearch;
};

// ---------------------------------------------------------------------------------------
// The report. Each section prints what it found and adds to the verdict.

struct Verdict {
  std::vector<std::string> silentBecause;  // one line each: what stops the module
  std::vector<std::string> notes;          // the module works, but less than it could
};

struct Install {
  std::string moduleDir;
  std::string hostDir;
};

void ReportSettings(StepEngine& engine, Platform& platform, const Install& install,
                    std::ostream& out, Verdict& verdict) {
  std::string path = install.moduleDir + "\\Tessaline.ini";
  std::vector<uint8_t> bytes;
  bool present = platform.ReadWholeFile(path, bytes);
  out << "Settings: " << ShownPath(path)
      << (present ? "" : " (not found: every setting keeps its default)") << "\n";

  // The module's own reader decides every value.
  ReadSettingsFile(engine, path);
  EngineSettings defaults;
  for (int i = 0; i < 11; ++i) {
    // The same lookup the reader makes decides "file or default"; a longer buffer shows
    // what the reader's 31 characters cut away.
    char buffer[32];
    platform.ReadProfileString("Tessaline", kSettingKeys[i], "", buffer, sizeof buffer,
                               path.c_str());
    char longer[256];
    platform.ReadProfileString("Tessaline", kSettingKeys[i], "", longer, sizeof longer,
                               path.c_str());
    float value = SettingAt(engine.settings, i);
    bool fromFile = buffer[0] != '\0';
    std::string line = Format("  %-16s %-10g ", kSettingKeys[i], value);
    if (fromFile) {
      line += "from the file (\"" + Printable(buffer) + "\")";
    } else {
      line += Format("default (%g)", SettingAt(defaults, i));
    }
    out << line << "\n";
    if (std::strlen(longer) > std::strlen(buffer)) {
      out << "    note: the value is longer than 31 characters; only \"" << Printable(buffer)
          << "\" is read\n";
    }
    const char* wrong = std::isnan(value)   ? "is not a number"
                        : std::isinf(value) ? "is infinite"
                        : value == 0        ? "is 0"
                        : value < 0         ? "is negative"
                                            : nullptr;
    if (wrong != nullptr) out << "    warning: " << kSettingKeys[i] << " " << wrong << "\n";
  }
  // Two values that silence every sound, while the module still takes the host's sounds.
  if (engine.settings.Volume <= 0) {
    verdict.silentBecause.push_back(
        "Volume in Tessaline.ini is not above 0, so every sound is muted while the host's own "
        "are replaced: set it to 0.1 or remove it");
  }
  if (engine.settings.PedRange <= 0) {
    verdict.silentBecause.push_back(
        "PedRange in Tessaline.ini is not above 0, so every sound is out of range: set it to "
        "30 or remove it");
  }
}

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

void ReportSurfaces(StepEngine& engine, RecordingPlatform& platform, const Install& install,
                    std::ostream& out) {
  std::string path = install.hostDir + "\\data\\surfaud.dat";
  std::vector<uint8_t> probe;
  bool present = platform.ReadWholeFile(path, probe);
  std::vector<uint8_t>().swap(probe);
  out << "\nSurfaces: " << ShownPath(path);
  if (!present) {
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
  std::vector<std::string> skipped;
  size_t comments = 0, empty = 0;
  engine.surfaceMap.fill(0);
  ReadSurfaceFile(engine, path, [&](const SurfaceLineReport& r) {
    switch (r.outcome) {
      case SurfaceLineOutcome::kStored:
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
        skipped.push_back(
            Format("line %zu and after: not read, 256 surfaces are already stored", r.lineNumber));
        break;
      default:
        skipped.push_back(Format("line %zu: ", r.lineNumber) +
                          Format(OutcomeText(r.outcome), r.flagColumn) + ": \"" +
                          Printable(r.line) + "\"");
        break;
    }
  });

  out << "  id   category     why                name (line)\n";
  for (const Stored& s : stored) {
    // What the module stored, which the report must match.
    uint8_t category = engine.surfaceMap[static_cast<size_t>(s.id)];
    std::string why = s.reason == SurfaceCategoryReason::kBuiltInName ? "built-in name"
                      : s.reason == SurfaceCategoryReason::kFlagColumn
                          ? Format("flag column %d", s.column)
                          : std::string("default");
    out << Format("  %-4d %-12s %-18s ", s.id, SoundCategoryTable[category].name, why.c_str())
        << Printable(s.name, 40) << Format(" (%zu)", s.line) << "\n";
  }
  if (stored.size() < 256) {
    out << Format("  ids %zu..255: not in the file, concrete\n", stored.size());
  }
  out << Format("  %zu comment lines and %zu empty lines were passed over\n", comments, empty);
  if (!skipped.empty()) {
    out << "  skipped lines (they take no id, so the next good line takes it):\n";
    for (const std::string& s : skipped) out << "    " << s << "\n";
  }
}

const char* const kSlotNames[8] = {"walk_l",   "walk_r",   "run_l", "run_r",
                                   "sprint_l", "sprint_r", "jump",  "land"};

struct BankFiles {
  size_t found = 0;     // names the search returned
  size_t accepted = 0;  // files the audio library takes
  std::vector<std::string> refused;
};

// Pairs the bank the module filled with the files it read, and judges each file's bytes by
// the rule the audio library applies.
BankFiles CheckBank(const SoundBank& bank, const RecordingPlatform& platform,
                    const std::string& directory, const char* pattern, const std::string& shown) {
  BankFiles result;
  const RecordingPlatform::Search* search = platform.Find(directory + pattern);
  if (search == nullptr) return result;
  result.found = search->names.size();
  size_t held = 0;
  for (const RecordingPlatform::FileRead& read : search->reads) {
    std::string where = shown + read.name;
    if (!read.ok) {
      result.refused.push_back(where + ": cannot be read (a folder, or locked?)");
      continue;
    }
    if (read.size == 0) {
      result.refused.push_back(where + ": empty");
      continue;
    }
    // The module keeps the files with bytes, in read order.
    if (held >= bank.fileData.size()) {
      result.refused.push_back(where + ": not kept by the loader (out of memory?)");
      continue;
    }
    const std::vector<uint8_t>& bytes = bank.fileData[held++];
    WavFile wav;
    WavStatus status = ParseWav(bytes.data(), bytes.size(), wav);
    if (status == WavStatus::kAccepted) {
      ++result.accepted;
    } else {
      result.refused.push_back(where + ": " + WavStatusText(status));
    }
  }
  return result;
}

// Files in a folder that none of its patterns took: a common naming slip.
void ListUnread(Platform& inner, const RecordingPlatform& platform, const std::string& directory,
                const char* const* patterns, int patternCount, const std::string& shown,
                std::vector<std::string>& unread) {
  inner.FindFiles(directory + "*", [&](const char* file) {
    if (std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0) return;
    for (int p = 0; p < patternCount; ++p) {
      const RecordingPlatform::Search* s = platform.Find(directory + patterns[p]);
      if (s != nullptr && std::find(s->names.begin(), s->names.end(), file) != s->names.end()) {
        return;
      }
    }
    unread.push_back(shown + file);
  });
}

void ReportBanks(StepEngine& engine, RecordingPlatform& platform, Platform& inner,
                 const Install& install, std::ostream& out, Verdict& verdict) {
  std::string soundsDir = install.moduleDir + "\\sounds\\";
  out << "\nSound banks: " << ShownPath(soundsDir);
  if (!IsFolder(install.moduleDir + "\\sounds")) out << " (no such folder)";
  out << "\n";
  // The module's own loader finds and reads the files.
  LoadAllBanks(engine);

  BankFiles banks[kCategoryCount][8];
  std::vector<std::string> refused;
  std::vector<std::string> ignored;
  out << "  accepted/found   ";
  for (const char* slot : kSlotNames) out << Format(" %-8s", slot);
  out << "\n";
  for (int c = 0; c < kCategoryCount; ++c) {
    const char* name = SoundCategoryTable[c].name;
    std::string directory = soundsDir + name + "\\";
    std::string shown = ShownPath(directory);
    std::string row = Format("  %-16s", name);
    for (int slot = 0; slot < 8; ++slot) {
      banks[c][slot] = CheckBank(BankAt(engine.categoryBanks[c], slot), platform, directory,
                                 kBankPatterns[slot], shown);
      const BankFiles& b = banks[c][slot];
      row += b.found == 0 ? Format(" %-8s", "-")
                          : Format(" %-8s", Format("%zu/%zu", b.accepted, b.found).c_str());
      refused.insert(refused.end(), b.refused.begin(), b.refused.end());
    }
    if (!IsFolder(soundsDir + name)) row += "  (no folder)";
    out << row << "\n";

    ListUnread(inner, platform, directory, kBankPatterns, 8, shown, ignored);
  }
  std::string damageDir = soundsDir + "damage\\";
  BankFiles damage = CheckBank(engine.damageBank, platform, damageDir, kBankPatterns[kLandSlot],
                               ShownPath(damageDir));
  refused.insert(refused.end(), damage.refused.begin(), damage.refused.end());
  ListUnread(inner, platform, damageDir, &kBankPatterns[kLandSlot], 1, ShownPath(damageDir),
             ignored);
  out << Format("  %-16s %zu/%zu land_*.wav for hard landings%s\n", "damage", damage.accepted,
                damage.found, damage.accepted == 0 ? " (none: no hard-landing sound)" : "");

  inner.FindFiles(soundsDir + "*", [&](const char* folder) {
    if (std::strcmp(folder, ".") == 0 || std::strcmp(folder, "..") == 0) return;
    if (SameNameIgnoringCase(folder, "damage") || !IsFolder(soundsDir + folder)) return;
    for (const SoundCategory& category : SoundCategoryTable) {
      if (SameNameIgnoringCase(folder, category.name)) return;
    }
    ignored.push_back(ShownPath(soundsDir) + folder + " (not a category folder)");
  });

  if (!refused.empty()) {
    out << "  files the audio library will refuse:\n";
    for (const std::string& r : refused) out << "    " << r << "\n";
  }
  if (!ignored.empty()) {
    out << "  never read (the name matches no pattern):\n";
    for (const std::string& i : ignored) out << "    " << i << "\n";
  }

  // An empty bank plays the concrete bank of the same slot; empty concrete plays nothing.
  std::vector<std::string> fallbacks;
  for (int c = 1; c < kCategoryCount; ++c) {
    std::string slots;
    int count = 0;
    for (int slot = 0; slot < 8; ++slot) {
      if (banks[c][slot].accepted != 0) continue;
      slots += std::string(count++ == 0 ? "" : " ") + kSlotNames[slot];
    }
    if (count == 8) slots = "all slots";
    if (count != 0) fallbacks.push_back(std::string(SoundCategoryTable[c].name) + ": " + slots);
  }
  if (!fallbacks.empty()) {
    out << "  will play concrete instead:\n";
    for (const std::string& f : fallbacks) out << "    " << f << "\n";
  }
  std::string silentSlots;
  for (int slot = 0; slot < 8; ++slot) {
    if (banks[0][slot].accepted == 0) silentSlots += std::string(" ") + kSlotNames[slot];
  }
  if (!silentSlots.empty()) {
    out << "  no sound at all where concrete is empty too:" << silentSlots << "\n";
  }

  // The module switches itself on by this one bank alone.
  if (banks[0][kRunLeft].accepted == 0) {
    verdict.silentBecause.push_back("add at least one PCM WAV file named run_l_*.wav to " +
                                    ShownPath(soundsDir + "concrete\\"));
  }
}

void ReportAudioLibrary(Platform& platform, const Install& install, std::ostream& out,
                        Verdict& verdict) {
  // LoadLibraryA looks beside the host's program first.
  std::string path = install.hostDir + "\\bass.dll";
  out << "\nAudio library: " << ShownPath(path) << "\n";
  std::vector<uint8_t> file;
  if (!platform.ReadWholeFile(path, file)) {
    out << "  not found beside the host executable\n";
    verdict.silentBecause.push_back("put bass.dll (32-bit) into " + ShownPath(install.hostDir));
    return;
  }
  PeImage image;
  std::string error;
  if (!ParsePeImage(file, image, error)) {
    out << "  " << error << "\n";
    verdict.silentBecause.push_back("replace " + ShownPath(path) + " with the 32-bit bass.dll");
    return;
  }
  if (image.machine != 0x14C) {
    out << Format("  not a 32-bit library (machine 0x%X): the 32-bit host cannot load it\n",
                  image.machine);
    verdict.silentBecause.push_back("replace " + ShownPath(path) + " with the 32-bit bass.dll");
    return;
  }
  std::vector<std::string> exports = PeExportNames(image, file);
  std::string missing;
  for (const char* name : kBassExportNames) {
    if (std::find(exports.begin(), exports.end(), name) == exports.end()) {
      missing += std::string(" ") + name;
    }
  }
  if (missing.empty()) {
    out << "  32-bit, exports the six entry points the module uses\n";
  } else {
    out << "  lacks" << missing << "\n";
    verdict.silentBecause.push_back("replace " + ShownPath(path) + " with a bass.dll that exports" +
                                    missing);
  }
}

struct Site {
  const char* label;
  uint32_t address;
  const uint8_t* expected;
  size_t length;
};

const Site kSites[3] = {
    {"step events", kStepEventSite, kStepEventBytes, sizeof kStepEventBytes},
    {"landings", kLandEventSite, kLandEventBytes, sizeof kLandEventBytes},
    {"sprint steps", kSprintSite, kSprintBytes, sizeof kSprintBytes},
};

struct SiteResult {
  bool mapped = false;
  uint8_t bytes[27]{};
  CodePatchPlan plan;
};

struct ExeCheck {
  std::string name;
  std::string error;  // why it could not be examined at all
  SiteResult sites[3];
  int accepted = 0;
};

ExeCheck CheckExe(Platform& platform, const std::string& directory, const std::string& name) {
  ExeCheck check;
  check.name = name;
  std::vector<uint8_t> file;
  if (!platform.ReadWholeFile(directory + "\\" + name, file)) {
    check.error = "cannot be read";
    return check;
  }
  PeImage image;
  if (!ParsePeImage(file, image, check.error)) return check;
  if (image.machine != 0x14C || image.pe32Plus) {
    check.error = "not a 32-bit program";
    return check;
  }
  for (int i = 0; i < 3; ++i) {
    SiteResult& r = check.sites[i];
    r.mapped = ReadImageBytes(image, file, kSites[i].address, r.bytes, kSites[i].length);
    if (!r.mapped) continue;
    // The installer's own decision, made on the bytes of the file.
    r.plan = PlanCodePatch(r.bytes, kSites[i].address, kSites[i].expected, kSites[i].length, 0, 0);
    if (r.plan.accepted) ++check.accepted;
  }
  return check;
}

void ReportHookSites(Platform& platform, const Install& install, std::ostream& out,
                     Verdict& verdict) {
  std::vector<std::string> names;
  std::string self = BaseName(ModuleFileName(nullptr));
  platform.FindFiles(install.hostDir + "\\*.exe", [&](const char* name) {
    if (!SameNameIgnoringCase(name, self)) names.push_back(name);
  });
  std::sort(names.begin(), names.end());
  out << "\nHost executable: ";
  if (names.empty()) {
    out << "no .exe in " << ShownPath(install.hostDir) << "\n";
    verdict.silentBecause.push_back(
        "no host executable found: run the doctor in the game folder, or give --host-dir");
    return;
  }
  // The one with the most sites the installer accepts is the host.
  std::vector<ExeCheck> checks;
  for (const std::string& name : names) checks.push_back(CheckExe(platform, install.hostDir, name));
  const ExeCheck* best = &checks[0];
  for (const ExeCheck& c : checks) {
    if (c.accepted > best->accepted) best = &c;
  }
  out << ShownPath(install.hostDir + "\\" + best->name);
  if (checks.size() > 1) {
    out << Format(" (chosen from %zu programs:", checks.size());
    for (const ExeCheck& c : checks) out << " " << c.name << Format("=%d/3", c.accepted);
    out << ")";
  }
  out << "\n";
  if (!best->error.empty()) {
    out << "  " << best->error << "\n";
    verdict.silentBecause.push_back(ShownPath(install.hostDir + "\\" + best->name) +
                                    " is not the host game's program: " + best->error);
    return;
  }

  out << "  (bytes read from the file on disk; a packed program may hold other bytes once "
         "running)\n";
  bool firstTwo = true;
  for (int i = 0; i < 3; ++i) {
    const Site& site = kSites[i];
    const SiteResult& r = best->sites[i];
    std::string line = Format("  %-13s 0x%06X: ", site.label, site.address);
    bool ok = r.plan.accepted;
    // The sprint hook is installed only after the other two.
    bool tried = i < 2 || firstTwo;
    if (!r.mapped) {
      line += "not inside the program's image";
    } else if (ok && !r.plan.chained) {
      line += "expected bytes " + Hex(r.bytes, site.length);
      if (tried) line += ": will be patched";
    } else if (ok) {
      uint32_t displacement = static_cast<uint32_t>(r.bytes[1]) | r.bytes[2] << 8 |
                              r.bytes[3] << 16 | static_cast<uint32_t>(r.bytes[4]) << 24;
      line += Format("another patch's jump to 0x%08X (", site.address + 5 + displacement) +
              Hex(r.bytes, 5) + ")";
      if (tried) line += ": will be chained to it";
    } else {
      line += "other bytes " + Hex(r.bytes, site.length) + " (expected " +
              Hex(site.expected, site.length) + ")";
      if (tried) line += ": refused";
    }
    if (!tried) line += ": not tried, since a hook above is refused";
    out << line << "\n";
    if (!tried) continue;
    if (i < 2) {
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
  if (!firstTwo) {
    verdict.silentBecause.push_back(
        "the host executable is not the version the module is made for (or another mod "
        "changed its code): use the unmodified host executable");
  }
}

const char kUsage[] =
    "usage: doctor [--module-dir DIR] [--host-dir DIR]\n"
    "  --module-dir DIR  the folder of Tessaline.dll, Tessaline.ini and sounds\\ "
    "(default: the current folder)\n"
    "  --host-dir DIR    the folder of the host game's executable, data\\surfaud.dat and "
    "bass.dll (default: the current folder)\n"
    "exit status: 0 the module will work, 1 it will stay silent, 2 bad arguments\n";

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        Platform& platform) {
  std::string moduleDir, hostDir;
  bool moduleGiven = false, hostGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      out << kUsage;
      return kDoctorWorks;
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
      err << "doctor: unknown argument \"" << Printable(arg) << "\"\n" << kUsage;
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
  if (!moduleGiven) moduleDir = CurrentFolder();
  if (!hostGiven) hostDir = CurrentFolder();
  for (auto [option, dir] : {std::pair<const char*, std::string*>{"--module-dir", &moduleDir},
                             std::pair<const char*, std::string*>{"--host-dir", &hostDir}}) {
    if (!IsFolder(*dir)) {
      err << "doctor: " << option << ": no such folder: " << Printable(*dir, 200) << "\n";
      return kDoctorBadArguments;
    }
    *dir = AbsoluteFolder(*dir);
  }

  Install install{moduleDir, hostDir};
  RecordingPlatform recording(platform);
  auto engine = std::make_unique<StepEngine>(0u, &recording);
  engine->modDir = install.moduleDir;
  Verdict verdict;

  out << "Tessaline doctor " << TESSALINE_VERSION << "\n";
  std::vector<uint8_t> probe;
  bool dllHere = platform.ReadWholeFile(install.moduleDir + "\\Tessaline.dll", probe);
  std::vector<uint8_t>().swap(probe);
  // Only a hint: a loader may load the module under another name.
  out << "module folder: " << ShownPath(install.moduleDir)
      << (dllHere ? "" : " (no Tessaline.dll here: is this the folder the module is loaded from?)")
      << "\n";
  out << "host folder:   " << ShownPath(install.hostDir) << "\n\n";
  ReportSettings(*engine, recording, install, out, verdict);
  ReportSurfaces(*engine, recording, install, out);
  ReportBanks(*engine, recording, platform, install, out, verdict);
  ReportAudioLibrary(platform, install, out, verdict);
  ReportHookSites(platform, install, out, verdict);

  out << "\n";
  if (verdict.silentBecause.empty()) {
    out << "Verdict: the module will work.\n";
    for (const std::string& note : verdict.notes) out << "  note: " << note << "\n";
    return kDoctorWorks;
  }
  out << "Verdict: the module will stay silent. To fix:\n";
  for (const std::string& line : verdict.silentBecause) out << "  - " << line << "\n";
  return kDoctorSilent;
}

}  // namespace

int DoctorMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Platform& platform) {
  try {
    return Run(args, out, err, platform);
  } catch (const std::exception& e) {
    err << "doctor: could not finish: " << e.what() << "\n";
  } catch (...) {
    err << "doctor: could not finish\n";
  }
  return kDoctorBadArguments;
}

}  // namespace tessaline
