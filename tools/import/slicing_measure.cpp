// slicing_measure: import's slicer against recordings built from real single steps at known
// onsets (Debian's ufoai-sound, fetched by ./dev), in the conditions an author records in:
// steps at equal and at uneven gains, over a -60 or a -90 dBFS noise floor, as 48 kHz 24-bit
// stereo WAV and as Ogg Vorbis. Prints takes per step, steps missed and onset errors by
// case; with --pack, that every file of a pack is one take; --check fails the run when a
// target is missed; --png draws each step's envelope with its cuts.
#include <png.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/sound/audio_decode.hpp"
#include "common/sound/resample.hpp"
#include "slicer.hpp"
#include "take.hpp"

namespace fs = std::filesystem;
using namespace tessaline::tools;

namespace {

constexpr int kRate = 48000;
constexpr double kTruthBelowPeakDb = 40.0;
constexpr double kTruthAboveFloorDb = 10.0;
// Targets (per case): every step one take, none missed, onsets late by 3 ms at most at the
// 95th percentile and none later than 5 ms. Early onsets are held per case to what the slicer
// does now (Case), so that they do not grow: on a -60 floor a scrape's lead-in stands 5-8 dB
// over the floor before a millisecond's RMS reaches the known onset's 10 dB, and Ogg spreads
// a hard attack's noise up to 13 ms ahead of it; both keep the whole step.
constexpr double kOnsetP95Ms = 3.0;
constexpr double kOnsetMaxLateMs = 5.0;

// Recordings that are no single step: standing, crouching, wading.
bool IsStep(const std::string& name) {
  for (const char* not_step : {"crouch", "stand", "water_"})
    if (name.rfind(not_step, 0) == 0) return false;
  return true;
}

struct Reference {
  std::string name;
  std::vector<float> mono;  // at kRate, its peak at 0 dBFS
};

std::vector<float> ReadMono(const fs::path& path, int& rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<float> all(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  rate = info.samplerate;
  return MixToMono(all, info.channels);
}

std::vector<Reference> LoadReferences(const fs::path& folder) {
  std::vector<Reference> refs;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".ogg" || !IsStep(name)) continue;
    int rate = 0;
    std::vector<float> mono = ReadMono(entry.path(), rate);
    if (mono.empty()) continue;
    mono = Resample(mono, rate, kRate);
    float peak = 0;
    for (float v : mono) peak = std::max(peak, std::fabs(v));
    if (peak <= 0) continue;
    for (float& v : mono) v /= peak;
    refs.push_back({name.substr(0, name.size() - 4), std::move(mono)});
  }
  std::sort(refs.begin(), refs.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return refs;
}

// Where a step starts as a listener hears it: the first millisecond of the clean step that
// comes within kTruthBelowPeakDb of its loudest millisecond and stands kTruthAboveFloorDb
// above the noise floor it is heard over (what lies under the floor is lost in it).
size_t KnownOnset(const std::vector<float>& mono, double gainDb, double floorDb) {
  const size_t ms = kRate / 1000;
  std::vector<double> level(mono.size(), 0.0);
  double sum = 0.0;
  for (size_t i = 0; i < mono.size() + ms / 2; ++i) {
    if (i < mono.size()) sum += static_cast<double>(mono[i]) * mono[i];
    if (i >= ms && i - ms < mono.size()) sum -= static_cast<double>(mono[i - ms]) * mono[i - ms];
    if (i >= ms / 2) level[i - ms / 2] = std::max(0.0, sum) / ms;
  }
  double loudest = *std::max_element(level.begin(), level.end());
  double threshold = std::max(loudest * std::pow(10.0, -kTruthBelowPeakDb / 10.0),
                              std::pow(10.0, (floorDb + kTruthAboveFloorDb - gainDb) / 10.0));
  size_t first = 0;
  while (first < level.size() && level[first] < threshold) ++first;
  return first;
}

struct Step {
  std::string name;
  size_t at = 0;     // where the reference starts
  size_t onset = 0;  // its known onset
  size_t end = 0;
  double gainDb = 0;
};

struct Recording {
  std::vector<float> left, right;
  std::vector<Step> steps;
};

// Every reference once, in a shuffled order, separated by gaps of 0.25-0.9 s of the noise
// floor alone; the right channel a little quieter, as a stereo pair hears a step off centre.
Recording Build(const std::vector<Reference>& refs, bool uneven, double floorDb, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<size_t> order(refs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  std::uniform_real_distribution<double> gap(0.25, 0.9), spread(-12.0, 12.0);
  Recording r;
  size_t at = static_cast<size_t>(0.4 * kRate);
  for (size_t i : order) {
    Step s;
    s.name = refs[i].name;
    s.at = at;
    // Equal gains: every step's peak at -6 dBFS; uneven: -14 dBFS +-12 dB.
    s.gainDb = uneven ? -14.0 + spread(random) : -6.0;
    s.onset = at + KnownOnset(refs[i].mono, s.gainDb, floorDb);
    s.end = at + refs[i].mono.size();
    r.steps.push_back(s);
    at = s.end + static_cast<size_t>(gap(random) * kRate);
  }
  size_t frames = at + static_cast<size_t>(0.3 * kRate);
  r.left.assign(frames, 0.0f);
  r.right.assign(frames, 0.0f);
  std::normal_distribution<double> noise(0.0, std::pow(10.0, floorDb / 20.0));
  for (size_t i = 0; i < frames; ++i) {
    r.left[i] = static_cast<float>(noise(random));
    r.right[i] = static_cast<float>(noise(random));
  }
  for (size_t k = 0; k < r.steps.size(); ++k) {
    const std::vector<float>& m = refs[order[k]].mono;
    double g = std::pow(10.0, r.steps[k].gainDb / 20.0);
    for (size_t j = 0; j < m.size(); ++j) {
      r.left[r.steps[k].at + j] += static_cast<float>(g * m[j]);
      r.right[r.steps[k].at + j] += static_cast<float>(0.8 * g * m[j]);
    }
  }
  return r;
}

bool Write(const Recording& r, const fs::path& path, int format) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  std::vector<float> interleaved(r.left.size() * 2);
  for (size_t i = 0; i < r.left.size(); ++i) {
    interleaved[2 * i] = r.left[i];
    interleaved[2 * i + 1] = r.right[i];
  }
  // In blocks: libvorbis's encoder fails on one write of the whole recording.
  for (size_t i = 0; i < r.left.size(); i += 4096) {
    size_t n = std::min<size_t>(4096, r.left.size() - i);
    sf_writef_float(f, &interleaved[2 * i], static_cast<sf_count_t>(n));
  }
  return sf_close(f) == 0;
}

// The file as import reads it: its bytes through import's own decoder, mixed to mono.
bool Decode(const fs::path& path, std::vector<float>& mono, int& rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  DecodedAudio audio = DecodeAudio(bytes.data(), bytes.size());
  if (!audio.ok) return false;
  rate = audio.sampleRate;
  mono = MixToMono(audio.samples, audio.channels);
  return true;
}

struct Result {
  size_t steps = 0, takes = 0, missed = 0, split = 0, quiet = 0;
  std::vector<double> errorsMs;  // take onset minus known onset
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1)];
}

// Each take belongs to the step whose known onset is nearest its own; a step's first take
// gives its onset error, any other is a split.
Result Score(const Recording& r, const Slicing& s, int rate, std::vector<int>* owner) {
  Result res;
  res.steps = r.steps.size();
  res.takes = s.takes.size();
  res.quiet = s.quiet.size();
  std::vector<int> count(r.steps.size(), 0);
  owner->assign(s.takes.size(), -1);
  for (size_t t = 0; t < s.takes.size(); ++t) {
    double onset = static_cast<double>(s.takes[t].span.onset) * kRate / rate;
    int k = -1;
    double nearest = 0.0;
    for (size_t i = 0; i < r.steps.size(); ++i) {
      double d = std::fabs(onset - static_cast<double>(r.steps[i].onset));
      if (k < 0 || d < nearest) k = static_cast<int>(i), nearest = d;
    }
    (*owner)[t] = k;
    if (count[k]++ == 0)
      res.errorsMs.push_back(1000.0 * (onset - static_cast<double>(r.steps[k].onset)) / kRate);
  }
  for (int c : count) {
    if (c == 0) ++res.missed;
    if (c > 1) res.split += static_cast<size_t>(c - 1);
  }
  return res;
}

// One pixel of an RGB image, row by row; none outside it.
void PutPixel(std::vector<png_byte>& img, int W, int H, int x, int y, int red, int green,
              int blue) {
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  png_byte* p = &img[(static_cast<size_t>(y) * W + x) * 3];
  p[0] = static_cast<png_byte>(red), p[1] = static_cast<png_byte>(green),
  p[2] = static_cast<png_byte>(blue);
}

// An RGB image, row by row.
void WritePng(const fs::path& path, int W, int H, const std::vector<png_byte>& img) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < H; ++y) png_write_row(png, &img[static_cast<size_t>(y) * W * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
}

// Each step as a panel of its 5 ms envelope (60 dB of range) from 100 ms before it to 1.1 s
// after: its known onset green, each take's start red and end blue, a quiet take's grey.
void Draw(const Recording& r, const std::vector<float>& mono, int rate, const Slicing& s,
          const fs::path& path) {
  const int pw = 240, ph = 80, cols = 6;
  const int rows = static_cast<int>((r.steps.size() + cols - 1) / cols);
  const int W = pw * cols, H = ph * rows;
  std::vector<png_byte> img(static_cast<size_t>(W) * H * 3, 255);
  auto put = [&](int x, int y, int red, int green, int blue) {
    PutPixel(img, W, H, x, y, red, green, blue);
  };
  const double secondsPerPx = 1.2 / pw;
  for (size_t k = 0; k < r.steps.size(); ++k) {
    int ox = static_cast<int>(k % cols) * pw, oy = static_cast<int>(k / cols) * ph;
    double t0 = static_cast<double>(r.steps[k].at) / kRate - 0.1;
    auto xOf = [&](double t) { return ox + static_cast<int>((t - t0) / secondsPerPx); };
    for (int x = 0; x < pw; ++x) {
      double t = t0 + x * secondsPerPx;
      long a = std::lround(t * rate), b = std::lround((t + 0.005) * rate);
      double e = 0;
      for (long i = std::max(0L, a); i < std::min<long>(b, static_cast<long>(mono.size())); ++i)
        e += mono[static_cast<size_t>(i)] * mono[static_cast<size_t>(i)];
      double db = 10 * std::log10(e / std::max(1L, b - a) + 1e-12);
      int h = static_cast<int>(std::clamp((db + 100.0) / 100.0, 0.0, 1.0) * (ph - 12));
      for (int y = 0; y < h; ++y) put(ox + x, oy + ph - 1 - y, 120, 120, 120);
      if (x == 0 || x == pw - 1)
        for (int y = 0; y < ph; ++y) put(ox + x, oy + y, 0, 0, 0);
    }
    int tx = xOf(static_cast<double>(r.steps[k].onset) / kRate);
    for (int y = 0; y < ph; ++y) put(tx, oy + y, 0, 170, 0);
    auto mark = [&](const SlicedTake& take, bool quiet) {
      int bx = xOf(static_cast<double>(take.span.onset) / rate);
      int ex = xOf(static_cast<double>(take.span.end) / rate);
      if (bx >= ox + pw || ex < ox) return;
      for (int y = 0; y < ph; y += quiet ? 3 : 1) {
        if (bx >= ox) put(bx, oy + y, quiet ? 150 : 220, quiet ? 150 : 0, quiet ? 150 : 0);
        if (ex < ox + pw) put(ex, oy + y, 0, 0, quiet ? 150 : 230);
      }
      for (int x = std::max(bx, ox); x <= std::min(ex, ox + pw - 1); ++x) put(x, oy + 2, 230, 0, 0);
    };
    for (const SlicedTake& take : s.takes) mark(take, false);
    for (const SlicedTake& take : s.quiet) mark(take, true);
  }
  WritePng(path, W, H, img);
}

// printf into out: a case's lines, kept until they can be printed in the cases' order.
__attribute__((format(printf, 2, 3))) void Say(std::string& out, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out += line;
}

// The steps whose onset is off by more than kOnsetP95Ms, each as two strips of 60 ms around
// its known onset (green) and the take's (red): above, each sample's level as decoded, below
// the clean step at its gain; 100 dB of range, the floor grey.
void DrawOnsets(const Recording& r, const std::vector<Reference>& refs,
                const std::vector<float>& mono, int rate, const Slicing& s,
                const std::vector<int>& owner, double floorDb, const fs::path& path,
                std::string& out) {
  struct Off {
    size_t step, onset;
  };
  std::vector<Off> off;
  for (size_t t = 0; t < s.takes.size(); ++t) {
    if (t > 0 && owner[t - 1] == owner[t]) continue;
    const Step& st = r.steps[static_cast<size_t>(owner[t])];
    size_t onset = static_cast<size_t>(static_cast<double>(s.takes[t].span.onset) * kRate / rate);
    double e = 1000.0 * (static_cast<double>(onset) - static_cast<double>(st.onset)) / kRate;
    if (std::fabs(e) > kOnsetP95Ms) off.push_back({static_cast<size_t>(owner[t]), onset});
  }
  if (off.empty()) return;
  const int W = 600, sh = 70, H = static_cast<int>(off.size()) * (2 * sh + 6);
  std::vector<png_byte> img(static_cast<size_t>(W) * H * 3, 255);
  auto put = [&](int x, int y, int red, int green, int blue) {
    PutPixel(img, W, H, x, y, red, green, blue);
  };
  const double windowMs = 60.0;
  for (size_t row = 0; row < off.size(); ++row) {
    const Step& st = r.steps[off[row].step];
    const Reference* ref = nullptr;
    for (const Reference& rf : refs)
      if (rf.name == st.name) ref = &rf;
    const double g = std::pow(10.0, st.gainDb / 20.0);
    double t0 = static_cast<double>(std::min(st.onset, off[row].onset)) / kRate - 0.010;
    const int oy = static_cast<int>(row) * (2 * sh + 6);
    auto yOf = [&](double db, int top) {
      return top + sh - 1 - static_cast<int>(std::clamp((db + 100.0) / 100.0, 0.0, 1.0) * (sh - 1));
    };
    for (int x = 0; x < W; ++x) {
      double a = t0 + windowMs / 1000.0 * x / W, b = t0 + windowMs / 1000.0 * (x + 1) / W;
      double decoded = 0, clean = 0;
      for (long i = std::lround(a * rate); i < std::lround(b * rate); ++i)
        if (i >= 0 && static_cast<size_t>(i) < mono.size())
          decoded = std::max(decoded, static_cast<double>(std::fabs(mono[static_cast<size_t>(i)])));
      for (long i = std::lround(a * kRate); i < std::lround(b * kRate); ++i) {
        long j = i - static_cast<long>(st.at);
        if (ref != nullptr && j >= 0 && static_cast<size_t>(j) < ref->mono.size())
          clean = std::max(clean, g * std::fabs(ref->mono[static_cast<size_t>(j)]));
      }
      for (int y = yOf(20 * std::log10(decoded + 1e-9), oy); y < oy + sh; ++y)
        put(x, y, 90, 90, 90);
      for (int y = yOf(20 * std::log10(clean + 1e-9), oy + sh + 2); y < oy + 2 * sh + 2; ++y)
        put(x, y, 60, 60, 160);
      put(x, yOf(floorDb, oy), 200, 200, 200);
      put(x, oy + 2 * sh + 4, 0, 0, 0);
    }
    auto line = [&](size_t at, int c0, int c1, int c2) {
      int x = static_cast<int>((static_cast<double>(at) / kRate - t0) * 1000.0 / windowMs * W);
      for (int y = oy; y < oy + 2 * sh + 2; ++y) put(x, y, c0, c1, c2);
    };
    line(st.onset, 0, 190, 0);
    line(off[row].onset, 230, 0, 0);
    Say(out, "    zoom row %zu: %s, onset %+.1f ms\n", row, st.name.c_str(),
        1000.0 * (static_cast<double>(off[row].onset) - static_cast<double>(st.onset)) / kRate);
  }
  WritePng(path, W, H, img);
}

// Every WAV of a pack is one take, as import --pattern reads one file.
int CheckPack(const fs::path& sounds, bool check) {
  size_t files = 0, wrong = 0;
  for (const auto& entry : fs::recursive_directory_iterator(sounds)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".wav") continue;
    std::vector<float> mono;
    int rate = 0;
    if (!Decode(entry.path(), mono, rate)) continue;
    ++files;
    Slicing s = SliceRecording(mono, rate, {});
    if (s.takes.size() != 1) {
      if (++wrong <= 10)
        std::printf("  %s: %zu takes\n", fs::relative(entry.path(), sounds).c_str(),
                    s.takes.size());
    }
  }
  std::printf("pack %s: %zu files, %zu not one take\n", sounds.c_str(), files, wrong);
  return check && (wrong > 0 || files == 0) ? 1 : 0;
}

// job(i, out) for i in 0 .. count - 1, each in a child process at the same time; prints each
// job's out in order. False when a job failed (returned true, or its process did not end
// well).
template <typename Job>
bool RunEachApart(size_t count, const Job& job) {
  struct Child {
    pid_t pid = -1;
    int from = -1;     // the read end of its output
    std::string text;  // its output when it ran here, for want of a process
  };
  std::vector<Child> children(count);
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    int ends[2];
    pid_t pid = -1;
    if (pipe(ends) == 0) {
      pid = fork();
      if (pid == 0) {
        close(ends[0]);
        std::string out;
        const bool failed = job(i, out);
        for (size_t at = 0; at < out.size();) {
          ssize_t n = write(ends[1], out.data() + at, out.size() - at);
          if (n <= 0) _exit(3);
          at += static_cast<size_t>(n);
        }
        _exit(failed ? 1 : 0);
      }
      close(ends[1]);
      if (pid < 0) close(ends[0]);
    }
    if (pid < 0) {
      // No process to spare: this case runs here, its lines kept for their turn.
      if (job(i, children[i].text)) ok = false;
      continue;
    }
    children[i].pid = pid;
    children[i].from = ends[0];
  }
  for (Child& child : children) {
    if (child.pid < 0) {
      std::fputs(child.text.c_str(), stdout);
      continue;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(child.from, buffer, sizeof buffer)) > 0)
      std::fwrite(buffer, 1, static_cast<size_t>(n), stdout);
    close(child.from);
    int status = 0;
    if (waitpid(child.pid, &status, 0) != child.pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      ok = false;
  }
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: slicing_measure REFERENCES SCRATCH [--pack SOUNDS] [--png] [--check]\n");
    return 2;
  }
  fs::path refsDir = argv[1], scratch = argv[2], pack;
  bool png = false, check = false;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--pack") && i + 1 < argc)
      pack = argv[++i];
    else if (!std::strcmp(argv[i], "--png"))
      png = true;
    else if (!std::strcmp(argv[i], "--check"))
      check = true;
  }
  std::vector<Reference> refs = LoadReferences(refsDir);
  if (refs.empty()) {
    std::fprintf(stderr, "slicing_measure: no recorded steps in %s\n", refsDir.c_str());
    return 2;
  }
  fs::create_directories(scratch);
  struct Case {
    const char* name;
    bool uneven;
    double floorDb;
    double errorP95Ms, maxEarlyMs;  // onset error both ways, p95; the earliest onset
  };
  const Case cases[] = {{"equal, -60", false, -60, 3.0, 14.0},
                        {"equal, -90", false, -90, 4.0, 10.0},
                        {"+-12 dB, -60", true, -60, 10.0, 19.0},
                        {"+-12 dB, -90", true, -90, 4.5, 12.5}};
  std::printf("%zu recorded steps per recording\n", refs.size());
  std::printf("%-22s %5s %5s %8s %6s %5s %5s %9s %9s %9s %9s %6s %9s %9s\n", "case", "steps",
              "takes", "per step", "missed", "split", "quiet", "late p95", "late max", "|err| p95",
              "early max", "at 1 s", "gain>med", "tail dBFS");
  int failed = 0;
  // The cases are independent: each runs in a process of its own, and their lines are printed
  // in the cases' order, so that the table reads the same however many processors there are.
  auto measure = [&](size_t index, std::string& out) {
    const Case& c = cases[index];
    const unsigned seed = static_cast<unsigned>(index) + 1;
    bool failed = false;
    std::map<std::string, std::vector<size_t>> takesByFormat;
    Recording r = Build(refs, c.uneven, c.floorDb, seed);
    for (const char* format : {"wav", "ogg"}) {
      std::string base = std::string(c.uneven ? "uneven" : "equal") + "-" +
                         std::to_string(static_cast<int>(-c.floorDb));
      fs::path file = scratch / (base + "." + format);
      int sf = !std::strcmp(format, "wav") ? (SF_FORMAT_WAV | SF_FORMAT_PCM_24)
                                           : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
      std::vector<float> mono;
      int rate = 0;
      if (!Write(r, file, sf) || !Decode(file, mono, rate)) {
        Say(out, "%s %s: could not write and read it back\n", c.name, format);
        failed = true;
        continue;
      }
      Slicing s = SliceRecording(mono, rate, {});
      std::vector<int> owner;
      Result res = Score(r, s, rate, &owner);
      // The same audio as WAV and as Ogg: the same cuts, within a few milliseconds.
      std::vector<size_t>& wavOnsets = takesByFormat[base];
      if (!std::strcmp(format, "wav")) {
        for (const SlicedTake& t : s.takes) wavOnsets.push_back(t.span.onset);
      } else if (wavOnsets.size() != s.takes.size()) {
        Say(out, "    the WAV gave %zu takes, the Ogg %zu\n", wavOnsets.size(), s.takes.size());
        failed = true;
      } else {
        double most = 0;
        for (size_t t = 0; t < wavOnsets.size(); ++t)
          most = std::max(most, std::fabs(static_cast<double>(s.takes[t].span.onset) -
                                          static_cast<double>(wavOnsets[t])));
        Say(out, "    as in the WAV: %zu takes, onsets within %.1f ms\n", wavOnsets.size(),
            1000.0 * most / rate);
      }
      double late = 0, early = 0;
      std::vector<double> absErr, lateness;
      for (double e : res.errorsMs) {
        absErr.push_back(std::fabs(e));
        lateness.push_back(std::max(0.0, e));
        late = std::max(late, e);
        early = std::min(early, e);
      }
      const double lateP95 = Percentile(lateness, 0.95);
      std::string name = std::string(c.name) + ", " + format;
      // The takes as written: how many run to the longest take, the most gain any needs
      // beyond the median's, and how loud their last 100 ms are (a tail of hiss, raised).
      size_t atCap = 0;
      std::vector<double> gains, tails;
      for (const SlicedTake& t : s.takes) {
        if (t.span.end - t.span.onset >= static_cast<size_t>(0.999 * rate)) ++atCap;
        FinishedTake f = FinishTake(mono, rate, t.span);
        gains.push_back(f.gainDb);
        size_t last = std::min<size_t>(f.samples.size(), kGameRateHz / 10);
        double sum = 0;
        for (size_t i = f.samples.size() - last; i < f.samples.size(); ++i)
          sum += static_cast<double>(f.samples[i]) * f.samples[i];
        tails.push_back(10 * std::log10(sum / std::max<size_t>(1, last) + 1e-12));
      }
      const double medianGain = Percentile(gains, 0.5);
      double mostAbove = 0;
      for (double g : gains) mostAbove = std::max(mostAbove, g - medianGain);
      Say(out, "%-22s %5zu %5zu %8.2f %6zu %5zu %5zu %9.1f %9.1f %9.1f %9.1f %6zu %+9.1f %9.1f\n",
          name.c_str(), res.steps, res.takes, static_cast<double>(res.takes) / res.steps,
          res.missed, res.split, res.quiet, lateP95, late, Percentile(absErr, 0.95), early, atCap,
          mostAbove, Percentile(tails, 0.5));
      for (size_t t = 0; t < s.takes.size(); ++t) {
        int k = owner[t];
        if (t > 0 && owner[t - 1] == k)
          Say(out, "    extra take at %.3f s (%s)\n",
              static_cast<double>(s.takes[t].span.onset) / rate,
              r.steps[static_cast<size_t>(k)].name.c_str());
      }
      for (size_t k = 0; k < r.steps.size(); ++k) {
        if (std::find(owner.begin(), owner.end(), static_cast<int>(k)) == owner.end())
          Say(out, "    missed %s at %.3f s (%+.1f dB)\n", r.steps[k].name.c_str(),
              static_cast<double>(r.steps[k].onset) / kRate, r.steps[k].gainDb);
      }
      for (size_t t = 0; t < s.takes.size(); ++t) {
        int k = owner[t];
        if (t > 0 && owner[t - 1] == k) continue;
        double e = 1000.0 *
                   (static_cast<double>(s.takes[t].span.onset) * kRate / rate -
                    static_cast<double>(r.steps[static_cast<size_t>(k)].onset)) /
                   kRate;
        if (e > kOnsetMaxLateMs || e < -kOnsetMaxLateMs)
          Say(out, "    %s at %.3f s: onset %+.1f ms\n",
              r.steps[static_cast<size_t>(k)].name.c_str(),
              static_cast<double>(r.steps[static_cast<size_t>(k)].onset) / kRate, e);
      }
      if (res.takes != res.steps || res.missed > 0 || lateP95 > kOnsetP95Ms ||
          late > kOnsetMaxLateMs || Percentile(absErr, 0.95) > c.errorP95Ms ||
          early < -c.maxEarlyMs)
        failed = true;
      if (png) {
        Draw(r, mono, rate, s, scratch / (base + "-" + format + ".png"));
        DrawOnsets(r, refs, mono, rate, s, owner, c.floorDb,
                   scratch / (base + "-" + format + "-onsets.png"), out);
      }
    }
    return failed;
  };
  std::fflush(stdout);
  if (!RunEachApart(std::size(cases), measure)) failed = 1;
  if (!pack.empty()) failed |= CheckPack(pack, check);
  if (check && failed) {
    std::printf("slicing_measure: a target is missed\n");
    return 1;
  }
  return 0;
}
