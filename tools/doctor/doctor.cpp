#include "doctor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <string_view>

#include "audio/audio_library.hpp"
#include "audio/sound_bank.hpp"
#include "audio_file.hpp"
#include "events/step_engine.hpp"
#include "host/code_patch.hpp"
#include "host/host_game.hpp"
#include "pe_image.hpp"
#include "platform/os.hpp"
#include "sound_report.hpp"
#include "surfaces/builtin_surfaces.hpp"
#include "surfaces/settings.hpp"
#include "surfaces/sound_categories.hpp"
#include "surfaces/surface_file.hpp"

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
  // The module's loading reads sound files with a size limit.
  tessaline::FileRead ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                                     std::vector<uint8_t>& out) override {
    tessaline::FileRead read = inner_.ReadFileAtMost(path, maxBytes, out);
    if (current_ != kNoSearch) {
      searches[current_].reads.push_back(
          FileRead{BaseName(path), read == tessaline::FileRead::ok, out.size()});
    }
    return read;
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
  bool liveReload = false;                  // LiveReload is 1: sounds reload if they can
  std::vector<std::string> silentBecause;   // one line each: what stops the module
  std::vector<std::string> silentPatterns;  // sounds that play nothing in the game
  std::string addToConcrete;                // the patterns that would cure them
  std::vector<std::string> notes;           // the module works, but less than it could
};

struct Install {
  std::string moduleDir;
  std::string hostDir;
  bool everyFile = false;  // list every playable file, not only those with something to say
};

// Answers the module's settings reader's lookup of its first key with another key's text,
// so that a key the reader does not know is read by exactly the reader's rule.
class KeyAliasPlatform : public Platform {
 public:
  KeyAliasPlatform(Platform& inner, const char* key) : inner_(inner), key_(key) {}
  uint32_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                             char* buffer, uint32_t size, const char* path) override {
    if (std::strcmp(key, kSettingKeys[0]) != 0) {
      if (size > 0) buffer[0] = '\0';
      return 0;
    }
    return inner_.ReadProfileString(section, key_, defaultValue, buffer, size, path);
  }

 private:
  Platform& inner_;
  const char* key_;
};

// A key of [Tessaline] beyond the eleven, by their rule: missing or empty is 0.
float ReadExtraKey(Platform& platform, const std::string& path, const char* key, bool& fromFile,
                   std::string& text) {
  char buffer[32];
  platform.ReadProfileString("Tessaline", key, "", buffer, sizeof buffer, path.c_str());
  fromFile = buffer[0] != '\0';
  text = buffer;
  if (!fromFile) return 0.0f;
  KeyAliasPlatform alias(platform, key);
  auto engine = std::make_unique<StepEngine>(0u, &alias);
  ReadSettingsFile(*engine, path);
  return SettingAt(engine->settings, 0);
}

// The module's two opt-in switches: a log beside the DLL, and reloading while the game runs.
void ReportSwitches(Platform& platform, const Install& install, const std::string& path,
                    std::ostream& out, Verdict& verdict) {
  struct Switch {
    const char* key;
    const char* meanings[3];  // for 0, 1 and 2; null where the value means nothing
  };
  std::string log = ShownPath(install.moduleDir + "\\Tessaline.log");
  const Switch switches[2] = {
      {"Log",
       {"off: no log", "start-up and failures are written to ",
        "start-up, failures and one line per sound decision are written to "}},
      {"LiveReload",
       {"off: settings and sounds are read once, at start-up",
        "Tessaline.ini and sounds\\ are watched and reloaded while the game runs", nullptr}},
  };
  for (const Switch& sw : switches) {
    bool fromFile = false;
    std::string text;
    float value = ReadExtraKey(platform, path, sw.key, fromFile, text);
    if (std::strcmp(sw.key, "LiveReload") == 0) verdict.liveReload = value == 1.0f;
    std::string line = Format("  %-16s %-10g ", sw.key, value);
    line += fromFile ? "from the file (\"" + Printable(text) + "\")" : std::string("default (0)");
    int level = value == 0.0f ? 0 : value == 1.0f ? 1 : value == 2.0f ? 2 : -1;
    const char* meaning = level >= 0 ? sw.meanings[level] : nullptr;
    if (meaning != nullptr) {
      line += std::string(": ") + meaning;
      if (std::strcmp(sw.key, "Log") == 0 && level > 0) line += log;
    }
    out << line << "\n";
    if (meaning == nullptr) {
      out << "    warning: " << sw.key << Format(" is %g: use ", value)
          << (sw.meanings[2] != nullptr ? "0, 1 or 2" : "0 or 1") << "\n";
    }
  }
}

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
  ReportSwitches(platform, install, path, out, verdict);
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

// A file the audio library will play, with what the game will make of it.
struct Take {
  std::string where;   // as shown
  AudioFileInfo info;  // its samples dropped once measured
  SoundMeasure measure;
};

struct BankFiles {
  size_t found = 0;     // names the search returned
  size_t accepted = 0;  // files the audio library plays
  std::vector<std::string> refused;
  std::vector<Take> takes;
};

// Pairs the bank the module filled with the files it read, and judges each file's bytes as
// the real audio library does.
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
    Take take{where, ProbeAudioFile(bytes.data(), bytes.size()), {}};
    if (take.info.verdict != AudioVerdict::kPlayable &&
        take.info.verdict != AudioVerdict::kPlayableOpaque) {
      result.refused.push_back(where + ": " + RefusalText(take.info));
      continue;
    }
    take.measure = MeasureSound(take.info);
    std::vector<float>().swap(take.info.samples);
    ++result.accepted;
    result.takes.push_back(std::move(take));
  }
  // Listed by name: the search's order means nothing to an author.
  std::sort(result.takes.begin(), result.takes.end(),
            [](const Take& a, const Take& b) { return a.where < b.where; });
  return result;
}

const char* const kSlotSounds[8] = {"walking steps", "walking steps",   "running steps",
                                    "running steps", "sprinting steps", "sprinting steps",
                                    "jumps",         "landings"};

std::string LevelText(const SoundMeasure& m) {
  return m.silent ? std::string("silent") : Format("%.1f dB", m.levelDb);
}

// The levels the bank's measured takes give, silent ones left out.
std::vector<double> TakeLevels(const BankFiles& bank) {
  std::vector<double> levels;
  for (const Take& t : bank.takes) {
    if (t.measure.looked && !t.measure.silent) levels.push_back(t.measure.levelDb);
  }
  return levels;
}

// Every file the library plays, with what it will sound like: rate, silence at the start,
// clipping, length, a take out of line with its bank, a bank out of line with the pack, and
// banks too small to vary.
void ReportSounds(const BankFiles (&banks)[kCategoryCount][8], const BankFiles& damage,
                  bool everyFile, std::ostream& out, Verdict& verdict) {
  struct Row {
    std::string label;   // "grass walk_l"
    std::string sounds;  // "walking steps on grass"
    const BankFiles* bank;
  };
  std::vector<Row> rows;
  for (int c = 0; c < kCategoryCount; ++c) {
    for (int slot = 0; slot < 8; ++slot) {
      if (banks[c][slot].takes.empty()) continue;
      rows.push_back(Row{std::string(SoundCategoryTable[c].name) + " " + kSlotNames[slot],
                         std::string(kSlotSounds[slot]) + " on " + SoundCategoryTable[c].name,
                         &banks[c][slot]});
    }
  }
  if (!damage.takes.empty()) rows.push_back(Row{"damage land", "hard landings", &damage});
  if (rows.empty()) return;

  std::vector<double> bankLevels;
  for (const Row& row : rows) {
    std::vector<double> levels = TakeLevels(*row.bank);
    if (!levels.empty()) bankLevels.push_back(Median(levels));
  }
  double packLevel = Median(bankLevels);
  out << "\nHow they will sound in the game (level: the loudest 400 ms, dB of full scale";
  if (!bankLevels.empty()) out << Format("; the pack's median bank %.1f dB", packLevel);
  out << "):\n";
  size_t warnings = 0;
  auto warn = [&](const std::string& indent, const std::string& text) {
    out << indent << "warning: " << text << "\n";
    ++warnings;
  };
  for (const Row& row : rows) {
    const BankFiles& bank = *row.bank;
    std::vector<double> levels = TakeLevels(bank);
    double bankLevel = Median(levels);
    out << "  " << row.label
        << Format(": %zu take%s", bank.takes.size(), bank.takes.size() == 1 ? "" : "s");
    if (!levels.empty()) out << Format(", level %.1f dB", bankLevel);
    out << "\n";
    if (bank.takes.size() < kFewTakes) {
      warn("    ", Format("only %zu take%s: the same sound%s over and over; %zu or more vary",
                          bank.takes.size(), bank.takes.size() == 1 ? "" : "s",
                          bank.takes.size() == 1 ? " plays" : "s alternate", kFewTakes));
    }
    if (!levels.empty() && bankLevels.size() > 1 &&
        std::fabs(bankLevel - packLevel) > kBankSpreadDb) {
      bool louder = bankLevel > packLevel;
      warn("    ", Format("%.1f dB %s than the pack's median: %s will %s the other sounds",
                          std::fabs(bankLevel - packLevel), louder ? "louder" : "quieter",
                          row.sounds.c_str(), louder ? "pop through" : "vanish next to"));
    }
    // Takes with nothing to warn of are summed up in one line, unless every file is asked
    // for: a pack of a thousand good files should not bury the few that need work.
    size_t quiet = 0;
    std::vector<std::string> quietFormats;
    double shortest = 0, longest = 0, softest = 0, loudest = 0;
    std::ostringstream listed;
    for (const Take& take : bank.takes) {
      const AudioFileInfo& info = take.info;
      std::string format = AudioFormatText(info);
      if (info.sampleRate != 0) format += Format(", %u Hz", info.sampleRate);
      if (info.channels != 0) {
        format += info.channels == 1   ? std::string(", mono")
                  : info.channels == 2 ? std::string(", stereo")
                                       : Format(", %u channels", info.channels);
      }
      std::vector<std::string> own = FileWarnings(info, take.measure);
      if (take.measure.looked && !take.measure.silent && levels.size() > 1 &&
          std::fabs(take.measure.levelDb - bankLevel) > kTakeSpreadDb) {
        bool louder = take.measure.levelDb > bankLevel;
        own.push_back(Format("%.1f dB %s than the median of its bank: this take will %s",
                             std::fabs(take.measure.levelDb - bankLevel),
                             louder ? "louder" : "quieter", louder ? "stand out" : "drop out"));
      }
      bool plain = take.measure.looked && !take.measure.silent && own.empty();
      if (plain && !everyFile) {
        double seconds = take.measure.seconds, level = take.measure.levelDb;
        if (quiet++ == 0) {
          shortest = longest = seconds;
          softest = loudest = level;
        }
        shortest = std::min(shortest, seconds);
        longest = std::max(longest, seconds);
        softest = std::min(softest, level);
        loudest = std::max(loudest, level);
        if (std::find(quietFormats.begin(), quietFormats.end(), format) == quietFormats.end()) {
          quietFormats.push_back(format);
        }
        continue;
      }
      std::string line = "    " + BaseName(take.where) + ": " + format;
      if (take.measure.looked) {
        line += Format(", %.2f s, ", take.measure.seconds) + LevelText(take.measure);
      } else {
        line += ": plays, but the doctor cannot look inside (level, length and start unchecked)";
      }
      listed << line << "\n";
      for (const std::string& w : own) {
        listed << "      warning: " << w << "\n";
        ++warnings;
      }
    }
    if (quiet > 0) {
      std::string formats;
      for (const std::string& f : quietFormats) formats += (formats.empty() ? "" : "; ") + f;
      // A range that prints as one figure is shown as that figure.
      auto range = [](const char* format, double low, double high) {
        std::string a = Format(format, low), b = Format(format, high);
        return a == b ? a : a + " to " + b;
      };
      std::string who =
          quiet == bank.takes.size()
              ? (quiet == 1 ? std::string("its one take") : Format("all %zu takes", quiet))
              : (quiet == 1 ? std::string("the other take") : Format("the other %zu takes", quiet));
      out << "    " << who << ", nothing to warn of: " << formats << ", "
          << range("%.2f", shortest, longest) << " s, " << range("%.1f", softest, loudest)
          << " dB\n";
    }
    out << listed.str();
  }
  if (warnings > 0) {
    verdict.notes.push_back(Format("%zu warning%s above on how the sounds will sound", warnings,
                                   warnings == 1 ? "" : "s"));
  }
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
  out << "  playable/found   ";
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
      // Where concrete is empty too the sound is silence: the verdict names those.
      if (banks[c][slot].accepted != 0 || banks[0][slot].accepted == 0) continue;
      slots += std::string(count++ == 0 ? "" : " ") + kSlotNames[slot];
    }
    if (count == 8) slots = "all slots";
    if (count != 0) fallbacks.push_back(std::string(SoundCategoryTable[c].name) + ": " + slots);
  }
  if (!fallbacks.empty()) {
    out << "  will play concrete instead:\n";
    for (const std::string& f : fallbacks) out << "    " << f << "\n";
  }
  ReportSounds(banks, damage, install.everyFile, out, verdict);

  // A pattern with nothing playable in its folder nor in concrete is silence in the game.
  std::string toAdd;
  for (int slot = 0; slot < 8; ++slot) {
    if (banks[0][slot].accepted != 0) continue;
    std::vector<std::string> own;
    for (int c = 1; c < kCategoryCount; ++c) {
      if (banks[c][slot].accepted != 0) own.push_back(SoundCategoryTable[c].name);
    }
    std::string line = std::string(kSlotNames[slot]) + " (" + kSlotSounds[slot] + "): silent ";
    if (own.empty()) {
      line += "on every ground";
    } else {
      line += "on every ground but";
      for (const std::string& name : own) line += " " + name;
    }
    verdict.silentPatterns.push_back(line);
    toAdd += std::string(toAdd.empty() ? "" : ", ") + kBankPatterns[slot];
  }
  if (!toAdd.empty()) verdict.addToConcrete = toAdd + " to " + ShownPath(soundsDir + "concrete\\");
  if (damage.accepted == 0) verdict.notes.push_back("no hard-landing sound (sounds\\damage)");

  // The module switches itself on by this one bank alone.
  if (banks[0][kRunLeft].accepted == 0) {
    verdict.silentBecause.push_back("add at least one playable sound file named run_l_*.wav to " +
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
  // Reloading sounds frees the old samples, which needs one more entry point.
  if (verdict.liveReload &&
      std::find(exports.begin(), exports.end(), "BASS_SampleFree") == exports.end()) {
    out << "  lacks BASS_SampleFree: with LiveReload=1 the settings reload, the sounds do not\n";
    verdict.notes.push_back("sounds will not reload while the game runs (no BASS_SampleFree)");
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
    "usage: doctor [--module-dir DIR] [--host-dir DIR] [--every-file]\n"
    "  --module-dir DIR  the folder of Tessaline.dll, Tessaline.ini and sounds\\\n"
    "                    (default: doctor's own folder if it holds one of them, else the\n"
    "                    current folder if it does, else doctor's own folder)\n"
    "  --host-dir DIR    the folder of the host game's executable, data\\surfaud.dat and\n"
    "                    bass.dll (default: the first of doctor's own folder, the current\n"
    "                    folder, the module folder and the one above it that holds bass.dll\n"
    "                    or data\\surfaud.dat, else the module folder)\n"
    "  --every-file      list every playable sound file with its format, length and level\n"
    "                    (default: only those with a warning; the rest summed up per bank)\n"
    "exit status: 0 the module will work, 1 it will stay silent, 2 bad arguments,\n"
    "             3 it will play but some sounds will be silence\n";

bool FileThere(Platform& platform, const std::string& path) {
  std::vector<uint8_t> bytes;
  return platform.ReadWholeFile(path, bytes);
}

bool HoldsModule(Platform& platform, const std::string& folder) {
  return FileThere(platform, folder + "\\Tessaline.dll") ||
         FileThere(platform, folder + "\\Tessaline.ini") || IsFolder(folder + "\\sounds");
}

bool HoldsHost(Platform& platform, const std::string& folder) {
  return FileThere(platform, folder + "\\bass.dll") ||
         FileThere(platform, folder + "\\data\\surfaud.dat");
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        Platform& platform, const DoctorStart& start) {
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
    if (!IsFolder(*dir)) {
      err << "doctor: " << option << ": no such folder: " << Printable(*dir, 200) << "\n";
      return kDoctorBadArguments;
    }
    *dir = AbsoluteFolder(*dir);
  }

  Install install{moduleDir, hostDir, everyFile};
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
  if (!verdict.silentBecause.empty()) {
    out << "Verdict: the module will stay silent. To fix:\n";
    for (const std::string& line : verdict.silentBecause) out << "  - " << line << "\n";
    return kDoctorSilent;
  }
  if (!verdict.silentPatterns.empty()) {
    out << "Verdict: the module will play, but these sounds will be silence in the game (no "
           "playable file in their folder nor in concrete):\n";
    for (const std::string& line : verdict.silentPatterns) out << "  - " << line << "\n";
    out << "To fix: add " << verdict.addToConcrete << "\n";
    for (const std::string& note : verdict.notes) out << "  note: " << note << "\n";
    return kDoctorPartlySilent;
  }
  out << "Verdict: the module will work.\n";
  for (const std::string& note : verdict.notes) out << "  note: " << note << "\n";
  return kDoctorWorks;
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
  try {
    return Run(args, out, err, platform, start);
  } catch (const std::exception& e) {
    err << "doctor: could not finish: " << e.what() << "\n";
  } catch (...) {
    err << "doctor: could not finish\n";
  }
  return kDoctorBadArguments;
}

}  // namespace tessaline
