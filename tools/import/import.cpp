#include "import.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "audio/sound_bank.hpp"
#include "audio_decode.hpp"
#include "bank_use.hpp"
#include "catalog/sound_categories.hpp"
#include "cut_options.hpp"
#include "printable.hpp"
#include "resample.hpp"
#include "take.hpp"

namespace tessaline::tools {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: import [--sounds DIR] --ground NAME (--pattern P | --gait G) [--replace] "
    "[--dry-run] FILE...\n"
    "  Cuts each recording at the onset of every step and writes the takes as the next\n"
    "  <pattern>_NN.wav of DIR/<ground>/ (16-bit, 44100 Hz, mono, at the pack's level).\n"
    "  --gait walk|run|sprint alternates the takes between the left and the right foot.\n"
    "  --replace first moves the bank's old takes into DIR/_replaced/<date-time>/.\n"
    "  --dry-run prints what it would do and writes nothing.\n";
// Where it cuts: its own lines.
std::string Usage() {
  return std::string(kUsage) + kCutUsage;
}

// Hard landings have a folder of their own beside the grounds, with the landing bank only.
constexpr const char* kDamageFolder = "damage";
constexpr int kNoCategory = -1;

struct Options {
  std::string sounds;
  std::string ground;
  std::string pattern;
  std::string gait;
  bool replace = false;
  bool dryRun = false;
  std::vector<std::string> files;
  CutOptions cuts;
};

// "walk_l" for "walk_l_*.wav".
std::string Stem(int slot) {
  std::string pattern = kBankPatterns[slot];
  return pattern.substr(0, pattern.find("_*"));
}

int SlotOfStem(const std::string& stem) {
  for (int slot = 0; slot < 8; ++slot) {
    if (Stem(slot) == stem) return slot;
  }
  return -1;
}

// A gait is a pair of banks "<gait>_l" and "<gait>_r".
std::optional<std::vector<int>> SlotsOfGait(const std::string& gait) {
  int left = SlotOfStem(gait + "_l"), right = SlotOfStem(gait + "_r");
  if (gait.empty() || left < 0 || right < 0) return std::nullopt;
  return std::vector<int>{left, right};
}

std::string KnownGrounds() {
  std::string names;
  for (const SoundCategory& category : SoundCategoryTable)
    names += std::string(category.name) + " ";
  return names + kDamageFolder;
}

std::string KnownPatterns() {
  std::string names;
  for (int slot = 0; slot < 8; ++slot) {
    if (slot > 0) names += ' ';
    names += Stem(slot);
  }
  return names;
}

std::optional<int> CategoryOf(const std::string& ground) {
  if (ground == kDamageFolder) return kNoCategory;
  if (std::optional<uint8_t> index = FindGround(ground)) return *index;
  return std::nullopt;
}

// The options, or the reason the command line is refused.
std::string Parse(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == "--sounds" || a == "--ground" || a == "--pattern" || a == "--gait") {
      std::string& into = a == "--sounds"    ? options.sounds
                          : a == "--ground"  ? options.ground
                          : a == "--pattern" ? options.pattern
                                             : options.gait;
      if (!value(into)) return a + " needs a value";
    } else if (a == "--replace") {
      options.replace = true;
    } else if (a == "--dry-run") {
      options.dryRun = true;
    } else if (std::string why; ParseCutOption(args, i, options.cuts, why)) {
      if (!why.empty()) return why;
    } else if (a == "--help" || a == "-h") {
      return "help";
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return std::string("unknown argument \"") + Printable(a) + "\"";
    } else {
      options.files.push_back(a);
    }
  }
  if (options.ground.empty()) return std::string("--ground is required (") + KnownGrounds() + ")";
  if (options.pattern.empty() == options.gait.empty()) {
    return std::string("give one of --pattern (") + KnownPatterns() +
           ") or --gait (walk run sprint)";
  }
  if (options.files.empty()) return "no recordings given";
  return CheckCutOptions(options.cuts, options.files.size());
}

// The banks the takes go to, or why none: a name the module does not know, or a bank the
// game never plays.
std::string ChooseSlots(const Options& options, int category, std::vector<int>& slots) {
  if (!options.pattern.empty()) {
    int slot = SlotOfStem(options.pattern);
    if (slot < 0) {
      return std::string("no pattern \"") + Printable(options.pattern) + "\": use one of " +
             KnownPatterns();
    }
    slots = {slot};
  } else {
    std::optional<std::vector<int>> pair = SlotsOfGait(options.gait);
    if (!pair)
      return std::string("no gait \"") + Printable(options.gait) + "\": use walk, run or sprint";
    slots = *pair;
  }
  for (int slot : slots) {
    if (category == kNoCategory && slot != kLandSlot) {
      return std::string(kDamageFolder) + " holds only the hard landings: use --pattern land";
    }
    const char* never = category == kNoCategory ? nullptr : WhyBankNeverPlays(category, slot);
    if (never != nullptr) {
      return Stem(slot) + " of " + options.ground + " never plays: " + never;
    }
  }
  return "";
}

struct Take {
  std::string source;
  double atSeconds = 0.0;
  FinishedTake finished;
  int slot = 0;
  std::string name;  // the file it is written as
};

// Decodes and cuts one recording; false, with the reason printed, when it gives no take.
bool CutRecording(Platform& platform, const std::string& path, const CutOptions& cuts,
                  std::vector<Take>& takes, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  FileRead read = platform.ReadFileAtMost(path, kMaxSoundFileBytes, bytes);
  if (read != FileRead::ok) {
    out << "skipped " << Printable(path) << ": " << FileReadText(read)
        << (read == FileRead::tooLarge ? " (over " + std::to_string(kMaxSoundFileBytes >> 20) +
                                             " MiB): cut it into shorter recordings"
                                       : std::string())
        << "\n";
    return false;
  }
  DecodedAudio audio = DecodeAudio(bytes.data(), bytes.size());
  std::vector<uint8_t>().swap(bytes);
  if (!audio.ok) {
    out << "skipped " << Printable(path) << ": " << audio.reason << "\n";
    return false;
  }
  // A mono recording is its own mix: no second copy of a long one.
  std::vector<float> mono =
      audio.channels == 1 ? std::move(audio.samples) : MixToMono(audio.samples, audio.channels);
  std::vector<float>().swap(audio.samples);
  Slicing slicing = CutTakes(mono, audio.sampleRate, cuts, path, out);
  if (slicing.tooMany) return false;
  if (slicing.takes.empty()) {
    out << "skipped " << Printable(path) << ": " << NoTakeReason(slicing, cuts) << "\n";
    return false;
  }
  const size_t first = takes.size();
  char line[160];
  std::snprintf(line, sizeof line, "%s, %d Hz, %d channel%s, %.2f s: %zu take%s\n", audio.format,
                audio.sampleRate, audio.channels, audio.channels == 1 ? "" : "s",
                static_cast<double>(mono.size()) / audio.sampleRate, slicing.takes.size(),
                slicing.takes.size() == 1 ? "" : "s");
  out << Printable(path) << ": " << line;
  for (const SlicedTake& sliced : slicing.takes) {
    Take take;
    take.source = path;
    take.atSeconds = static_cast<double>(sliced.span.onset) / audio.sampleRate;
    take.finished = FinishTake(mono, audio.sampleRate, sliced.span);
    takes.push_back(std::move(take));
  }
  std::vector<FinishedTake> finished;  // for the page's players only
  for (size_t k = first; k < takes.size() && !cuts.pageOut.empty(); ++k)
    finished.push_back(takes[k].finished);
  return WriteCutFiles(cuts, path, mono, audio.sampleRate, slicing, finished, err);
}

// The number after "<stem>_" in a name "<stem>_NN.wav" (any case), or 0.
int TakeNumber(const std::string& name, const std::string& stem) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string prefix = stem + "_";
  if (lower.size() <= prefix.size() + 4 || lower.compare(0, prefix.size(), prefix) != 0 ||
      lower.compare(lower.size() - 4, 4, ".wav") != 0) {
    return 0;
  }
  std::string digits = lower.substr(prefix.size(), lower.size() - prefix.size() - 4);
  if (digits.empty() || digits.size() > 6) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
  }
  return std::stoi(digits);
}

std::vector<std::string> BankFiles(Platform& platform, const fs::path& folder, int slot) {
  std::vector<std::string> names;
  platform.FindFiles((folder / kBankPatterns[slot]).string(),
                     [&](const char* name) { names.emplace_back(name); });
  return names;
}

std::string TakeName(const std::string& stem, int number) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%02d.wav", stem.c_str(), number);
  return name;
}

// Writes bytes as a new file: false when anything is already there, which is never replaced.
bool WriteNewFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
#if defined(_WIN32)
  int fd = _open(path.string().c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                 _S_IREAD | _S_IWRITE);
#else
  int fd = open(path.string().c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
#endif
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1 << 20));
#if defined(_WIN32)
    int wrote = _write(fd, bytes.data() + done, chunk);
#else
    ssize_t wrote = write(fd, bytes.data() + done, chunk);
#endif
    if (wrote <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(wrote);
  }
#if defined(_WIN32)
  ok = _close(fd) == 0 && ok;
#else
  ok = close(fd) == 0 && ok;
#endif
  return ok;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        Platform& platform, const ImportStart& start) {
  Options options;
  std::string wrong = Parse(args, options);
  if (wrong == "help") {
    out << Usage();
    return kImportDone;
  }
  if (!wrong.empty()) {
    err << "import: " << wrong << "\n" << Usage();
    return kImportBadArguments;
  }
  std::optional<int> category = CategoryOf(options.ground);
  if (!category) {
    err << "import: no ground \"" << Printable(options.ground) << "\": use one of "
        << KnownGrounds() << "\n";
    return kImportBadArguments;
  }
  std::vector<int> slots;
  wrong = ChooseSlots(options, *category, slots);
  if (!wrong.empty()) {
    err << "import: " << wrong << "\n";
    return kImportBadArguments;
  }
  if (!ReadCutLabels(platform, options.cuts, err)) return kImportBadArguments;
  if (options.sounds.empty()) options.sounds = start.defaultSounds;
  std::error_code ec;
  if (options.sounds.empty() || !fs::is_directory(options.sounds, ec)) {
    err << "import: no sounds folder "
        << (options.sounds.empty() ? std::string("beside the program")
                                   : std::string("\"") + Printable(options.sounds) + "\"")
        << ": give --sounds DIR\n";
    return kImportBadArguments;
  }
  const fs::path sounds(options.sounds);
  const fs::path folder = sounds / options.ground;

  std::vector<Take> takes;
  bool skipped = false;
  for (const std::string& file : options.files) {
    if (!CutRecording(platform, file, options.cuts, takes, out, err)) skipped = true;
  }

  // Numbers continue after the takes already in each bank, or start again at 1 when they
  // are moved away first.
  std::vector<std::string> toMove;
  std::vector<int> next(8, 1);
  for (int slot : slots) {
    std::vector<std::string> names = BankFiles(platform, folder, slot);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (options.replace) toMove.push_back(name);
      if (!options.replace) next[slot] = std::max(next[slot], TakeNumber(name, Stem(slot)) + 1);
    }
  }
  for (size_t i = 0; i < takes.size(); ++i) {
    Take& take = takes[i];
    take.slot = slots[i % slots.size()];
    // A name already taken (by a file the listing did not show) is passed over, never reused.
    do {
      take.name = TakeName(Stem(take.slot), next[take.slot]++);
    } while (!options.replace && fs::exists(folder / take.name, ec));
  }

  fs::path replaced;
  if (options.replace && !toMove.empty() && !takes.empty()) {
    replaced = sounds / "_replaced" / start.stamp;
    for (int n = 2; fs::exists(replaced, ec); ++n) {
      replaced = sounds / "_replaced" / (start.stamp + "-" + std::to_string(n));
    }
  }
  const char* verb = options.dryRun ? "would move " : "moved ";
  if (options.dryRun) out << "dry run: nothing is written or moved\n";
  if (!replaced.empty()) {
    if (!options.dryRun && !fs::create_directories(replaced, ec)) {
      err << "import: cannot make " << Printable(replaced.string()) << ": " << ec.message()
          << "; nothing written\n";
      return kImportBadArguments;
    }
    for (const std::string& name : toMove) {
      fs::path to = replaced / name;
      if (!options.dryRun) {
        if (fs::exists(to, ec))
          ec = std::make_error_code(std::errc::file_exists);
        else
          fs::rename(folder / name, to, ec);
        if (ec) {
          err << "import: cannot move " << Printable((folder / name).string()) << ": "
              << ec.message() << "; nothing written\n";
          return kImportBadArguments;
        }
      }
      out << verb << Printable((folder / name).string()) << " to " << Printable(to.string())
          << "\n";
    }
  }
  if (!takes.empty() && !options.dryRun && !fs::is_directory(folder, ec) &&
      !fs::create_directories(folder, ec)) {
    err << "import: cannot make " << Printable(folder.string()) << ": " << ec.message() << "\n";
    return kImportBadArguments;
  }
  for (Take& take : takes) {
    fs::path path = folder / take.name;
    if (!options.dryRun) {
      std::vector<uint8_t> wav = EncodeTakeWav(take.finished.samples);
      // Someone may have made the file since it was chosen: the next free number then.
      while (!WriteNewFile(path, wav)) {
        if (!fs::exists(path, ec)) {
          err << "import: cannot write " << Printable(path.string()) << "\n";
          return kImportSkippedSome;
        }
        take.name = TakeName(Stem(take.slot), next[take.slot]++);
        path = folder / take.name;
      }
    }
    char figures[160];
    std::snprintf(figures, sizeof figures, " at %.3f s: %.2f s, %+.1f dB, %.1f LUFS, %.1f dBTP\n",
                  take.atSeconds, static_cast<double>(take.finished.samples.size()) / kGameRateHz,
                  take.finished.gainDb, take.finished.loudnessLufs, take.finished.truePeakDbtp);
    out << (options.dryRun ? "would write " : "wrote ") << Printable(path.string()) << " <- "
        << Printable(take.source) << figures;
  }
  out << (options.dryRun ? "would write " : "wrote ") << takes.size()
      << (takes.size() == 1 ? " take into " : " takes into ") << Printable(folder.string())
      << (skipped ? "; some files were skipped (above)" : "") << "\n";
  return skipped || takes.empty() ? kImportSkippedSome : kImportDone;
}

}  // namespace

int ImportMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Platform& platform, const ImportStart& start) {
  try {
    return Run(args, out, err, platform, start);
  } catch (const std::exception& e) {
    err << "import: could not finish: " << e.what() << "\n";
  } catch (...) {
    err << "import: could not finish\n";
  }
  return kImportSkippedSome;
}

ImportStart SystemImportStart() {
  ImportStart start;
  std::string program = ModuleFileName(nullptr);
  size_t separator = program.find_last_of("\\/");
  if (separator != std::string::npos) {
    fs::path sounds = fs::path(program.substr(0, separator)) / "sounds";
    std::error_code ec;
    if (fs::is_directory(sounds, ec)) start.defaultSounds = sounds.string();
  }
  std::time_t now = std::time(nullptr);
  char stamp[32] = "now";
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", local);
  }
  start.stamp = stamp;
  return start;
}

}  // namespace tessaline::tools
