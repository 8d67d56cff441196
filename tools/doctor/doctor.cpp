#include "doctor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <sstream>
#include <string_view>

#include "audibility.hpp"
#include "audio/audio_library.hpp"
#include "audio/sound_bank.hpp"
#include "catalog/builtin_surfaces.hpp"
#include "catalog/settings.hpp"
#include "catalog/sound_categories.hpp"
#include "catalog/surface_file.hpp"
#include "common/report/bank_use.hpp"
#include "common/report/printable.hpp"
#include "common/sound/audio_file.hpp"
#include "common/sound/loudness.hpp"
#include "events/step_engine.hpp"
#include "host/code_patch.hpp"
#include "host/host_game.hpp"
#include "module_view.hpp"
#include "pe_image.hpp"
#include "platform/os.hpp"
#include "platform/wildcard.hpp"
#include "sound_report.hpp"

#ifndef TESSALINE_VERSION
#define TESSALINE_VERSION "unknown"
#endif

namespace tessaline {

namespace {

constexpr size_t kNoSearch = static_cast<size_t>(-1);
// Entries a listing prints before it counts the rest, so that no input makes the report long.
constexpr size_t kListLimit = 20;
// Larger than any game program or audio library: such a file is not read.
constexpr uint64_t kMaxProgramBytes = 256ull << 20;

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

// A path as the report prints it: the system's form, control characters escaped.
std::string Shown(const std::string& path) {
  return tools::Printable(ShownPath(path));
}

// Text from a file, escaped and cut, so that one long line cannot fill the report.
std::string Quoted(std::string_view text, size_t limit = 60) {
  if (text.size() <= limit) return tools::Printable(text);
  return tools::Printable(text.substr(0, limit)) + "...";
}

std::string Plural(size_t count, const char* one, const char* many) {
  return Format("%zu %s", count, count == 1 ? one : many);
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

// The first kListLimit entries and a count of the rest (every entry when unbounded).
class BoundedList {
 public:
  // byName: printed in name order (a folder's listing order means nothing to an author);
  // otherwise in the order added.
  explicit BoundedList(bool unbounded = false, bool byName = false)
      : unbounded_(unbounded), byName_(byName) {}
  void Add(std::string entry) {
    if (unbounded_ || shown_.size() < kListLimit) shown_.push_back(std::move(entry));
    ++total_;
  }
  size_t size() const { return total_; }
  bool empty() const { return total_ == 0; }
  const std::vector<std::string>& shown() const { return shown_; }
  void Print(std::ostream& out, const std::string& indent) const {
    for (const std::string& entry : Sorted()) out << indent << entry << "\n";
    if (total_ > shown_.size())
      out << indent << Format("... and %zu more\n", total_ - shown_.size());
  }
  // On one line, separated by sep.
  std::string Joined(const char* sep) const {
    std::string text;
    for (const std::string& entry : Sorted()) text += (text.empty() ? "" : sep) + entry;
    if (total_ > shown_.size()) text += Format("%s... and %zu more", sep, total_ - shown_.size());
    return text;
  }

 private:
  std::vector<std::string> Sorted() const {
    std::vector<std::string> sorted = shown_;
    if (byName_) std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

  bool unbounded_;
  bool byName_;
  std::vector<std::string> shown_;
  size_t total_ = 0;
};

// What a file that gave no bytes says, with the size where that is the reason.
std::string ReadFailureText(FileRead result, uint64_t size, uint64_t limit) {
  switch (result) {
    case FileRead::notRegular:
      return "not a regular file (a folder, FIFO, device or socket): skipped, never opened";
    case FileRead::tooLarge:
      if (limit < kMaxSoundFileBytes) {
        return Format(
            "not loaded (%.1f MiB): the module stops loading sounds once %llu MiB are "
            "loaded in all",
            static_cast<double>(size) / (1 << 20),
            static_cast<unsigned long long>(kMaxLoadedSoundBytes >> 20));
      }
      return Format(
          "%.1f MiB: over the %llu MiB a sound file may have, so the module does not "
          "read it; cut it into takes (import does it)",
          static_cast<double>(size) / (1 << 20),
          static_cast<unsigned long long>(kMaxSoundFileBytes >> 20));
    case FileRead::noMemory:
      return "too large to hold in memory";
    case FileRead::missing:
      return "not found (removed while the doctor read it?)";
    default:
      return "could not be read";
  }
}

// What a path past the limit of the module's file calls says.
std::string TooLongText(size_t length) {
  return Format(
      "never opened: its path is %zu characters, more than the %zu the module's file calls "
      "take on Windows",
      length, kModulePathLimit);
}

// ---------------------------------------------------------------------------------------
// Problems: every warning counts as one of these kinds, and the verdict ranks their fixes
// in this order.

enum class Problem : uint8_t {
  kSilentBank,
  kRefused,
  kNeverRead,
  kSilentTake,
  kRate,
  kBankLevel,
  kTakeLevel,
  kLeadingSilence,
  kClipping,
  kLength,
  kFewTakes,
  kNoise,
  kCutStart,
  kCount,
};

struct ProblemKind {
  const char* name;  // in the count by kind
  const char* fix;   // with the count and the plural ending
};

constexpr ProblemKind kProblemKinds[static_cast<size_t>(Problem::kCount)] = {
    {"silent bank", "replace the takes of the %zu bank%s that hold only silence"},
    {"refused", "replace the %zu file%s the audio library refuses (each is named above with why)"},
    {"never read",
     "rename or move what the module never reads (%zu name%s, each named above "
     "with what to do)"},
    {"only silence", "replace the %zu take%s that hold only silence"},
    {"rate", "export the %zu file%s at 44100 Hz, or bring them in with import (it resamples)"},
    {"bank level", "bring the %zu bank%s to the pack's level"},
    {"take level", "level the %zu take%s out of line with their banks"},
    {"leading silence", "trim the silence before the %zu take%s (import does it)"},
    {"clipping", "export the %zu clipped take%s again at a lower level"},
    {"length", "shorten the %zu take%s over 1.5 s (import cuts a recording into takes)"},
    {"few takes", "add takes to the %zu bank%s of fewer than 3"},
    {"noise", "cut the %zu take%s that are mostly noise where the step has faded"},
    {"cut start", "cut the %zu take%s that start in the middle of a sound where the step begins"},
};

class Problems {
 public:
  // example: what the fix is for one of them; the one of the largest weight is kept.
  void Add(Problem kind, const std::string& example = "", double weight = 0.0) {
    Entry& e = entries_[static_cast<size_t>(kind)];
    if (!example.empty() && (e.example.empty() || weight > e.weight)) {
      e.example = example;
      e.weight = weight;
    }
    ++e.count;
  }
  size_t Total() const {
    size_t total = 0;
    for (const Entry& e : entries_) total += e.count;
    return total;
  }
  // "3 rate, 1 bank level"
  std::string Counts() const {
    std::string text;
    for (size_t k = 0; k < entries_.size(); ++k) {
      if (entries_[k].count == 0) continue;
      text +=
          Format("%s%zu %s", text.empty() ? "" : ", ", entries_[k].count, kProblemKinds[k].name);
    }
    return text;
  }
  std::vector<std::string> Fixes(size_t most) const {
    std::vector<std::string> fixes;
    for (size_t k = 0; k < entries_.size() && fixes.size() < most; ++k) {
      const Entry& e = entries_[k];
      if (e.count == 0) continue;
      std::string fix = Format(kProblemKinds[k].fix, e.count, e.count == 1 ? "" : "s");
      if (e.count == 1 &&
          fix.find("the 1 ") != std::string::npos) {  // "the take", not "the 1 take"
        fix.replace(fix.find("the 1 "), 6, "the ");
      }
      if (!e.example.empty()) fix += (e.count == 1 ? ": " : ", such as ") + e.example;
      fixes.push_back(fix);
    }
    return fixes;
  }

 private:
  struct Entry {
    size_t count = 0;
    std::string example;
    double weight = 0.0;
  };
  std::array<Entry, static_cast<size_t>(Problem::kCount)> entries_{};
};

// ---------------------------------------------------------------------------------------
// A file the audio library will play, with what the game will make of it.
struct Take {
  std::string name;
  AudioFileInfo info;  // its samples dropped once measured
  SoundMeasure measure;
};

// Forwards to the platform it wraps and notes the searches and sound-file reads the module's
// own loader makes, judging each sound file the moment it is read so that no more than one
// file's samples are ever held. A sound file is read as the module reads it, up to the
// limit the module's loader asks for.
class SoundReadingPlatform : public Platform {
 public:
  struct Read {
    std::string name;
    FileRead result = FileRead::ok;
    uint64_t size = 0;   // bytes read, or the file's size when it was not read
    uint64_t limit = 0;  // the most the read would take
    bool judged = false;
    bool kept = false;     // the module's loader took its bytes into the bank
    bool denied = false;   // there, but it cannot be opened
    bool tooLong = false;  // its path is past what the module's file calls take
    Take take;
  };
  struct Search {
    std::string search;
    size_t found = 0;
    std::vector<Read> reads;
  };

  explicit SoundReadingPlatform(Platform& inner) : inner_(inner) {}

  uint32_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                             char* buffer, uint32_t size, const char* path) override {
    return inner_.ReadProfileString(section, key, defaultValue, buffer, size, path);
  }
  // The bank the module's loader fills from each search: once a file is judged and taken,
  // its bytes are let go, so that the doctor holds one file's bytes at a time whatever the
  // number of takes (the module holds them all until the library has them).
  void WatchBank(const std::string& search, SoundBank& bank) { banks_.push_back({search, &bank}); }

  void FindFiles(const std::string& search,
                 const std::function<void(const char* name)>& onName) override {
    searches.push_back(Search{search, 0, {}});
    current_ = searches.size() - 1;
    SoundBank* bank = nullptr;
    for (const auto& [watched, b] : banks_) {
      if (watched == search) bank = b;
    }
    inner_.FindFiles(search, [&](const char* name) {
      ++searches[current_].found;
      size_t before = bank != nullptr ? bank->fileData.size() : 0;
      onName(name);
      std::vector<Read>& reads = searches[current_].reads;
      if (bank != nullptr && bank->fileData.size() > before && !reads.empty()) {
        reads.back().kept = true;
        std::vector<uint8_t>().swap(bank->fileData.back());
      }
    });
    current_ = kNoSearch;
  }
  bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) override {
    if (current_ == kNoSearch) return inner_.ReadWholeFile(path, out);
    return ReadFileAtMost(path, kMaxSoundFileBytes, out) == FileRead::ok;
  }
  FileRead ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                          std::vector<uint8_t>& out) override {
    if (current_ == kNoSearch) return inner_.ReadFileAtMost(path, maxBytes, out);
    Read read;
    read.name = BaseName(path);
    // The loader's own limit alone: a loader that read without one would show here.
    read.limit = maxBytes;
    read.result = inner_.ReadFileAtMost(path, read.limit, out);
    read.size = out.size();
    if (read.result == FileRead::missing) {
      read.tooLong = path.size() > kModulePathLimit;
      read.denied = !read.tooLong && inner_.FileStampOf(path, nullptr, nullptr);
    }
    if (read.result == FileRead::tooLarge) inner_.FileStampOf(path, &read.size, nullptr);
    if (read.result == FileRead::ok && !out.empty()) {
      read.judged = true;
      read.take = Take{read.name, ProbeAudioFile(out.data(), out.size()), {}};
      read.take.measure = MeasureTake(read.take.info, out.data(), out.size());
      std::vector<float>().swap(read.take.info.samples);
    }
    searches[current_].reads.push_back(std::move(read));
    return searches[current_].reads.back().result;
  }
  bool FileStampOf(const std::string& path, uint64_t* size, uint64_t* writeTime) override {
    return inner_.FileStampOf(path, size, writeTime);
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
  std::vector<std::pair<std::string, SoundBank*>> banks_;
};

// Asks only the type and size: ok for an empty regular file, tooLarge for any other one.
FileRead Probe(Platform& platform, const std::string& path) {
  std::vector<uint8_t> none;
  return platform.ReadFileAtMost(path, 0, none);
}

bool IsRegularFile(Platform& platform, const std::string& path) {
  FileRead result = Probe(platform, path);
  return result == FileRead::ok || result == FileRead::tooLarge;
}

// "dirt, glass: all slots; grass: run_l" of {ground, slots} pairs: grounds with the same
// slots share one entry.
std::string MergedByValue(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::pair<std::string, std::string>> merged;
  for (const auto& pair : pairs) {
    auto same = std::find_if(merged.begin(), merged.end(),
                             [&](const auto& m) { return m.second == pair.second; });
    if (same == merged.end()) {
      merged.push_back(pair);
    } else {
      same->first += ", " + pair.first;
    }
  }
  std::string text;
  for (const auto& [grounds, slots] : merged)
    text += (text.empty() ? "" : "; ") + grounds + ": " + slots;
  return text;
}

// ---------------------------------------------------------------------------------------
// The report. Each section prints what it found and adds to the verdict.

struct Verdict {
  bool liveReload = false;                  // the module reloads sounds if it can
  std::vector<std::string> silentBecause;   // one line each: what stops the module
  std::vector<std::string> silentPatterns;  // sounds that play nothing in the game
  std::vector<std::string> toFixSilence;    // what cures them
  bool mutedBySettings = false;             // some of them by Tessaline.ini
  std::vector<std::string> notes;           // the module works, but less than it could
  Problems problems;
  BoundedList neverRead{false, true};
  std::vector<std::pair<std::string, std::string>> fallbacks;  // {"grass", "run_l run_r"}
};

struct Install {
  std::string moduleDir;
  std::string hostDir;
  bool everyFile = false;  // list every file and surface, not only those with something to say
};

// The module's two opt-in switches, read by the module's own rule: what it will do with them.
void ReportSwitches(Platform& platform, const Install& install, const std::string& path,
                    bool readable, std::ostream& out, Verdict& verdict) {
  std::string log = Shown(install.moduleDir + "\\Tessaline.log");
  RuntimeOptions options = readable ? ReadRuntimeOptions(platform, path) : RuntimeOptions{};
  verdict.liveReload = options.liveReload;
  struct Switch {
    const char* key;
    int level;                // what the module makes of the value
    bool onOff;               // a switch, not a level: "on, as 1" rather than "as 1" when on
    const char* meanings[3];  // for each level
  };
  const Switch switches[2] = {
      {kLogKey,
       static_cast<int>(options.logLevel),
       false,
       {"off: no log", "start-up and failures are written to ",
        "start-up, failures and one line per sound decision are written to "}},
      {kLiveReloadKey,
       options.liveReload ? 1 : 0,
       true,
       {"off: settings and sounds are read once, at start-up",
        "Tessaline.ini and sounds\\ are watched and reloaded while the game runs", nullptr}},
  };
  for (const Switch& sw : switches) {
    char text[32] = {};
    if (readable)
      platform.ReadProfileString("Tessaline", sw.key, "", text, sizeof text, path.c_str());
    float value = readable ? ReadSettingKey(platform, path, sw.key) : 0.0f;
    std::string line = Format("  %-16s %-10g ", sw.key, value);
    line +=
        text[0] != '\0' ? "from the file (\"" + Quoted(text) + "\")" : std::string("default (0)");
    line += ": ";
    if (value != static_cast<float>(sw.level)) {
      line += sw.onOff && sw.level == 1 ? std::string("on, as 1") : Format("as %d", sw.level);
      line += ": ";
    }
    line += sw.meanings[sw.level];
    if (sw.key == kLogKey && sw.level > 0) line += log;
    out << line << "\n";
  }
}

// The two spreads past the values that make sense, with what the module makes of them.
void ReportVariations(const EngineSettings& s, std::ostream& out) {
  if (s.PitchVariation >= 1) {
    out << Format(
        "    warning: PitchVariation is %g: the pitch factor is drawn from %g to %g, so some "
        "sounds play at no or a negative rate and others %.0f times too high; keep it below 1 "
        "(0.06 by default)\n",
        s.PitchVariation, 1 - s.PitchVariation, 1 + s.PitchVariation, 1 + s.PitchVariation);
  }
  if (s.VolumeVariation > 1) {
    out << Format(
        "    warning: VolumeVariation is %g: the loudness factor is drawn from %g to 1, and "
        "every draw below 0 plays the sound as silence (%.0f%% of them); keep it at 1 or "
        "below (0.12 by default)\n",
        s.VolumeVariation, 1 - s.VolumeVariation,
        std::isfinite(s.VolumeVariation) ? 100 * (s.VolumeVariation - 1) / s.VolumeVariation
                                         : 100.0);
  }
}

// Every sound the module makes, played with these settings by the module's own handlers:
// those never heard are silence, and where they replace the host's the game loses them.
void JudgeSettingsSilence(const EngineSettings& settings, bool muted, std::ostream& out,
                          Verdict& verdict) {
  Audibility heard = JudgeAudibility(settings);
  std::vector<std::string> silenced = heard.Silenced();
  if (silenced.empty()) return;
  std::string names;
  for (const std::string& n : silenced) names += (names.empty() ? "" : ", ") + n;
  out << "  silent with these settings: " << names << "\n";
  if (muted) return;  // said above, with its remedy
  if (!heard.Any(true)) {
    verdict.silentBecause.push_back(
        "with the settings in Tessaline.ini every step and landing the module takes from the "
        "game plays as silence (" +
        names + "): raise the values warned of above, or remove them");
  } else {
    verdict.silentPatterns.push_back(names + ": silent with the settings in Tessaline.ini");
    verdict.mutedBySettings = true;
    verdict.toFixSilence.push_back(
        "raise the settings in Tessaline.ini warned of above, or remove them");
  }
}

// "concrete, dirt, ... water and wood": every ground, as the report names them.
std::string GroundList() {
  std::string list;
  for (int c = 0; c < kCategoryCount; ++c) {
    if (c > 0) list += c + 1 == kCategoryCount ? " and " : ", ";
    list += SoundCategoryTable[c].name;
  }
  return list;
}

// The thirteen factors on two lines, then which came from [Grounds] and which silence a ground.
void ReportGrounds(const EngineSettings& settings, const GroundsFromFile& grounds,
                   Platform& platform, const std::string& path, std::ostream& out) {
  std::string line = Format("  %-16s ", kGroundsSetting.section);
  std::vector<std::string> fromFile, warnings;
  for (int c = 0; c < kCategoryCount; ++c) {
    const char* name = SoundCategoryTable[c].name;
    float value = settings.Grounds[c];
    if (c > 0) line += c == (kCategoryCount + 1) / 2 ? ",\n" + std::string(19, ' ') : ", ";
    line += Format("%s %g", name, static_cast<double>(value));
    if (grounds[c] == GroundValue::kBuiltIn) continue;
    char text[32] = {};
    platform.ReadProfileString(kGroundsSetting.section, name, "", text, sizeof text, path.c_str());
    fromFile.push_back(Format("%s (\"%s\")", name, Quoted(text).c_str()));
    if (grounds[c] == GroundValue::kNotANumber) {
      warnings.push_back(
          Format("%s is not a number: it counts as 0, so %s plays nothing", name, name));
    } else if (value == 0) {
      warnings.push_back(Format("%s is 0 or less: %s plays nothing", name, name));
    }
  }
  out << line << "\n";
  if (fromFile.empty()) {
    out << "    every ground's factor is built in (no [Grounds] value in the file)\n";
  } else {
    out << "    from the file's [Grounds], limited to " << Format("%g", kGroundsSetting.low) << ".."
        << Format("%g", kGroundsSetting.high) << ":";
    for (size_t i = 0; i < fromFile.size(); ++i) out << (i ? ", " : " ") << fromFile[i];
    out << "\n";
  }
  for (const std::string& w : warnings) out << "    warning: [Grounds] " << w << "\n";
}

void ReportSettings(StepEngine& engine, ModuleView& platform, const Install& install,
                    std::ostream& out, Verdict& verdict) {
  std::string path = install.moduleDir + "\\Tessaline.ini";
  FileRead probe = Probe(platform, path);
  bool readable = probe == FileRead::ok || probe == FileRead::tooLarge;
  out << "Settings: " << Shown(path);
  if (probe == FileRead::notRegular) {
    out << " (not a regular file: skipped, never opened; every setting keeps its default)";
  } else if (!readable && path.size() > kModulePathLimit) {
    out << " (" << TooLongText(path.size()) << "; every setting keeps its default)";
  } else if (!readable && platform.FileDenied(path)) {
    out << " (cannot be read (permission denied): every setting keeps its default)";
    verdict.notes.push_back(
        "Tessaline.ini cannot be read (permission denied): let the game read "
        "it, or every setting keeps its default");
  } else if (!readable) {
    out << " (not found: every setting keeps its default)";
  }
  out << "\n";

  // The module's own reader decides every value.
  SettingsFromFile fromFile{};
  GroundsFromFile grounds{};
  if (readable) ReadSettingsInto(platform, path, engine.settings, &fromFile, &grounds);
  for (int i = 0; i < kSettingCount; ++i) {
    float value = SettingAt(engine.settings, i);
    std::string line = Format("  %-16s %-10g ", kSettingKeys[i], value);
    if (fromFile[i]) {
      // The same lookup the reader makes; a longer buffer shows what its 31 characters cut.
      char buffer[32], longer[256];
      platform.ReadProfileString("Tessaline", kSettingKeys[i], "", buffer, sizeof buffer,
                                 path.c_str());
      platform.ReadProfileString("Tessaline", kSettingKeys[i], "", longer, sizeof longer,
                                 path.c_str());
      line += "from the file (\"" + Quoted(buffer) + "\")";
      if (std::strlen(longer) > std::strlen(buffer)) {
        line += "\n    note: the value is longer than 31 characters; only \"" + Quoted(buffer) +
                "\" is read";
      }
    } else {
      line += Format("default (%g)", SettingDefault(i));
    }
    out << line << "\n";
    const char* wrong = std::isnan(value)   ? "is not a number"
                        : std::isinf(value) ? "is infinite"
                        : value == 0        ? "is 0"
                        : value < 0         ? "is negative"
                                            : nullptr;
    if (wrong != nullptr) out << "    warning: " << kSettingKeys[i] << " " << wrong << "\n";
  }
  ReportSwitches(platform, install, path, readable, out, verdict);
  ReportGrounds(engine.settings, grounds, platform, path, out);
  ReportVariations(engine.settings, out);
  // Two values that silence every sound, while the module still takes the host's sounds.
  bool muted = engine.settings.Volume <= 0 || engine.settings.PedRange <= 0;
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
  JudgeSettingsSilence(engine.settings, muted, out, verdict);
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

void ReportSurfaces(StepEngine& engine, Platform& platform, const Install& install,
                    std::ostream& out) {
  std::string path = install.hostDir + "\\data\\surfaud.dat";
  FileRead probe = Probe(platform, path);
  out << "\nSurfaces: " << Shown(path);
  if (probe == FileRead::notRegular) {
    out << " (not a regular file: skipped, never opened; every surface sounds as concrete)\n";
    return;
  }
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
  engine.surfaceMap.fill(0);
  FileRead read = ReadSurfaceFile(engine, path, [&](const SurfaceLineReport& r) {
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
    counts +=
        Format("%s%zu %s", counts.empty() ? "" : ", ", perGround[c], SoundCategoryTable[c].name);
  }
  out << "  " << Plural(stored.size(), "surface", "surfaces") << " in the file"
      << (counts.empty() ? "" : ": " + counts);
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

// What the report calls each slot's sounds, in BankSlot order.
const char* const kSlotSounds[kSlotCount] = {"walking steps", "walking steps",   "running steps",
                                             "running steps", "sprinting steps", "sprinting steps",
                                             "jumps",         "landings"};

// The files of a folder the audio library will refuse, by reason: a pack of a thousand
// files cut short is one line, not a thousand.
class Refusals {
 public:
  void Add(const std::string& reason, const std::string& name) {
    auto group = std::find_if(groups_.begin(), groups_.end(),
                              [&](const Group& g) { return g.reason == reason; });
    if (group == groups_.end()) {
      if (groups_.size() >= kListLimit) {
        ++unlisted_;
        return;
      }
      groups_.push_back(Group{reason, BoundedList(false, true)});
      group = groups_.end() - 1;
    }
    group->names.Add(name);
  }
  size_t size() const {
    size_t total = unlisted_;
    for (const Group& g : groups_) total += g.names.size();
    return total;
  }
  void Print(std::ostream& out, const std::string& indent) const {
    for (const Group& g : groups_) {
      out << indent << "refused: " << g.names.Joined(", ");
      if (g.names.size() > 1) out << Format(" (%zu files)", g.names.size());
      out << ": " << g.reason << "\n";
    }
    if (unlisted_ > 0)
      out << indent << Format("refused: %zu files more, for other reasons\n", unlisted_);
  }

 private:
  struct Group {
    std::string reason;
    BoundedList names;
  };
  std::vector<Group> groups_;
  size_t unlisted_ = 0;
};

struct BankFiles {
  size_t found = 0;     // names the search returned
  size_t accepted = 0;  // files the audio library plays
  size_t audible = 0;   // of them, those that hold more than digital silence
  size_t refused = 0;
  std::vector<Take> takes;
};

// Pairs the bank the module filled with the files it read, as the real audio library
// judges each file's bytes.
BankFiles CheckBank(const SoundReadingPlatform& platform, const std::string& directory,
                    const char* pattern, Refusals& refusals) {
  BankFiles result;
  const SoundReadingPlatform::Search* search = platform.Find(directory + pattern);
  if (search == nullptr) return result;
  result.found = search->found;
  for (const SoundReadingPlatform::Read& read : search->reads) {
    std::string name = tools::Printable(read.name);
    if (read.result != FileRead::ok) {
      refusals.Add(read.tooLong  ? TooLongText(directory.size() + read.name.size())
                   : read.denied ? std::string("cannot be read (permission denied)")
                                 : ReadFailureText(read.result, read.size, read.limit),
                   name);
      ++result.refused;
      continue;
    }
    if (read.size == 0) {
      refusals.Add("empty", name);
      ++result.refused;
      continue;
    }
    if (!read.kept) {
      refusals.Add("not kept by the loader (out of memory?)", name);
      ++result.refused;
      continue;
    }
    const Take& take = read.take;
    if (take.info.verdict != AudioVerdict::kPlayable &&
        take.info.verdict != AudioVerdict::kPlayableOpaque) {
      refusals.Add(RefusalText(take.info), name);
      ++result.refused;
      continue;
    }
    ++result.accepted;
    if (!take.measure.silent) ++result.audible;
    result.takes.push_back(take);
  }
  // Listed by name: the search's order means nothing to an author.
  std::sort(result.takes.begin(), result.takes.end(),
            [](const Take& a, const Take& b) { return a.name < b.name; });
  return result;
}

std::string LevelText(const SoundMeasure& m) {
  return m.silent ? std::string("silent") : Format("%.1f LUFS", m.levelDb);
}

// The levels the bank's measured takes give, silent ones left out.
std::vector<double> TakeLevels(const BankFiles& bank) {
  std::vector<double> levels;
  for (const Take& t : bank.takes) {
    if (t.measure.looked && !t.measure.silent) levels.push_back(t.measure.levelDb);
  }
  return levels;
}

std::string FormatText(const AudioFileInfo& info) {
  std::string format = AudioFormatText(info);
  if (info.sampleRate != 0) format += Format(", %u Hz", info.sampleRate);
  if (info.channels != 0) {
    format += info.channels == 1   ? std::string(", mono")
              : info.channels == 2 ? std::string(", stereo")
                                   : Format(", %u channels", info.channels);
  }
  return format;
}

// The kind a take's own warning counts as.
Problem ProblemOf(FileWarningKind kind) {
  switch (kind) {
    case FileWarningKind::kRate:
      return Problem::kRate;
    case FileWarningKind::kSilent:
      return Problem::kSilentTake;
    case FileWarningKind::kLeadingSilence:
      return Problem::kLeadingSilence;
    case FileWarningKind::kClipping:
      return Problem::kClipping;
    case FileWarningKind::kLength:
      return Problem::kLength;
    case FileWarningKind::kNoise:
      return Problem::kNoise;
    case FileWarningKind::kCutStart:
      return Problem::kCutStart;
  }
  return Problem::kLength;
}

// One bank's lines: its takes, level and warnings. Nothing when it has nothing to say and
// not every file is asked for. slot: "walk_l"; label: "grass walk_l", as fixes name it;
// sounds: "walking steps on grass".
std::string ReportBank(const BankFiles& bank, const char* folder, const char* slot,
                       const std::string& sounds, bool everyFile, Problems& problems) {
  std::string label = std::string(folder) + " " + slot;
  std::ostringstream out;
  size_t warnings = 0;
  std::vector<double> levels = TakeLevels(bank);
  double bankLevel = Median(levels);
  auto warn = [&](const std::string& text, Problem kind, const std::string& example = "",
                  double weight = 0.0) {
    out << "      warning: " << text << "\n";
    problems.Add(kind, example, weight);
    ++warnings;
  };
  if (!bank.takes.empty() && bank.audible == 0) {
    // Said once for the ground, not once per take: the caller names the banks of silence.
  } else if (!bank.takes.empty()) {
    if (bank.takes.size() < kFewTakes) {
      warn(Format("only %zu take%s: the same sound%s over and over; %zu or more vary",
                  bank.takes.size(), bank.takes.size() == 1 ? "" : "s",
                  bank.takes.size() == 1 ? " plays" : "s alternate", kFewTakes),
           Problem::kFewTakes, label);
    }
    if (!levels.empty() && std::fabs(bankLevel - tools::kPackLoudnessLufs) > kBankSpreadDb) {
      bool louder = bankLevel > tools::kPackLoudnessLufs;
      std::string remedy = LevelRemedy(bankLevel);
      warn(Format("%.1f dB %s than the pack's level (%.0f LUFS): %s will %s the other sounds; ",
                  std::fabs(bankLevel - tools::kPackLoudnessLufs), louder ? "louder" : "quieter",
                  tools::kPackLoudnessLufs, sounds.c_str(),
                  louder ? "pop through" : "vanish next to") +
               remedy,
           Problem::kBankLevel, label + ": " + remedy,
           std::fabs(bankLevel - tools::kPackLoudnessLufs));
    }
  }
  // Takes with nothing to warn of are summed up in one line, unless every file is asked
  // for: a pack of a thousand good files should not bury the few that need work.
  size_t plainCount = 0;
  std::vector<std::string> plainFormats;
  double shortest = 0, longest = 0, softest = 0, loudest = 0;
  BoundedList listed(everyFile, true);
  for (const Take& take : bank.takes) {
    if (bank.audible == 0) break;
    std::string format = FormatText(take.info);
    std::vector<std::string> own;
    std::vector<Problem> kinds;
    for (FileWarning& w : FileWarnings(take.info, take.measure)) {
      own.push_back(std::move(w.text));
      kinds.push_back(ProblemOf(w.kind));
    }
    if (take.measure.looked && !take.measure.silent && levels.size() > 1 &&
        std::fabs(take.measure.levelDb - bankLevel) > kTakeSpreadDb) {
      bool louder = take.measure.levelDb > bankLevel;
      own.push_back(Format("%.1f dB %s than the median of its bank: this take will %s; ",
                           std::fabs(take.measure.levelDb - bankLevel),
                           louder ? "louder" : "quieter", louder ? "stand out" : "drop out") +
                    LevelRemedy(take.measure.levelDb));
      kinds.push_back(Problem::kTakeLevel);
    }
    bool plain = take.measure.looked && !take.measure.silent && own.empty();
    if (plain && !everyFile) {
      double seconds = take.measure.seconds, level = take.measure.levelDb;
      if (plainCount++ == 0) {
        shortest = longest = seconds;
        softest = loudest = level;
      }
      shortest = std::min(shortest, seconds);
      longest = std::max(longest, seconds);
      softest = std::min(softest, level);
      loudest = std::max(loudest, level);
      if (std::find(plainFormats.begin(), plainFormats.end(), format) == plainFormats.end() &&
          plainFormats.size() < kListLimit) {
        plainFormats.push_back(format);
      }
      continue;
    }
    std::string line = tools::Printable(take.name) + ": " + format;
    if (take.measure.looked) {
      line += Format(", %.2f s, ", take.measure.seconds) + LevelText(take.measure);
    } else {
      line += ": plays, but the doctor cannot look inside (level, length and start unchecked)";
    }
    for (size_t w = 0; w < own.size(); ++w) {
      line += "\n        warning: " + own[w];
      std::string where = Shown(std::string(folder) + "\\") + tools::Printable(take.name);
      problems.Add(kinds[w], kinds[w] == Problem::kTakeLevel
                                 ? where + ": " + LevelRemedy(take.measure.levelDb)
                                 : where);
      ++warnings;
    }
    listed.Add(line);
  }
  if (plainCount > 0) {
    std::string formats;
    for (const std::string& f : plainFormats) formats += (formats.empty() ? "" : "; ") + f;
    // A range that prints as one figure is shown as that figure.
    auto range = [](const char* format, double low, double high) {
      std::string a = Format(format, low), b = Format(format, high);
      return a == b ? a : a + " to " + b;
    };
    std::string who =
        plainCount == bank.takes.size()
            ? (plainCount == 1 ? std::string("its one take") : Format("all %zu takes", plainCount))
            : (plainCount == 1 ? std::string("the other take")
                               : Format("the other %zu takes", plainCount));
    out << "      " << who << ", nothing to warn of: " << formats << ", "
        << range("%.2f", shortest, longest) << " s, " << range("%.1f", softest, loudest)
        << " LUFS\n";
  }
  listed.Print(out, "      ");
  if (warnings == 0 && (!everyFile || bank.found == 0)) return "";
  std::string head = std::string("    ") + slot + ": " + Plural(bank.takes.size(), "take", "takes");
  if (!levels.empty()) head += Format(", level %.1f LUFS", bankLevel);
  return head + "\n" + out.str();
}

// The files in a folder that no pattern of it takes, each with what to do. shown: the folder
// as the verdict names it ("sounds\\grass\\").
void ListNeverRead(Platform& platform, const std::string& directory, const std::string& shown,
                   bool damageFolder, const size_t (&takeCount)[kSlotCount], bool everyFile,
                   BoundedList& here, Verdict& verdict) {
  int first = damageFolder ? kLandSlot : 0;
  platform.FindFiles(directory + "*", [&](const char* file) {
    if (std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0) return;
    for (int slot = first; slot < kSlotCount; ++slot) {
      if (WildcardMatch(kBankSlots[slot].pattern, file)) return;
    }
    std::string name = tools::Printable(file);
    if (IsFolder(directory + file)) {
      // The module reads the files of a ground's folder, never a folder within it.
      bool ground = SameNameIgnoringCase(file, "damage");
      for (const SoundCategory& category : SoundCategoryTable)
        ground = ground || SameNameIgnoringCase(file, category.name);
      here.Add(name + Shown("\\") + ": a folder, never read: the module reads only the files of " +
               Shown(shown) +
               (ground ? "; a ground's folder inside a ground: move its takes up into "
                       : "; move its takes up into ") +
               Shown(ground ? "sounds\\" + std::string(file) + "\\" : shown));
      verdict.neverRead.Add(Shown(shown) + name + Shown("\\"));
      verdict.problems.Add(Problem::kNeverRead);
      return;
    }
    std::string remedy = NeverReadRemedy(file, damageFolder, takeCount);
    if (remedy.empty()) {
      // Notes and pictures beside the sounds are no slip.
      if (everyFile) here.Add(name + ": not a sound file, never read");
      return;
    }
    here.Add(name + ": never read: " + tools::Printable(remedy));
    verdict.neverRead.Add(Shown(shown) + name);
    verdict.problems.Add(Problem::kNeverRead);
  });
}

// One ground's line, and below it what there is to fix: its banks' warnings, the files the
// audio library refuses, the banks of silence and the names the module never reads.
void ReportGround(int c, const BankFiles (&banks)[kCategoryCount][kSlotCount],
                  const Refusals& refusals, ModuleView& platform, const std::string& soundsDir,
                  const Install& install, std::ostream& out, Verdict& verdict) {
  const char* ground = SoundCategoryTable[c].name;
  std::string directory = soundsDir + ground + "\\";
  std::ostringstream detail;
  size_t ownBanks = 0, ownTakes = 0, unplayedTakes = 0, playableSlots = 0, fallbackCount = 0;
  size_t unlooked = 0;      // takes that play, but whose samples the doctor cannot read
  std::string silentBanks;  // banks of only silence: one line for all of them
  size_t silentTakes = 0;
  std::vector<double> bankLevels;
  std::string fallback, unplayed, silent;
  const char* whyUnplayed = nullptr;
  size_t takeCount[kSlotCount] = {};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const BankFiles& bank = banks[c][slot];
    takeCount[slot] = bank.found;
    if (const char* why = tools::WhyBankNeverPlays(c, slot)) {
      // Never played: one line for all of them, and no warnings on their files.
      if (bank.found != 0) {
        unplayed += std::string(unplayed.empty() ? "" : " ") + kBankSlots[slot].name;
        unplayedTakes += bank.found;
        whyUnplayed = why;
      }
      continue;
    }
    ++playableSlots;
    if (bank.accepted == 0) {
      // An empty bank plays concrete's; where concrete has none the verdict names it.
      if (c != 0 && banks[0][slot].accepted != 0) {
        fallback += std::string(fallback.empty() ? "" : " ") + kBankSlots[slot].name;
        ++fallbackCount;
      } else if (banks[0][slot].accepted == 0) {
        silent += std::string(silent.empty() ? "" : " ") + kBankSlots[slot].name;
      }
    } else {
      ++ownBanks;
      ownTakes += bank.takes.size();
      if (bank.audible == 0) {
        silentBanks += std::string(silentBanks.empty() ? "" : " ") + kBankSlots[slot].name;
        silentTakes += bank.takes.size();
        verdict.problems.Add(Problem::kSilentBank,
                             std::string(ground) + " " + kBankSlots[slot].name);
      }
      for (const Take& take : bank.takes) unlooked += take.measure.looked ? 0 : 1;
      std::vector<double> levels = TakeLevels(bank);
      if (!levels.empty()) bankLevels.push_back(Median(levels));
    }
    detail << ReportBank(bank, ground, kBankSlots[slot].name,
                         std::string(kSlotSounds[slot]) + " on " + ground, install.everyFile,
                         verdict.problems);
  }
  refusals.Print(detail, "    ");
  for (size_t i = 0; i < refusals.size(); ++i) verdict.problems.Add(Problem::kRefused);
  if (!silentBanks.empty()) {
    detail << "    warning: " << silentBanks << ": "
           << Plural(silentTakes, "take holds", "takes hold")
           << " only silence, so the game plays nothing there\n";
  }
  BoundedList neverRead(install.everyFile, true);
  ListNeverRead(platform, directory, std::string("sounds\\") + ground + "\\", false, takeCount,
                install.everyFile, neverRead, verdict);
  neverRead.Print(detail, "    ");

  std::string line = std::string("  ") + ground + ": ";
  if (ownBanks == 0) {
    line += "no sounds of its own";
  } else {
    line += Plural(ownBanks, "bank", "banks") + ", " + Plural(ownTakes, "take", "takes");
    if (!bankLevels.empty()) line += Format(", level %.1f LUFS", Median(bankLevels));
  }
  std::string details = detail.str();
  if (details.empty() && ownBanks != 0) line += ", nothing to warn of";
  if (unlooked != 0) {
    line += Format(" (%zu %s the doctor cannot look inside: level, length and start unchecked)",
                   unlooked, unlooked == 1 ? "take" : "takes");
  }
  if (!fallback.empty()) {
    bool all = ownBanks == 0 && fallbackCount == playableSlots;
    line += all ? ": plays concrete's" : "; plays concrete's " + fallback;
    verdict.fallbacks.push_back({ground, all ? "all slots" : fallback});
  }
  if (!silent.empty()) line += "; silence for " + silent + " (see the verdict)";
  if (whyUnplayed != nullptr) {
    line += "; the game never plays its " + unplayed + Format(" (%zu files): ", unplayedTakes) +
            whyUnplayed;
  }
  size_t found = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) found += banks[c][slot].found;
  if (!platform.IsFolderHere(soundsDir + ground)) {
    line += " (no folder)";
  } else if (found == 0 && platform.FolderDenied(soundsDir + ground)) {
    line += " (its folder cannot be read: permission denied)";
  }
  out << line << "\n" << details;
}

// What lies directly in sounds\: folders that are no ground, and sounds that are in none.
void ReportStrays(Platform& platform, const std::string& soundsDir, const Install& install,
                  std::ostream& out, Verdict& verdict) {
  BoundedList strays(install.everyFile, true);
  platform.FindFiles(soundsDir + "*", [&](const char* entry) {
    if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) return;
    std::string name = tools::Printable(entry);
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

// A pattern with nothing audible to play on a ground is silence there: the bank is empty
// and so is concrete's, or every take of the one it plays holds only silence.
void JudgeSilence(const BankFiles (&banks)[kCategoryCount][kSlotCount],
                  const std::string& soundsDir, Verdict& verdict) {
  std::string toAdd;
  std::vector<std::pair<std::string, std::string>> silentBanks;  // {ground, its slots}
  for (int slot = 0; slot < kSlotCount; ++slot) {
    std::vector<std::string> silentOn, playsOn;
    for (int c = 0; c < kCategoryCount; ++c) {
      if (tools::WhyBankNeverPlays(c, slot) != nullptr) continue;
      const BankFiles& plays = banks[c][slot].accepted != 0 ? banks[c][slot] : banks[0][slot];
      (plays.audible == 0 ? silentOn : playsOn).push_back(SoundCategoryTable[c].name);
      if (banks[c][slot].accepted != 0 && banks[c][slot].audible == 0) {
        std::string ground = SoundCategoryTable[c].name;
        auto entry = std::find_if(silentBanks.begin(), silentBanks.end(),
                                  [&](const auto& e) { return e.first == ground; });
        if (entry == silentBanks.end()) {
          silentBanks.push_back({ground, kBankSlots[slot].name});
        } else {
          entry->second += std::string(" ") + kBankSlots[slot].name;
        }
      }
    }
    if (silentOn.empty()) continue;
    std::string line = std::string(kBankSlots[slot].name) + " (" + kSlotSounds[slot] + "): silent ";
    auto join = [](const std::vector<std::string>& names) {
      std::string text;
      for (const std::string& n : names) text += " " + n;
      return text;
    };
    if (playsOn.empty()) {
      line += "on every ground";
    } else if (silentOn.size() > playsOn.size()) {
      line += "on every ground but" + join(playsOn);
    } else {
      line += "on" + join(silentOn);
    }
    verdict.silentPatterns.push_back(line);
    if (banks[0][slot].accepted == 0) {
      toAdd += std::string(toAdd.empty() ? "" : ", ") + kBankSlots[slot].pattern;
    }
  }
  if (!toAdd.empty()) {
    verdict.toFixSilence.push_back("add " + toAdd + " to " + Shown(soundsDir + "concrete\\"));
  }
  if (!silentBanks.empty()) {
    verdict.toFixSilence.push_back("replace the takes of only silence in " +
                                   MergedByValue(silentBanks));
  }
}

void ReportBanks(StepEngine& engine, SoundReadingPlatform& reading, ModuleView& platform,
                 const Install& install, std::ostream& out, Verdict& verdict) {
  std::string soundsDir = install.moduleDir + "\\sounds\\";
  out << "\nSound banks: " << Shown(soundsDir);
  bool soundsDenied = false;
  if (!platform.IsFolderHere(install.moduleDir + "\\sounds")) {
    out << " (no such folder)";
  } else if (platform.FolderDenied(install.moduleDir + "\\sounds")) {
    out << " (cannot be read: permission denied)";
    soundsDenied = true;
  }
  out << Format(
      " (level: the loudest 400 ms as maximum momentary loudness; the pack's level "
      "%.0f LUFS)\n",
      tools::kPackLoudnessLufs);
  // The module's own loader finds and reads the files.
  for (int c = 0; c < kCategoryCount; ++c) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      reading.WatchBank(soundsDir + SoundCategoryTable[c].name + "\\" + kBankSlots[slot].pattern,
                        BankAt(engine.categoryBanks[c], slot));
    }
  }
  reading.WatchBank(soundsDir + "damage\\" + kBankSlots[kLandSlot].pattern, engine.damageBank);
  LoadAllBanks(engine);

  BankFiles banks[kCategoryCount][kSlotCount];
  Refusals refusals[kCategoryCount], damageRefusals, unplayed;
  for (int c = 0; c < kCategoryCount; ++c) {
    std::string directory = soundsDir + SoundCategoryTable[c].name + "\\";
    for (int slot = 0; slot < kSlotCount; ++slot) {
      // The files of a bank the game never plays draw no warning.
      Refusals& into = tools::WhyBankNeverPlays(c, slot) == nullptr ? refusals[c] : unplayed;
      banks[c][slot] = CheckBank(reading, directory, kBankSlots[slot].pattern, into);
    }
  }
  std::string damageDir = soundsDir + "damage\\";
  BankFiles damage = CheckBank(reading, damageDir, kBankSlots[kLandSlot].pattern, damageRefusals);
  // Every judgement is made: the module's copies of the files are no longer needed.
  for (CategoryBanks& category : engine.categoryBanks) {
    for (int slot = 0; slot < kSlotCount; ++slot)
      std::vector<std::vector<uint8_t>>().swap(BankAt(category, slot).fileData);
  }
  std::vector<std::vector<uint8_t>>().swap(engine.damageBank.fileData);

  if (install.everyFile) {
    out << "  playable/found   ";
    for (const BankSlotInfo& slot : kBankSlots) out << Format(" %-8s", slot.name);
    out << "\n";
    for (int c = 0; c < kCategoryCount; ++c) {
      std::string row = Format("  %-16s", SoundCategoryTable[c].name);
      for (int slot = 0; slot < kSlotCount; ++slot) {
        const BankFiles& b = banks[c][slot];
        row += b.found == 0 ? Format(" %-8s", "-")
                            : Format(" %-8s", Format("%zu/%zu", b.accepted, b.found).c_str());
      }
      out << row << "\n";
    }
    out << Format("  %-16s %zu/%zu land_*.wav for hard landings\n", "damage", damage.accepted,
                  damage.found);
  }

  for (int c = 0; c < kCategoryCount; ++c) {
    ReportGround(c, banks, refusals[c], platform, soundsDir, install, out, verdict);
  }

  // Hard landings.
  {
    std::ostringstream detail;
    detail << ReportBank(damage, "damage", "land", "hard landings", install.everyFile,
                         verdict.problems);
    damageRefusals.Print(detail, "    ");
    for (size_t i = 0; i < damageRefusals.size(); ++i) verdict.problems.Add(Problem::kRefused);
    if (damage.accepted != 0 && damage.audible == 0) {
      detail << "    warning: land: " << Plural(damage.takes.size(), "take holds", "takes hold")
             << " only silence, so the game plays nothing there\n";
      verdict.problems.Add(Problem::kSilentBank, "damage land");
    }
    size_t takeCount[kSlotCount] = {};
    takeCount[kLandSlot] = damage.found;
    BoundedList neverRead(install.everyFile, true);
    ListNeverRead(platform, damageDir, "sounds\\damage\\", true, takeCount, install.everyFile,
                  neverRead, verdict);
    neverRead.Print(detail, "    ");
    std::string line = "  damage: ";
    if (damage.accepted == 0) {
      line += "no hard-landing sound";
    } else {
      line += Plural(damage.takes.size(), "hard landing", "hard landings");
      std::vector<double> levels = TakeLevels(damage);
      if (!levels.empty()) line += Format(", level %.1f LUFS", Median(levels));
    }
    std::string details = detail.str();
    if (details.empty() && damage.accepted != 0) line += ", nothing to warn of";
    out << line << "\n" << details;
  }

  ReportStrays(platform, soundsDir, install, out, verdict);

  JudgeSilence(banks, soundsDir, verdict);
  std::string damageShown = Shown("sounds\\damage");
  if (damage.accepted == 0) verdict.notes.push_back("no hard-landing sound (" + damageShown + ")");
  if (damage.accepted != 0 && damage.audible == 0) {
    verdict.notes.push_back("the hard-landing sounds hold only silence (" + damageShown + ")");
  }

  // The module switches itself on by this one bank alone.
  if (banks[0][kRunLeft].accepted == 0) {
    std::string concrete = soundsDir + "concrete\\";
    const SoundReadingPlatform::Search* runs =
        reading.Find(concrete + kBankSlots[kRunLeft].pattern);
    bool takesDenied = false;
    if (runs != nullptr) {
      for (const SoundReadingPlatform::Read& read : runs->reads) takesDenied |= read.denied;
    }
    if (platform.TooLongUnder(concrete)) {
      verdict.silentBecause.push_back("the module cannot open " + Shown(concrete) +
                                      ": its paths are too long (see \"Paths\" above)");
    } else if (soundsDenied || platform.FolderDenied(concrete)) {
      verdict.silentBecause.push_back("let the game read " +
                                      Shown(soundsDenied ? soundsDir : concrete) +
                                      ": it is there, but cannot be read (permission denied)");
    } else if (takesDenied) {
      verdict.silentBecause.push_back("let the game read the run_l_*.wav files in " +
                                      Shown(concrete) + " (permission denied)");
    } else {
      verdict.silentBecause.push_back("add at least one playable sound file named run_l_*.wav to " +
                                      Shown(concrete));
    }
  }
}

void ReportAudioLibrary(Platform& platform, const Install& install, std::ostream& out,
                        Verdict& verdict) {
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
  std::string missing;
  for (const char* name : kBassExportNames) {
    if (std::find(exports.begin(), exports.end(), name) == exports.end()) {
      missing += std::string(" ") + name;
    }
  }
  // Reloading sounds frees the old samples, which needs one more entry point.
  if (verdict.liveReload &&
      std::find(exports.begin(), exports.end(), "BASS_SampleFree") == exports.end()) {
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
  if (image.machine != 0x14C || image.pe32Plus) {
    check.error = "not a 32-bit program";
    return check;
  }
  for (int i = 0; i < kHookSiteCount; ++i) {
    const HookSite& site = kHookSites[i];
    SiteResult& r = check.sites[i];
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
                     Verdict& verdict) {
  std::vector<std::string> names;
  std::string self = BaseName(ModuleFileName(nullptr));
  platform.FindFiles(install.hostDir + "\\*.exe", [&](const char* name) {
    if (!SameNameIgnoringCase(name, self) && !IsPackageProgram(name)) names.push_back(name);
  });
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
    if (c.accepted > best->accepted) best = &c;
  }
  std::string exe = Shown(install.hostDir + "\\" + best->name);
  out << exe;
  if (checks.size() > 1) {
    out << Format(" (chosen from %zu programs:", checks.size());
    for (size_t i = 0; i < checks.size(); ++i) {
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
  if (!firstTwo) {
    verdict.silentBecause.push_back(
        "the host executable is not the version the module is made for (or another mod "
        "changed its code): use the unmodified host executable");
  }
}

// Paths the module asks for that its file calls cannot open: the same on every system, so
// that the native doctor says what the module on Windows meets. Nothing when there are none.
void ReportLongPaths(const ModuleView& view, const Install& install, std::ostream& out,
                     Verdict& verdict) {
  if (view.tooLongCount() == 0) return;
  const std::string& longest = view.longestTooLong();
  size_t below = longest.size() - std::min(longest.size(), install.moduleDir.size());
  size_t most = kModulePathLimit > below ? kModulePathLimit - below : 0;
  std::string remedy = Format(
      "move the game into a shorter folder: the module's folder has %zu characters, and "
      "with the longest name here it may have %zu",
      install.moduleDir.size(), most);
  out << "\nPaths: " << Plural(view.tooLongCount(), "path", "paths")
      << Format(
             " the module asks for %s longer than the %zu characters its file calls take on "
             "Windows (MAX_PATH), so it never opens ",
             view.tooLongCount() == 1 ? "is" : "are", kModulePathLimit)
      << (view.tooLongCount() == 1 ? "it" : "them")
      << Format("; the longest has %zu characters: ", longest.size()) << Quoted(Shown(longest), 80)
      << "\n  " << remedy << "\n";
  if (!verdict.silentBecause.empty()) {
    verdict.silentBecause.insert(verdict.silentBecause.begin(), remedy);
  } else if (!verdict.silentPatterns.empty()) {
    verdict.toFixSilence.insert(verdict.toFixSilence.begin(), remedy);
  } else {
    verdict.notes.push_back(Plural(view.tooLongCount(), "path is", "paths are") +
                            " too long for the module to open: " + remedy);
  }
}

// The problems by kind, the fixes that matter most, and again what the module never reads
// and what plays concrete's: what an author acts on, at the end where it is seen.
void PrintVerdictTail(const Verdict& verdict, std::ostream& out) {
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
  Verdict verdict;

  out << "Tessaline doctor " << TESSALINE_VERSION << "\n";
  bool dllHere = IsRegularFile(platform, install.moduleDir + "\\Tessaline.dll");
  // Only a hint: a loader may load the module under another name.
  out << "module folder: " << Shown(install.moduleDir)
      << (dllHere ? "" : " (no Tessaline.dll here: is this the folder the module is loaded from?)")
      << "\n";
  out << "host folder:   " << Shown(install.hostDir) << "\n\n";
  ReportSettings(*engine, platform, install, out, verdict);
  ReportSurfaces(*engine, platform, install, out);
  ReportBanks(*engine, reading, platform, install, out, verdict);
  ReportAudioLibrary(platform, install, out, verdict);
  ReportHookSites(platform, install, out, verdict);
  ReportLongPaths(platform, install, out, verdict);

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
