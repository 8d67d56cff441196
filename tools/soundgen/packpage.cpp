// packpage <sounds folder> <out folder> [--recorded FOLDER]: the listening page of a sound
// pack. Writes <out>/pack.html with, for every category and pattern, each take's player,
// waveform, spectrogram and measured figures; the files it plays and shows go to <out>/pack/,
// and a larger spectrogram of each folder's first file to <out>/spectrograms/.
// With recorded footsteps (named as `./dev realism` fetches them), each category first shows
// the recorded takes it is compared with, players and spectrograms, and their first take's
// larger spectrogram goes to <out>/spectrograms/recorded/. Works on any pack laid out as the
// module reads it, not only the generated one.
#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sound_bank.hpp"
#include "catalog/sound_categories.hpp"
#include "platform/wildcard.hpp"
#include "soundgen/balance.hpp"
#include "soundgen/generate.hpp"
#include "soundgen/measure.hpp"
#include "soundgen/realism_features.hpp"
#include "soundgen/references.hpp"
// The page's script (pack_page.js).
#include "embedded/pack_page_js.hpp"

namespace fs = std::filesystem;
using namespace tessaline;
using namespace tessaline::soundgen;

namespace {

// Averages the channels into one and reports the file's own rate without resampling. It returns
// false when the file cannot be opened, and then leaves mono and rate as they were.
bool ReadMono(const fs::path& path, std::vector<float>& mono, int& rate) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return false;
  std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  // Sized by the frames really read, so a file that ends before its header says gives a shorter
  // sound and no padding.
  mono.assign(static_cast<size_t>(got), 0.0f);
  for (size_t i = 0; i < mono.size(); ++i) {
    double sum = 0;
    for (int c = 0; c < info.channels; ++c)
      sum += frames[i * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
    // Dividing by the channel count keeps full scale at full scale: a stereo frame of 1.0 and 0.5
    // becomes 0.75.
    mono[i] = static_cast<float>(sum / info.channels);
  }
  rate = info.samplerate;
  return true;
}

// A dark-to-bright colour ramp: quiet is deep blue, loud is pale yellow.
void Colour(double x, png_byte* rgb) {
  static const double stops[5][3] = {
      {0, 0, 0.05}, {0.25, 0.05, 0.45}, {0.75, 0.15, 0.35}, {0.98, 0.55, 0.1}, {1, 1, 0.75}};
  // The five stops make four segments, so x runs over 0..4. For x = 0.6 that is 2.4: segment 2,
  // 0.4 of the way to stop 3, and red is 0.75 + 0.4 * 0.23 = 0.842, or 214 as a byte.
  x = std::clamp(x, 0.0, 1.0) * 4;
  // Capped at 3 because stops[i + 1] is read below: x = 1 then gives segment 3 with f = 1, which
  // is exactly the last stop.
  int i = std::min(3, static_cast<int>(x));
  double f = x - i;
  for (int c = 0; c < 3; ++c)
    rgb[c] = static_cast<png_byte>(255 * (stops[i][c] + f * (stops[i + 1][c] - stops[i][c])));
}

// Spectrogram as a PNG: time left to right (hop samples a column), log frequency 40 Hz to
// 20 kHz bottom to top, 70 dB of range below full scale; faint lines at 100 Hz, 1 kHz and
// 10 kHz and every 100 ms.
bool WriteSpectrogram(const std::vector<float>& mono, int hop, int height, const fs::path& path) {
  int frames = 0;
  // The values come column by column, height of them for each time step with the lowest frequency
  // first; the index x * height + bin below relies on that.
  std::vector<float> gram = Spectrogram(mono, hop, height, &frames);
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a fatal error by jumping back to this point instead of returning, so the write
  // struct and the file are released in this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frames), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(frames) * 3);
  for (int y = 0; y < height; ++y) {
    // PNG rows go out from the top down while bin 0 is the lowest frequency, so the rows are
    // flipped.
    int bin = height - 1 - y;
    // 500 is 20 kHz over 40 Hz, so equal steps of bin are equal frequency ratios. At height 96,
    // bin 14 spans about 99 to 106 Hz and carries the 100 Hz line.
    double lo = 40.0 * std::pow(500.0, static_cast<double>(bin) / height);
    double hi = 40.0 * std::pow(500.0, static_cast<double>(bin + 1) / height);
    // Each test includes lo and excludes hi. One bin's hi is the next one's lo, so a grid
    // frequency marks a single row even when it falls on the border.
    bool gridRow =
        (lo <= 100 && hi > 100) || (lo <= 1000 && hi > 1000) || (lo <= 10000 && hi > 10000);
    for (int x = 0; x < frames; ++x) {
      double db =
          gram[static_cast<size_t>(x) * static_cast<size_t>(height) + static_cast<size_t>(bin)];
      // Maps -80 dB to the darkest stop and -10 dB to the brightest; Colour clamps whatever lies
      // outside.
      Colour((db + 80) / 70, &row[static_cast<size_t>(x) * 3]);
      // Marks the first column that starts at or after each tenth of a second, 4410 samples. With
      // a hop of 256, column 17 starts at 4352 and is passed over, and column 18 at 4608 is 198
      // past the mark, less than a hop, so it is drawn. Column 0 is left out, as it would only
      // draw the picture's edge.
      bool gridColumn = (x * hop) % (kRate / 10) < hop && x > 0;
      // The lines lighten the picture instead of replacing it, so the sound still shows through
      // them. The sum is capped at 255 because a larger one would wrap round in a byte and come
      // out dark.
      if (gridRow || gridColumn)
        for (int c = 0; c < 3; ++c)
          row[static_cast<size_t>(x) * 3 + static_cast<size_t>(c)] = static_cast<png_byte>(
              std::min(255, row[static_cast<size_t>(x) * 3 + static_cast<size_t>(c)] + 60));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here; the
  // close's result is therefore the function's.
  return std::fclose(out) == 0;
}

// Waveform as an inline SVG: the envelope of min and max per column.
std::string WaveformSvg(const std::vector<float>& mono, int width, int height) {
  std::ostringstream s;
  s << "<svg class=\"wave\" width=\"" << width << "\" height=\"" << height << "\" viewBox=\"0 0 "
    << width << ' ' << height << "\"><path d=\"";
  // The added 1 keeps the column count within width: 22050 samples over 240 pixels give 92 samples
  // a column and 240 columns, where 91 would give 243. A sound with fewer samples than width gets
  // one column a sample and leaves the right side empty.
  size_t per = std::max<size_t>(1, mono.size() / static_cast<size_t>(width) + 1);
  double mid = height / 2.0;
  std::vector<std::pair<double, double>> cols;
  for (size_t start = 0; start < mono.size(); start += per) {
    // Both start at 0, so each column reaches the centre line even where its samples all have one
    // sign, and the filled shape has no gaps off the axis.
    float lo = 0, hi = 0;
    for (size_t i = start; i < std::min(mono.size(), start + per); ++i) {
      lo = std::min(lo, mono[i]);
      hi = std::max(hi, mono[i]);
    }
    cols.emplace_back(lo, hi);
  }
  // The outline runs along the maxima from left to right, then back along the minima, so that
  // closing it gives one filled shape. SVG's y grows downwards, hence mid minus the value: at
  // height 60 a sample of 0.5 is drawn at y = 15.
  for (size_t x = 0; x < cols.size(); ++x)
    s << (x == 0 ? 'M' : 'L') << x << ',' << static_cast<int>(mid - cols[x].second * mid);
  for (size_t x = cols.size(); x-- > 0;)
    s << 'L' << x << ',' << static_cast<int>(mid - cols[x].first * mid);
  s << "Z\"/></svg>";
  return s.str();
}

// Text that outgrows the 32 bytes is cut short by snprintf, which still ends it with a null.
std::string Fixed(double v, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

// One table of the page. The names are bare file names within folder, sorted; a bank with none
// still gets its heading, with 0 takes, and an empty table.
struct Bank {
  std::string folder;
  std::string pattern;
  std::vector<std::string> names;
};

std::vector<std::string> Matching(const fs::path& folder, const char* pattern) {
  std::vector<std::string> names;
  // With an error code, a folder that does not exist gives an empty list and no exception, so a
  // pack that lacks a category still gets its page.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && WildcardMatch(pattern, name.c_str())) names.push_back(name);
  }
  // Directory order is unspecified. Sorting makes the page repeatable and, with zero-padded take
  // numbers, puts the takes in order.
  std::sort(names.begin(), names.end());
  return names;
}

// The shapes of a folder's walking steps (or, for a folder without steps, of what it ships:
// water's jump, the hard landing), as the realism measure takes them.
std::vector<Balance> PackShapes(const fs::path& sounds, const std::string& folder,
                                std::string& pattern) {
  // The first pattern that yields at least one readable file wins, and pattern tells the caller
  // which it was. Files that cannot be read are skipped; when nothing is found, pattern is left at
  // the last one tried.
  for (const char* p : {"walk_*.wav", "jump_*.wav", "land_*.wav"}) {
    pattern = p;
    std::vector<Balance> shapes;
    for (const std::string& name : Matching(sounds / folder, p)) {
      std::vector<float> mono;
      int rate = 0;
      if (ReadMono(sounds / folder / name, mono, rate))
        shapes.push_back(MeasureBalance(Prepare(mono)));
    }
    if (!shapes.empty()) return shapes;
  }
  return {};
}

// The folder's balance as an inline SVG: the pack's mean shape over the recordings' mean and
// their spread (lowest to highest take, band by band) as a band; bands 100 Hz to 10 kHz left
// to right, 0 to -50 dB to the total top to bottom.
std::string BalanceSvg(const std::vector<Balance>& pack, const std::vector<Balance>& recorded) {
  // Twenty steps of 18 pixels put the last label at x = 394 in a drawing 406 wide. The 50 dB range
  // takes 130 pixels below the top margin, down to y = 138, and leaves the rest of the height for
  // the frequency labels.
  constexpr int kLeft = 34, kStep = 18, kTop = 8, kWidth = kLeft + 20 * kStep + 12, kHeight = 150;
  auto x = [](int band) { return kLeft + band * kStep; };
  // Levels are at or below 0 dB to the total, so the sign is turned to make quieter bands lower:
  // -20 dB lies at 8 + 52 = 60. Anything under -50 dB sits on the bottom line.
  auto y = [](double db) { return kTop + std::clamp(-db, 0.0, 50.0) * 2.6; };
  auto line = [&](const Balance& b) {
    std::ostringstream d;
    for (int i = 0; i < kBalanceBands; ++i)
      d << (i ? 'L' : 'M') << x(i) << ',' << Fixed(y(b[i]), 1);
    return d.str();
  };
  std::ostringstream s;
  s << "<svg class=\"balance\" width=\"" << kWidth << "\" height=\"" << kHeight
    << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\">";
  for (int db = 0; db >= -50; db -= 10)
    s << "<line x1=\"" << kLeft << "\" x2=\"" << x(20) << "\" y1=\"" << y(db) << "\" y2=\"" << y(db)
      << "\" stroke=\"#ddd\"/><text x=\"2\" y=\"" << y(db) + 4 << "\">" << db << "</text>";
  // Third-octave bands come ten to a decade, so bands 0, 10 and 20 are 100 Hz, 1 kHz and 10 kHz.
  for (auto [band, label] : {std::pair{0, "100"}, {10, "1k"}, {20, "10k"}})
    s << "<text x=\"" << x(band) - 8 << "\" y=\"" << kHeight - 2 << "\">" << label << "</text>";
  if (!recorded.empty()) {
    // The extremes are taken band by band, so the edge of the spread can join values of different
    // takes and need not be the curve of one recording.
    Balance low = recorded.front(), high = recorded.front();
    for (const Balance& r : recorded)
      for (int i = 0; i < kBalanceBands; ++i)
        low[i] = std::min(low[i], r[i]), high[i] = std::max(high[i], r[i]);
    std::ostringstream band;
    // Traced along the highest values and back along the lowest, which closes into the filled
    // band.
    for (int i = 0; i < kBalanceBands; ++i)
      band << (i ? 'L' : 'M') << x(i) << ',' << Fixed(y(high[i]), 1);
    for (int i = kBalanceBands; i-- > 0;) band << 'L' << x(i) << ',' << Fixed(y(low[i]), 1);
    s << "<path class=\"spread\" d=\"" << band.str() << "Z\" fill=\"#cde\" stroke=\"none\"/>"
      << "<path class=\"recorded\" d=\"" << line(MeanBalance(recorded))
      << "\" fill=\"none\" stroke=\"#357\" stroke-dasharray=\"4 3\"/>";
  }
  // Drawn last, because later SVG elements cover earlier ones and the pack's curve must stay
  // visible over the recordings.
  if (!pack.empty())
    s << "<path class=\"pack\" d=\"" << line(MeanBalance(pack))
      << "\" fill=\"none\" stroke=\"#c40\" stroke-width=\"2\"/>";
  s << "</svg>";
  return s.str();
}

// The recorded takes a folder is compared with, sorted by name.
std::vector<fs::path> RecordedTakes(const fs::path& recorded, const std::string& folder) {
  // Stays empty for a folder that has no reference, and when the recordings' folder cannot be
  // opened; the callers take that as nothing to compare with, not as a failure.
  std::vector<fs::path> takes;
  for (const Reference& ref : kReferences) {
    if (folder != ref.folder) continue;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(recorded, ec)) {
      std::string_view material = RecordedMaterial(entry.path().filename().string());
      for (const char* m : ref.recordings)
        if (material == m) takes.push_back(entry.path());
    }
  }
  std::sort(takes.begin(), takes.end());
  return takes;
}

// The recorded section of a folder: each take's player and spectrogram, as the realism
// measure sees it (mono, leading silence cut); false when a file cannot be read or copied.
bool WriteRecorded(const fs::path& recorded, const std::string& folder, const fs::path& out,
                   std::ostringstream& body) {
  std::vector<fs::path> takes = RecordedTakes(recorded, folder);
  if (takes.empty()) return true;
  std::error_code ec;
  // The error code is not looked at here: copy_file below sets it afresh and fails if this folder
  // is missing.
  fs::create_directories(out / "pack" / "recorded", ec);
  fs::create_directories(out / "spectrograms" / "recorded", ec);
  body << "<h3>" << folder << ": recorded footsteps it is compared with</h3>\n<table>\n"
       << "<tr><th>file</th><th>player</th><th>spectrogram</th><th>length</th></tr>\n";
  for (const fs::path& take : takes) {
    std::string name = take.filename().string();
    // Relative to the out folder, since the same string serves twice: joined to out it is the path
    // on disk, and alone it is the link in pack.html, which lies directly in out.
    std::string relFile = "pack/recorded/" + name;
    std::string relPng = "pack/recorded/" + folder + "-" + take.stem().string() + ".png";
    std::vector<float> mono;
    std::string error;
    fs::copy_file(take, out / relFile, fs::copy_options::overwrite_existing, ec);
    if (ec || !ReadComparable(take.string(), mono, &error)) {
      std::fprintf(stderr, "packpage: cannot read %s\n", take.c_str());
      return false;
    }
    mono = Prepare(mono);
    if (!WriteSpectrogram(mono, 256, 96, out / relPng)) return false;
    // A hop of 64 in place of 256 gives four times the columns, so half a second is about 345
    // pixels wide and not 87.
    if (take == takes.front())
      WriteSpectrogram(mono, 64, 256, out / "spectrograms" / "recorded" / (folder + ".png"));
    // The player has the untouched copy, while the picture and the length are of the prepared
    // sound, counted at kRate; with its leading silence cut, that length can be shorter than the
    // player's.
    body << "<tr class=\"recorded\"><td>" << name
         << "</td><td><audio controls preload=\"none\" src=\"" << relFile
         << "\"></audio></td><td><img src=\"" << relPng << "\" height=\"96\" alt=\"spectrogram of "
         << name << "\"></td><td>" << Fixed(static_cast<double>(mono.size()) / kRate, 3)
         << " s</td></tr>\n";
  }
  body << "</table>\n";
  return true;
}

// The section's balance: the pack's curve, over the recordings' when there are any.
void WriteBalance(const fs::path& sounds, const std::string& folder, const fs::path& recorded,
                  std::ostringstream& body) {
  // A recording that cannot be read is left out of the curves here, whereas WriteRecorded ends the
  // run on it.
  std::vector<Balance> theirs;
  if (!recorded.empty())
    for (const fs::path& take : RecordedTakes(recorded, folder)) {
      std::vector<float> mono;
      if (ReadComparable(take.string(), mono, nullptr))
        theirs.push_back(MeasureBalance(Prepare(mono)));
    }
  std::string pattern;
  // Must come before the text below, which names the pattern this call fills in.
  std::vector<Balance> ours = PackShapes(sounds, folder, pattern);
  body << "<h3>" << folder << ": third-octave balance</h3>\n<p class=\"balance\">"
       << BalanceSvg(ours, theirs) << "<br>dB of each band to the total, "
       << "100 Hz to 10 kHz: the pack's " << pattern << " (solid)"
       << (theirs.empty() ? ""
                          : ", the recordings' mean (dashed) and the range of their takes (band)")
       << ".</p>\n";
}

}  // namespace

int main(int argc, char** argv) {
  // The count is tested first, so argv[3] is read only when it exists. The option is accepted in
  // this one place, after both folders.
  bool withRecorded = argc == 5 && std::string(argv[3]) == "--recorded";
  if (argc != 3 && !withRecorded) {
    std::fprintf(stderr, "usage: packpage <sounds folder> <out folder> [--recorded FOLDER]\n");
    // The exit status is 2 for wrong arguments and 1 when a file cannot be read or written.
    return 2;
  }
  fs::path sounds = argv[1], out = argv[2];
  fs::path recorded = withRecorded ? fs::path(argv[4]) : fs::path();
  // Banks of one folder must stay next to each other: the loop below opens a new section whenever
  // the folder changes, so a split folder would get two sections with the same id.
  std::vector<Bank> banks;
  for (const SoundCategory& category : SoundCategoryTable)
    for (const char* pattern : kBankPatterns)
      banks.push_back({category.name, pattern, Matching(sounds / category.name, pattern)});
  banks.push_back({"damage", "land_*.wav", Matching(sounds / "damage", "land_*.wav")});

  std::error_code ec;
  // Clears the last run's copies, so that takes since removed from the pack do not linger. Neither
  // input folder may lie inside <out>/pack, as it would be deleted before it is read.
  fs::remove_all(out / "pack", ec);
  fs::create_directories(out / "spectrograms", ec);
  // The sections are gathered here first because the page's opening paragraph states the file
  // count and size, which are known only after the loop.
  std::ostringstream body;
  size_t files = 0;
  uintmax_t bytes = 0;
  std::string folder;
  bool drawn = false;
  for (const Bank& bank : banks) {
    // A new folder closes the section before it, if there was one, and starts with the balance and
    // the recordings, ahead of its own banks.
    if (bank.folder != folder) {
      drawn = false;
      if (!folder.empty()) body << "</section>\n";
      folder = bank.folder;
      body << "<section id=\"" << folder << "\"><h2>" << folder << "</h2>\n";
      WriteBalance(sounds, folder, recorded, body);
      if (withRecorded && !WriteRecorded(recorded, folder, out, body)) return 1;
    }
    body << "<h3>" << folder << '/' << bank.pattern << " &middot; " << bank.names.size()
         << " takes</h3>\n<table>\n<tr><th>file</th><th>player</th><th>waveform</th>"
            "<th>spectrogram</th><th>onset</th><th>true peak</th><th>max momentary</th>"
            "<th>length</th><th>centroid</th></tr>\n";
    for (const std::string& name : bank.names) {
      fs::path source = sounds / folder / name;
      std::vector<float> mono;
      int rate = 0;
      fs::create_directories(out / "pack" / "sounds" / folder, ec);
      fs::create_directories(out / "pack" / "img" / folder, ec);
      fs::copy_file(source, out / "pack" / "sounds" / folder / name,
                    fs::copy_options::overwrite_existing, ec);
      // copy_file resets the error code, so ec tells of the copy alone; a folder that could not be
      // made shows up here as a failed copy.
      if (ec || !ReadMono(source, mono, rate)) {
        std::fprintf(stderr, "packpage: cannot read %s\n", source.c_str());
        return 1;
      }
      ++files;
      bytes += fs::file_size(source);
      // Drops the four characters of ".wav": "walk_l_02.wav" gives "walk_l_02", and the picture
      // becomes walk_l_02.png.
      std::string stem = name.substr(0, name.size() - 4);
      std::string relWav = "pack/sounds/" + folder + "/" + name;
      std::string relPng = "pack/img/" + folder + "/" + stem + ".png";
      if (!WriteSpectrogram(mono, 256, 96, out / relPng)) {
        std::fprintf(stderr, "packpage: cannot write %s\n", (out / relPng).c_str());
        return 1;
      }
      // The folder's first file: its first left walking step, or its jump where the game
      // plays no steps of it.
      if (!drawn) {
        drawn = true;
        WriteSpectrogram(mono, 64, 256, out / "spectrograms" / (folder + ".png"));
      }
      Shape shape = MeasureShape(mono);
      // The length divides by the file's own rate, so a pack at another rate shows its true
      // duration; the lower bound of 1 keeps a rate of 0 out of the division.
      body << "<tr><td>" << name << "</td><td><audio controls preload=\"none\" src=\"" << relWav
           << "\"></audio></td><td>" << WaveformSvg(mono, 240, 60) << "</td><td><img src=\""
           << relPng << "\" height=\"96\" alt=\"spectrogram of " << folder << '/' << name
           << "\"></td><td>" << Fixed(OnsetMs(mono, kSilenceDbfs), 2) << " ms</td><td>"
           << Fixed(TruePeakDb(mono), 2) << " dBTP</td><td>" << Fixed(MaxMomentaryLufs(mono), 2)
           << " LUFS</td><td>" << Fixed(static_cast<double>(mono.size()) / std::max(rate, 1), 3)
           << " s</td><td>" << Fixed(shape.centroidHz, 0) << " Hz</td></tr>\n";
    }
    body << "</table>\n";
  }
  // The loop closes a section only on meeting the next folder, so the last one is closed here.
  if (!folder.empty()) body << "</section>\n";

  std::ofstream page(out / "pack.html", std::ios::trunc);
  page << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
          "<title>Tessaline sound pack</title><style>"
          "body{font:14px sans-serif;margin:1em 2em;background:#fafafa}"
          "table{border-collapse:collapse;margin-bottom:1em}td,th{padding:2px 6px;"
          "border-bottom:1px solid #ddd;text-align:left;vertical-align:middle}"
          "svg.wave{background:#fff}svg.wave path{fill:#357;stroke:none}"
          "img{image-rendering:pixelated;width:240px}svg.balance{background:#fff}"
          "svg.balance text{font:10px sans-serif;fill:#555}</style></head><body>\n"
          "<h1>Tessaline sound pack</h1>\n<p>"
       << files << " files, " << Fixed(static_cast<double>(bytes) / 1e6, 2)
       << " MB. Loudness is the maximum momentary (400 ms) loudness; the generator's target "
          "is "
       << Fixed(kLoudnessTarget, 1) << " LUFS under a true-peak ceiling of "
       << Fixed(kPeakCeiling, 1)
       << " dBTP. Spectrograms: time left to right (a line every 100 ms), 40 Hz to 20 kHz "
          "bottom to top on a log scale (lines at 100 Hz, 1 kHz, 10 kHz), 70 dB of range.</p>\n"
          "<p id=\"check\"></p>\n<nav>";
  // The links use the same names as the section ids written above. The damage folder is not in the
  // category table, so its link is added by hand.
  for (const SoundCategory& category : SoundCategoryTable)
    page << "<a href=\"#" << category.name << "\">" << category.name << "</a> ";
  page << "<a href=\"#damage\">damage</a></nav>\n"
       << body.str() << "<script>\n"
       << kPackPageScript << "</script>\n</body></html>\n";
  // Closed before the test, because the final flush can fail too and sets the stream's error
  // state, which the test then sees.
  page.close();
  if (!page) {
    std::fprintf(stderr, "packpage: cannot write %s\n", (out / "pack.html").c_str());
    return 1;
  }
  std::printf("packpage: %s (%zu files)\n", (out / "pack.html").c_str(), files);
  return 0;
}
