/*
 * Turns a command line into one change of a sound bank, or hands it to the restore or recover
 * routines. ImportMain sets up interrupt handling and turns exceptions into an exit status, while
 * Run does the work in a fixed order: parse, resolve the ground and its bank slots, check the
 * sounds folder, cut every recording, then change the bank. CutRecording only gathers finished
 * takes in memory, so bad input or an interrupt during cutting leaves the bank untouched.
 * ChangeBank receives all takes in one call, and the report is printed only after it succeeds.
 */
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
#include "bank_writer.hpp"
#include "catalog/sound_categories.hpp"
#include "common/report/bank_use.hpp"
#include "common/report/printable.hpp"
#include "common/sound/audio_decode.hpp"
#include "common/sound/resample.hpp"
#include "common/sound/wav_codecs.hpp"
#include "common/sound/wav_format.hpp"
#include "cut_options.hpp"
#include "file_ops.hpp"
#include "interrupt.hpp"
#include "take.hpp"

namespace tessaline::tools {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: import [--sounds DIR] --ground NAME (--pattern P | --gait G) [--replace "
    "[--even-if-skipped]] [--dry-run] FILE...\n"
    "       import [--sounds DIR] --restore DATE-TIME\n"
    "       import [--sounds DIR] --recover\n"
    "  Cuts each recording at the onset of every step and writes the takes as the next\n"
    "  <pattern>_NN.wav of DIR/<ground>/ (16-bit, 44100 Hz, mono, at the pack's level).\n"
    "  --gait walk|run|sprint alternates the takes between the left and the right foot.\n"
    "  --replace writes the new takes, then moves the bank's old ones into\n"
    "    DIR/_replaced/<date-time>/<ground>/; when an input is skipped it does nothing,\n"
    "    unless --even-if-skipped is given.\n"
    "  --restore DATE-TIME puts the takes of DIR/_replaced/DATE-TIME/ back; the takes of\n"
    "    those banks there now move into DIR/_replaced/<now>/.\n"
    "  --dry-run prints what it would do and writes nothing.\n"
    "  Nothing is ever half done: a failure or an interrupt puts everything back. An import\n"
    "    killed (or cut off by a power loss) is put back by the next import into that ground\n"
    "    folder, by --restore, or by --recover, which does it for every ground folder.\n"
    "  Exit status: 0 done; 1 an input was skipped; 2 a wrong command line or folder;\n"
    "  3 could not write (the cause is printed; the folder is as it was); 4 interrupted\n"
    "  (everything put back).\n";
// Where it cuts: its own lines.
std::string Usage() {
  return std::string(kUsage) + kCutUsage;
}

// Hard landings have a folder of their own beside the grounds, with the landing bank only.
constexpr const char* kDamageFolder = "damage";
// Lies outside the uint8_t indexes FindGround gives, so CategoryOf can tell "known, but without a
// category" from "unknown", which is nullopt.
constexpr int kNoCategory = -1;

// An empty string means the option was not given, so --pattern "" counts as no pattern at all.
// Parse relies on this for its required and exclusive options.
struct Options {
  std::string sounds;
  std::string ground;
  std::string pattern;
  std::string gait;
  bool replace = false;
  bool evenIfSkipped = false;
  bool dryRun = false;
  bool recover = false;
  std::string restore;
  std::vector<std::string> files;
  CutOptions cuts;
};

// "walk_l" for "walk_l_*.wav".
std::string Stem(int slot) {
  std::string pattern = kBankPatterns[slot];
  // Should "_*" be absent, find gives npos and substr returns the whole pattern.
  return pattern.substr(0, pattern.find("_*"));
}

// Exact, case-sensitive match over slots 0 to 7, with -1 for no match. Callers must test for -1
// before using the result as a slot.
int SlotOfStem(const std::string& stem) {
  for (int slot = 0; slot < 8; ++slot) {
    if (Stem(slot) == stem) return slot;
  }
  return -1;
}

// A gait is a pair of banks "<gait>_l" and "<gait>_r".
std::optional<std::vector<int>> SlotsOfGait(const std::string& gait) {
  // Building both names is what limits gaits to paired banks: "jump" becomes "jump_l", which no
  // bank has, so it is refused although "jump" is a valid pattern.
  int left = SlotOfStem(gait + "_l"), right = SlotOfStem(gait + "_r");
  if (gait.empty() || left < 0 || right < 0) return std::nullopt;
  // Left comes first because Run deals takes out by index: the first take of a run goes to the
  // left foot.
  return std::vector<int>{left, right};
}

std::string KnownGrounds() {
  std::string names;
  // Each name brings its own trailing space, so the damage folder can be appended without a
  // separator.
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

// Has three outcomes: a table index for a ground, kNoCategory for the damage folder, nullopt for
// an unknown name. Test has_value() to ask whether a name is known, since -1 is also a valid
// answer.
std::optional<int> CategoryOf(const std::string& ground) {
  if (ground == kDamageFolder) return kNoCategory;
  if (std::optional<uint8_t> index = FindGround(ground)) return *index;
  return std::nullopt;
}

// The options, or the reason the command line is refused.
std::string Parse(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i onto the value, so the loop's own increment then steps past it. The next argument is
    // taken whatever it looks like: "--ground --replace" sets the ground to "--replace". At the
    // end of the line it returns false and changes nothing.
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == "--sounds" || a == "--ground" || a == "--pattern" || a == "--gait") {
      // Giving the same option twice is no error; the later value overwrites the earlier one.
      std::string& into = a == "--sounds"    ? options.sounds
                          : a == "--ground"  ? options.ground
                          : a == "--pattern" ? options.pattern
                                             : options.gait;
      if (!value(into)) return a + " needs a value";
    } else if (a == "--replace") {
      options.replace = true;
    } else if (a == "--even-if-skipped") {
      options.evenIfSkipped = true;
    } else if (a == "--restore") {
      if (!value(options.restore) || options.restore.empty()) return a + " needs a value";
    } else if (a == "--dry-run") {
      options.dryRun = true;
    } else if (a == "--recover") {
      options.recover = true;
    } else if (std::string why; ParseCutOption(args, i, options.cuts, why)) {
      // Getting here means the argument was a cut option. A non-empty why then reports a bad
      // value, and an empty one lets parsing go on.
      if (!why.empty()) return why;
    } else if (a == "--help" || a == "-h") {
      // A marker that Run compares for, not a message. It returns at once, so mistakes further
      // along the line are not reported, while earlier ones already were.
      return "help";
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return std::string("unknown argument \"") + Printable(a) + "\"";
    } else {
      // A lone "-" and an empty argument also end up here, as file names.
      options.files.push_back(a);
    }
  }
  if (!options.restore.empty() || options.recover) {
    // When both are given, --recover is the one named in the refusal.
    const char* alone = options.recover ? "--recover" : "--restore";
    if (!options.ground.empty() || !options.pattern.empty() || !options.gait.empty() ||
        options.replace || options.dryRun || !options.files.empty() ||
        (options.recover && !options.restore.empty())) {
      return std::string(alone) + " takes only --sounds";
    }
    // Returns before the checks below, because these two modes need no ground, pattern or
    // recordings.
    return "";
  }
  if (options.ground.empty()) return std::string("--ground is required (") + KnownGrounds() + ")";
  // Equal emptiness means neither or both were given; exactly one of the two gets past.
  if (options.pattern.empty() == options.gait.empty()) {
    return std::string("give one of --pattern (") + KnownPatterns() +
           ") or --gait (walk run sprint)";
  }
  if (options.files.empty()) return "no recordings given";
  // The number of recordings matters because a label track belongs to a single recording.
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
  // Both banks of a gait must pass; one that never plays refuses the whole command rather than
  // dropping half of the takes.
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

// Held in memory from the cutting until the report. In Run, takes[i] and files[i] describe the
// same take, so neither vector may be reordered or filtered alone.
struct Take {
  std::string source;
  // The step's onset in the source recording, not the start of the cut, which may lie slightly
  // earlier.
  double atSeconds = 0.0;
  size_t clipped = 0;  // places where the recording clips within the take
  FinishedTake finished;
  int slot = 0;
  std::string name;  // the file it is written as
};

// Decodes and cuts one recording; false, with the reason printed, when it gives no take.
bool CutRecording(Platform& platform, const std::string& path, const CutOptions& cuts,
                  std::vector<Take>& takes, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  // The size limit is applied by the read itself, so an oversized recording is never held in
  // memory.
  FileRead read = platform.ReadFileAtMost(path, kMaxSoundFileBytes, bytes);
  if (read != FileRead::ok) {
    out << "skipped " << Printable(path) << ": " << FileReadText(read)
        << (read == FileRead::tooLarge ? " (over " + std::to_string(kMaxSoundFileBytes >> 20) +
                                             " MiB): cut it into shorter recordings"
                                       : std::string())
        << "\n";
    return false;
  }
  DecodedAudio audio = DecodeRecording(bytes.data(), bytes.size());
  // Swapping with an empty vector gives the memory back now; clear() would keep the capacity while
  // the decoded samples are also held.
  std::vector<uint8_t>().swap(bytes);
  if (!audio.ok) {
    out << "skipped " << Printable(path) << ": " << audio.reason << "\n";
    return false;
  }
  // Must run before the mix: a mono recording's samples are moved away below, and averaging
  // channels could hide a clip in one of them. The positions have to be ascending and on the same
  // scale as the take spans for the searches further down.
  std::vector<size_t> clipped = ClippedRuns(audio.samples, audio.channels, audio.fullScale);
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
  // takes collects across all recordings, so this one's entries start here. The returns above
  // leave the vector as it was.
  const size_t first = takes.size();
  char line[160];
  // Only text of limited length goes through the fixed buffer; the path, which can be of any
  // length, is streamed separately.
  std::snprintf(line, sizeof line, "%s, %d Hz, %d channel%s, %.2f s: %zu take%s\n", audio.format,
                audio.sampleRate, audio.channels, audio.channels == 1 ? "" : "s",
                static_cast<double>(mono.size()) / audio.sampleRate, slicing.takes.size(),
                slicing.takes.size() == 1 ? "" : "s");
  out << Printable(path) << ": " << line;
  if (!clipped.empty()) {
    out << Printable(path) << ": the recording clips in " << clipped.size()
        << " places: its peaks are lost; record it lower\n";
  }
  for (const SlicedTake& sliced : slicing.takes) {
    Take take;
    // Counts clips in the half-open range from begin to end. With clips at 100, 250 and 400 and a
    // span of 200 to 400, the searches give indexes 2 and 1, so one clip is counted: a clip
    // exactly at end is left out.
    take.clipped =
        static_cast<size_t>(std::lower_bound(clipped.begin(), clipped.end(), sliced.span.end) -
                            std::lower_bound(clipped.begin(), clipped.end(), sliced.span.begin));
    take.source = path;
    take.atSeconds = static_cast<double>(sliced.span.onset) / audio.sampleRate;
    take.finished = FinishTake(mono, audio.sampleRate, sliced.span);
    takes.push_back(std::move(take));
  }
  std::vector<FinishedTake> finished;  // for the page's players only
  // These are copies, because Run still encodes and reports the originals; without a page to
  // write, the loop ends at once.
  for (size_t k = first; k < takes.size() && !cuts.pageOut.empty(); ++k)
    finished.push_back(takes[k].finished);
  // Runs in a dry run too, so --dry-run with --labels yields a label track to edit while the bank
  // stays untouched.
  return WriteCutFiles(cuts, path, mono, audio.sampleRate, slicing, finished, err);
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        Platform& platform, const ImportStart& start) {
  Options options;
  // Started without arguments, as by a double-click: what it does and how to ask for it.
  if (args.empty()) {
    out << Usage();
    return kImportBadArguments;
  }
  std::string wrong = Parse(args, options);
  if (wrong == "help") {
    out << Usage();
    return kImportDone;
  }
  if (!wrong.empty()) {
    err << "import: " << wrong << "\n" << Usage();
    return kImportBadArguments;
  }
  std::optional<int> category;
  std::vector<int> slots;
  // --restore and --recover name no ground, so category and slots stay empty and unused for them.
  if (options.restore.empty() && !options.recover) {
    category = CategoryOf(options.ground);
    if (!category) {
      err << "import: no ground \"" << Printable(options.ground) << "\": use one of "
          << KnownGrounds() << "\n";
      return kImportBadArguments;
    }
    wrong = ChooseSlots(options, *category, slots);
    if (!wrong.empty()) {
      err << "import: " << wrong << "\n";
      return kImportBadArguments;
    }
    // Read once before any cutting, so an unusable label file is a bad command line (status 2),
    // not a skipped input.
    if (!ReadCutLabels(platform, options.cuts, err)) return kImportBadArguments;
  }
  if (options.sounds.empty()) options.sounds = start.defaultSounds;
  std::error_code ec;
  const fs::path sounds = PathOf(options.sounds);
  // The error_code form makes a path that cannot be examined count as no folder instead of
  // throwing.
  if (options.sounds.empty() || !fs::is_directory(sounds, ec)) {
    err << "import: no sounds folder "
        << (options.sounds.empty() ? std::string("beside the program")
                                   : std::string("\"") + Printable(options.sounds) + "\"")
        << ": give --sounds DIR\n";
    return kImportBadArguments;
  }
  auto isGround = [](const std::string& name) { return CategoryOf(name).has_value(); };
  // Placed ahead of the recover and restore branches so that all modes refuse a wrong folder.
  wrong = WhyNoSoundsFolder(sounds, isGround);
  if (!wrong.empty()) {
    err << "import: " << wrong << "\n";
    return kImportBadArguments;
  }
  if (options.recover) {
    std::vector<std::string> grounds;
    for (const SoundCategory& category : SoundCategoryTable) grounds.push_back(category.name);
    // The damage folder is not in the category table, so it has to be added for recovery to reach
    // it.
    grounds.push_back(kDamageFolder);
    return RecoverCutOff(sounds, grounds, start.lockWaitMs, out, err);
  }
  if (!options.restore.empty()) {
    return RestoreReplaced(sounds, options.restore, start.stamp, isGround, platform,
                           start.lockWaitMs, out, err, start.onStep);
  }
  // Used for the report only; ChangeBank is given the sounds folder and the ground name.
  const fs::path folder = sounds / PathOf(options.ground);

  std::vector<Take> takes;
  bool skipped = false;
  for (const std::string& file : options.files) {
    if (!CutRecording(platform, file, options.cuts, takes, out, err)) skipped = true;
    out.flush();  // each input's lines as it is done, also into a file or a pipe
    // Polled between recordings, so an interrupt during a long one takes effect once that
    // recording is finished.
    if (InterruptGuard::Interrupted()) {
      err << "import: interrupted; nothing written\n";
      return kImportInterrupted;
    }
  }
  // Has to come before ChangeBank, which moves the old takes. A dry run stops here as well, so it
  // shows the same refusal.
  if (options.replace && skipped && !options.evenIfSkipped) {
    err << "import: some files were skipped (above): --replace does nothing then, so that no "
           "bank loses takes it would keep; fix them, or give --even-if-skipped\n";
    return kImportSkippedSome;
  }

  BankChange change;
  change.sounds = sounds;
  change.ground = options.ground;
  change.slots = slots;
  change.replace = options.replace;
  change.dryRun = options.dryRun;
  change.stamp = start.stamp;
  change.lockWaitMs = start.lockWaitMs;
  change.hook = start.onStep;
  std::vector<TakeFile> files(takes.size());
  for (size_t i = 0; i < takes.size(); ++i) {
    // The index runs on across recordings: if the first gives three takes of a gait, they go left,
    // right, left, and the next recording starts on the right (3 % 2 = 1). With a single pattern
    // the remainder is always 0.
    files[i].slot = slots[i % slots.size()];
    // A take cut from where the recording clips says so in its file, for the doctor.
    if (!options.dryRun) {
      // A dry run leaves bytes empty, as the figures it prints come from the finished samples.
      files[i].bytes = EncodeTakeWav(takes[i].finished.samples,
                                     takes[i].clipped > 0 ? ClippedComment(takes[i].clipped) : "");
    }
  }
  if (options.dryRun) out << "dry run: nothing is written or moved\n";
  ChangeResult result = ChangeBank(change, files, platform, err);
  // Returning before the report keeps "wrote" and "moved" lines from describing a change that did
  // not go through.
  if (result.status != kImportDone) return result.status;
  for (const auto& [from, to] : result.moved) {
    out << (options.dryRun ? "would move " : "moved ") << Printable(TextOf(from)) << " to "
        << Printable(TextOf(to)) << "\n";
  }
  for (size_t i = 0; i < takes.size(); ++i) {
    const Take& take = takes[i];
    char figures[160];
    // The length is that of the finished take at the game's rate, not the source's: 15435 samples
    // at 44100 Hz print as 0.35 s.
    std::snprintf(figures, sizeof figures, " at %.3f s: %.2f s, %+.1f dB, %.1f LUFS, %.1f dBTP\n",
                  take.atSeconds, static_cast<double>(take.finished.samples.size()) / kGameRateHz,
                  take.finished.gainDb, take.finished.loudnessLufs, take.finished.truePeakDbtp);
    out << (options.dryRun ? "would write " : "wrote ")
        << Printable(TextOf(folder / PathOf(files[i].name))) << " <- " << Printable(take.source)
        << figures;
  }
  out << (options.dryRun ? "would write " : "wrote ") << takes.size()
      << (takes.size() == 1 ? " take into " : " takes into ") << Printable(TextOf(folder))
      << (skipped ? "; some files were skipped (above)" : "") << "\n";
  // Status 1 does not mean nothing was written: the good recordings' takes may be in place while
  // another input was skipped.
  return skipped || takes.empty() ? kImportSkippedSome : kImportDone;
}

}  // namespace

int ImportMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Platform& platform, const ImportStart& start) {
  try {
    // From the start: an interrupt while the inputs are read ends the run as one later does.
    InterruptGuard interrupts;
    return Run(args, out, err, platform, start);
  } catch (const std::exception& e) {
    err << "import: could not finish: " << e.what() << "\n";
  } catch (...) {
    err << "import: could not finish\n";
  }
  // Reached only through the handlers above, so running out of memory on a long recording, for
  // example, also ends with this status.
  return kImportCouldNotWrite;
}

ImportStart SystemImportStart() {
  ImportStart start;
  std::string program = ProgramFile();
  // Accepts both kinds of slash. A program path of "/opt/tools/import" gives "/opt/tools/sounds";
  // one without a separator leaves the default empty, and Run then asks for --sounds.
  size_t separator = program.find_last_of("\\/");
  if (separator != std::string::npos) {
    fs::path sounds = PathOf(program.substr(0, separator)) / "sounds";
    std::error_code ec;
    if (fs::is_directory(sounds, ec)) start.defaultSounds = TextOf(sounds);
  }
  std::time_t now = std::time(nullptr);
  // Stays "now" if the local time cannot be had, so the stamp is never empty.
  char stamp[32] = "now";
  if (const std::tm* local = std::localtime(&now)) {
    // Becomes a folder name, hence dashes in the time: Windows allows no colons there. The 19
    // characters and the terminator fit the buffer.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", local);
  }
  start.stamp = stamp;
  return start;
}

}  // namespace tessaline::tools
