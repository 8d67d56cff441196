/*
 * Turns import's command-line words about cutting into settings, cuts a recording by them and
 * writes the files that show the result. One CutOptions runs through it all: ParseCutOption fills
 * it word by word, CheckCutOptions judges the complete set, and ReadCutLabels has to run before
 * CutTakes, which chooses label cutting by the file name alone and uses whatever labels are
 * loaded. The Slicing from CutTakes then feeds NoTakeReason or, with the finished takes,
 * WriteCutFiles. An empty file name means that the option was not given.
 */
#include "cut_options.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/report/printable.hpp"
#include "common/sound/loudness.hpp"
#include "cut_page.hpp"
#include "labels.hpp"

namespace tessaline::tools {

const char* const kCutUsage =
    "  --one-take takes each file whole, as one take.\n"
    "  --min-gap MS: no two steps closer than MS (250); --threshold DB: a step rises DB above\n"
    "  the recording's noise floor (15). --keep-quiet keeps the takes that need 20 dB more\n"
    "  gain than the recording's median step, which are otherwise left out as no steps.\n"
    "  --labels FILE writes the cuts as a label track (start, end, name in seconds, tab-\n"
    "  separated), --from-labels FILE cuts where such a track says, --page FILE writes a\n"
    "  page of the cuts with a player per take; each with one recording, and written with\n"
    "  --dry-run too.\n";

namespace {

// The whole text must be one number within low and high, both included: "250" passes, while
// "250ms" stops at the "m" and fails. A NaN fails too, as it compares false with both limits.
// value is overwritten even when the answer is false.
bool Number(const std::string& text, double low, double high, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0' && value >= low && value <= high;
}

}  // namespace

// True means only that the word belongs here, so the caller must look at wrong as well before
// going on. False leaves i and options untouched, so another parser can try the same word.
bool ParseCutOption(const std::vector<std::string>& args, size_t& i, CutOptions& options,
                    std::string& wrong) {
  const std::string& a = args[i];
  if (a == "--one-take") {
    options.slice.oneTake = true;
    return true;
  }
  if (a == "--keep-quiet") {
    options.slice.keepQuiet = true;
    return true;
  }
  struct Valued {
    const char* name;
    std::string* text;
    double* number;
    double low, high;
  };
  // Each row has either text or number set, never both; that choice decides how the value is
  // stored, and the limits count only for numbers. A new option with a value needs just a row
  // here.
  const Valued valued[] = {
      {"--min-gap", nullptr, &options.slice.minGapMs, 20.0, 5000.0},
      {"--threshold", nullptr, &options.slice.thresholdDb, 3.0, 80.0},
      {"--labels", &options.labelsOut, nullptr, 0, 0},
      {"--from-labels", &options.labelsIn, nullptr, 0, 0},
      {"--page", &options.pageOut, nullptr, 0, 0},
  };
  for (const Valued& v : valued) {
    if (a != v.name) continue;
    if (i + 1 >= args.size()) {
      wrong = a + " needs a value";
      return true;
    }
    // a is bound to the option's element and not to i, so the messages below still name the option
    // after this step.
    const std::string& value = args[++i];
    if (v.text != nullptr) {
      *v.text = value;
    } else if (!Number(value, v.low, v.high, *v.number)) {
      char range[64];
      std::snprintf(range, sizeof range, "a number from %g to %g", v.low, v.high);
      wrong = a + " needs " + range + ", not \"" + Printable(value) + "\"";
    }
    return true;
  }
  return false;
}

// Run it once every option is parsed, since the words may come in any order. No recording at all
// is refused as well when a per-recording option is given.
std::string CheckCutOptions(const CutOptions& options, size_t files) {
  bool perRecording =
      !options.labelsOut.empty() || !options.labelsIn.empty() || !options.pageOut.empty();
  if (perRecording && files != 1) return "--labels, --from-labels and --page take one recording";
  if (!options.labelsIn.empty() && options.slice.oneTake)
    return "--from-labels and --one-take cannot go together";
  return "";
}

bool ReadCutLabels(Platform& platform, CutOptions& options, std::ostream& err) {
  if (options.labelsIn.empty()) return true;
  std::vector<uint8_t> bytes;
  // At most 16 MiB is read, so a wrong file name cannot fill the memory.
  FileRead read = platform.ReadFileAtMost(options.labelsIn, 16u << 20, bytes);
  std::string why;
  if (read != FileRead::ok) {
    // The empty branch is deliberate: ParseLabels has put its reason in why, and an empty why is
    // what counts as success below.
    why = FileReadText(read);
  } else if (!ParseLabels(std::string(bytes.begin(), bytes.end()), options.labels, why)) {
  } else if (options.labels.empty()) {
    why = "it holds no labels";
  }
  if (why.empty()) return true;
  err << "import: cannot cut at the labels of " << Printable(options.labelsIn) << ": " << why
      << "\n";
  return false;
}

// With a label track only its spans are passed on, so the gap, threshold and quiet settings have
// no effect on those cuts.
Slicing CutTakes(const std::vector<float>& mono, int rateHz, const CutOptions& options,
                 const std::string& path, std::ostream& out) {
  Slicing slicing = options.labelsIn.empty() ? SliceRecording(mono, rateHz, options.slice)
                                             : SliceAtLabels(mono, rateHz, options.labels);
  // This result goes back before any quiet take is listed; the caller can tell it by tooMany.
  if (slicing.tooMany) {
    out << "skipped " << Printable(path) << ": it holds more than " << kMaxTakesPerRecording
        << " steps: cut it into shorter recordings\n";
    return slicing;
  }
  for (const SlicedTake& take : slicing.quiet) {
    char line[200];
    // A median of -30 LUFS and a sound at -55 print as 25.0 dB quieter. A loudness that is not
    // finite has no usable difference, so 999.0 stands in. The path is printed apart, so its
    // length cannot cut the line short.
    std::snprintf(
        line, sizeof line,
        ": left out the sound at %.3f s: %.1f dB quieter than the median step, "
        "not a step (--keep-quiet keeps it)\n",
        static_cast<double>(take.span.onset) / rateHz,
        std::isfinite(take.loudnessLufs) ? slicing.medianLufs - take.loudnessLufs : 999.0);
    out << Printable(path) << line;
  }
  return slicing;
}

// The order matters: silence comes first, then sounds left out, and only then the threshold. The
// word "above" relies on CutTakes having already printed those sounds.
std::string NoTakeReason(const Slicing& slicing, const CutOptions& options) {
  if (slicing.silent) return "it holds only silence";
  if (!slicing.quiet.empty()) return "it holds no step (above)";
  char text[160];
  std::snprintf(text, sizeof text,
                "it holds no step: nothing in it rises %.0f dB above its noise floor "
                "(--threshold)",
                OnsetSettingsFor(options.slice).aboveNoiseFloorDb);
  return text;
}

// The label track goes first, and a failure there ends the call before the page is built.
bool WriteCutFiles(const CutOptions& options, const std::string& path,
                   const std::vector<float>& mono, int rateHz, const Slicing& slicing,
                   const std::vector<FinishedTake>& finished, std::ostream& err) {
  std::string why;
  if (!options.labelsOut.empty() &&
      !WriteWholeFile(options.labelsOut, FormatLabels(slicing, rateHz), why)) {
    err << "import: cannot write " << Printable(options.labelsOut) << ": " << why << "\n";
    return false;
  }
  if (options.pageOut.empty()) return true;
  std::vector<CutPageTake> takes;
  // finished[k] must belong to slicing.takes[k]: the two lists are matched by position alone, up
  // to the end of the shorter.
  for (size_t k = 0; k < slicing.takes.size() && k < finished.size(); ++k) {
    CutPageTake take;
    take.span = slicing.takes[k].span;
    take.gainDb = finished[k].gainDb;
    take.loudnessLufs = finished[k].loudnessLufs;
    take.wav = EncodeTakeWav(finished[k].samples);
    takes.push_back(std::move(take));
  }
  for (const SlicedTake& quiet : slicing.quiet) {
    CutPageTake take;
    take.span = quiet.span;
    take.kept = false;
    take.loudnessLufs = quiet.loudnessLufs;
    // The gain it would have needed: with a target of -20 LUFS, a sound at -50 would show +30 dB.
    take.gainDb = kPackLoudnessLufs - quiet.loudnessLufs;
    takes.push_back(std::move(take));
  }
  // Quiet takes were appended after the kept ones. CutPage numbers and lists takes in the order it
  // gets them, so this puts both kinds in order of time.
  std::sort(takes.begin(), takes.end(),
            [](const CutPageTake& a, const CutPageTake& b) { return a.span.begin < b.span.begin; });
  if (!WriteWholeFile(options.pageOut, CutPage(path, mono, rateHz, takes), why)) {
    err << "import: cannot write " << Printable(options.pageOut) << ": " << why << "\n";
    return false;
  }
  return true;
}

}  // namespace tessaline::tools
