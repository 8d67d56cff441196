#include "doctor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "audio/sound_bank.hpp"
#include "catalog/settings.hpp"
#include "catalog/sound_categories.hpp"
#include "common/doubles/audio_fixtures.hpp"
#include "common/doubles/temp_dir.hpp"
#include "common/doubles/test_platform.hpp"
#include "common/report/console.hpp"
#include "common/sound/loudness.hpp"
#include "common/sound/wav_format.hpp"
#include "events/step_engine.hpp"
#include "host/host_game.hpp"
#include "pe_image.hpp"
#include "sound_report.hpp"

namespace tessaline::test {
namespace {

// A small PE32 file: sections at chosen addresses, and an export table when names are given.
class PeWriter {
 public:
  struct Section {
    std::string name;
    uint32_t rva;
    std::vector<uint8_t> data;
  };

  uint32_t imageBase = 0x400000;
  uint16_t machine = 0x14C;
  std::vector<Section> sections;
  std::vector<std::string> exports;
  // Fields of the export directory set after it is built (offset in the directory, value).
  std::vector<std::pair<size_t, uint32_t>> exportFields;

  // Bytes at an absolute address, inside a section added before.
  void Put(uint32_t address, const uint8_t* bytes, size_t count) {
    for (Section& s : sections) {
      uint32_t rva = address - imageBase;
      if (rva >= s.rva && rva + count <= s.rva + s.data.size()) {
        std::memcpy(s.data.data() + (rva - s.rva), bytes, count);
        return;
      }
    }
    ADD_FAILURE() << "no section holds 0x" << std::hex << address;
  }

  std::vector<uint8_t> Build() const {
    std::vector<Section> all = sections;
    uint32_t exportRva = 0, exportSize = 0;
    if (!exports.empty()) {
      // The directory, then the functions, names and ordinals, then the names' text; every
      // function is the first other section's first byte.
      exportRva = 0x1000;
      uint32_t n = static_cast<uint32_t>(exports.size());
      uint32_t functions = 40, names = functions + 4 * n, ordinals = names + 4 * n;
      Section edata{".edata", exportRva, std::vector<uint8_t>(ordinals + 2 * n)};
      uint32_t code = sections.empty() ? 0 : sections[0].rva;
      for (uint32_t i = 0; i < n; ++i) {
        Le32(edata.data, functions + 4 * i, code);
        Le32(edata.data, names + 4 * i, exportRva + static_cast<uint32_t>(edata.data.size()));
        Le16(edata.data, ordinals + 2 * i, static_cast<uint16_t>(i));
        edata.data.insert(edata.data.end(), exports[i].begin(), exports[i].end());
        edata.data.push_back(0);
      }
      Le32(edata.data, 20, n);
      Le32(edata.data, 24, n);
      Le32(edata.data, 28, exportRva + functions);
      Le32(edata.data, 32, exportRva + names);
      Le32(edata.data, 36, exportRva + ordinals);
      for (const auto& [at, value] : exportFields) Le32(edata.data, at, value);
      exportSize = static_cast<uint32_t>(edata.data.size());
      all.insert(all.begin(), edata);
    }
    uint32_t imageEnd = 0x1000;
    for (const Section& s : all) {
      imageEnd = std::max(imageEnd, s.rva + static_cast<uint32_t>(s.data.size()));
    }
    const uint32_t pe = 0x40, optional = pe + 24, optionalSize = 224;
    const uint32_t table = optional + optionalSize;
    uint32_t raw = Align(table + 40 * static_cast<uint32_t>(all.size()));
    std::vector<uint8_t> file(raw, 0);
    file[0] = 'M';
    file[1] = 'Z';
    Le32(file, 0x3C, pe);
    std::memcpy(file.data() + pe, "PE\0\0", 4);
    Le16(file, pe + 4, machine);
    Le16(file, pe + 6, static_cast<uint16_t>(all.size()));
    Le16(file, pe + 20, optionalSize);
    Le16(file, optional, 0x10B);
    Le32(file, optional + 28, imageBase);
    Le32(file, optional + 56, (imageEnd + 0xFFF) & ~0xFFFu);  // SizeOfImage
    Le32(file, optional + 60, raw);                           // SizeOfHeaders
    Le32(file, optional + 92, 16);
    Le32(file, optional + 96, exportRva);
    Le32(file, optional + 100, exportSize);
    for (size_t i = 0; i < all.size(); ++i) {
      const Section& s = all[i];
      uint32_t at = table + 40 * static_cast<uint32_t>(i);
      std::memcpy(file.data() + at, s.name.data(), std::min<size_t>(8, s.name.size()));
      Le32(file, at + 8, static_cast<uint32_t>(s.data.size()));
      Le32(file, at + 12, s.rva);
      Le32(file, at + 16, static_cast<uint32_t>(s.data.size()));
      Le32(file, at + 20, static_cast<uint32_t>(file.size()));
      Le32(file, at + 36, 0x40000040);  // initialised data, readable
      file.insert(file.end(), s.data.begin(), s.data.end());
      file.resize(Align(static_cast<uint32_t>(file.size())), 0);
    }
    return file;
  }

 private:
  static uint32_t Align(uint32_t n) { return (n + 0x1FF) & ~0x1FFu; }
  static void Le16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  static void Le32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// The host's program with its three routines as the module expects them.
PeWriter HostExe() {
  PeWriter exe;
  exe.sections.push_back({".text", 0xE1000, std::vector<uint8_t>(0x1000, 0xCC)});
  exe.sections.push_back({".text2", 0x12B000, std::vector<uint8_t>(0x1000, 0xCC)});
  exe.Put(kStepEventSite, kStepEventBytes, sizeof kStepEventBytes);
  exe.Put(kLandEventSite, kLandEventBytes, sizeof kLandEventBytes);
  exe.Put(kSprintSite, kSprintBytes, sizeof kSprintBytes);
  return exe;
}

PeWriter BassDll() {
  PeWriter dll;
  dll.imageBase = 0x10000000;
  dll.sections.push_back({".text", 0x2000, std::vector<uint8_t>(0x200, 0xC3)});
  dll.exports = {"BASS_ChannelPlay", "BASS_ChannelSetAttribute", "BASS_ErrorGetCode",
                 "BASS_Init",        "BASS_SampleGetChannel",    "BASS_SampleLoad"};
  return dll;
}

// The amplitude of a tone burst that reads 0.3 dB over the pack's level (a 440 Hz burst of
// amplitude 0.25 reads -26.7 LUFS): a take no level warning is about.
const double kAtPackLevel = 0.25 * std::pow(10.0, (tools::kPackLoudnessLufs + 16.0) / 20.0);

// A take as an editor exports it: a tone burst of the given length, level and format.
std::vector<uint8_t> Wav(uint16_t channels = 1, uint32_t rate = 44100, double seconds = 0.4,
                         double amplitude = kAtPackLevel, uint16_t tag = 1, uint16_t bits = 16) {
  return BuildWavFile(WavExport{tag, bits, channels, rate, false},
                      Spread(Tone(rate, seconds, amplitude), channels));
}

const char* const kPatterns[8] = {"walk_l",   "walk_r",   "run_l", "run_r",
                                  "sprint_l", "sprint_r", "jump",  "land"};

std::string DataLine(const std::string& name, int setColumn = 0) {
  std::string line = name;
  for (int column = 1; column <= 9; ++column) line += column == setColumn ? " 1" : " 0";
  return line;
}

// A game folder with the module installed beside the program.
struct Install {
  TempDir dir;
  PeWriter exe = HostExe();
  PeWriter bass = BassDll();

  Install() {
    dir.Write("Tessaline.ini", "[Tessaline]\r\nWalk=0.3\r\n");
    dir.Write("data/surfaud.dat", "# name and nine flags\r\n" + DataLine("DEFAULT") + "\r\n" +
                                      DataLine("GLASS", 2) + "\r\n" + DataLine("LAWN", 2) + "\r\n");
    // concrete complete with three takes of every pattern, so that every sound plays.
    for (const char* pattern : kPatterns) {
      for (int take = 1; take <= 3; ++take) {
        dir.Write("sounds/concrete/" + std::string(pattern) + "_0" + std::to_string(take) + ".wav",
                  Wav(take == 2 ? 2 : 1));
      }
    }
    dir.Write("sounds/damage/land_01.wav", Wav());
    dir.Write("sounds/damage/land_02.wav", Wav());
    dir.Write("sounds/damage/land_03.wav", Wav());
  }

  struct Result {
    int status;
    std::string out, err;
  };

  Result Run(std::vector<std::string> args = {}, const DoctorStart* start = nullptr) {
    std::vector<uint8_t> program = exe.Build();
    if (exeCut != 0) program.resize(exeCut);
    dir.Write("game.exe", program);
    if (!bass.sections.empty()) dir.Write("bass.dll", bass.Build());
#if !defined(_WIN32)
    for (const std::string& fifo : fifos) {
      std::remove(dir.Path(fifo).c_str());
      EXPECT_EQ(mkfifo(dir.Path(fifo).c_str(), 0600), 0) << fifo;
    }
#endif
    if (args.empty() && start == nullptr) {
      args = {"--module-dir", dir.path(), "--host-dir", dir.path()};
    }
    std::ostringstream out, err;
    int status = start == nullptr ? DoctorMain(args, out, err, platform)
                                  : DoctorMain(args, out, err, platform, *start);
    return {status, out.str(), err.str()};
  }

  // Removes every take of one pattern from concrete.
  void EmptyConcrete(const char* pattern) {
    for (int take = 1; take <= 3; ++take) {
      std::remove(
          dir.Path("sounds/concrete/" + std::string(pattern) + "_0" + std::to_string(take) + ".wav")
              .c_str());
    }
  }

  TestPlatform platform;
  size_t exeCut = 0;               // when not 0, the program is cut to this many bytes
  std::vector<std::string> fifos;  // files made FIFOs before the run
};

// A relative path as the report prints it on this system.
std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = static_cast<char>(std::filesystem::path::preferred_separator);
  }
  return path;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

void ExpectHas(const std::string& text, const std::string& part) {
  EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << "\n--- in:\n" << text;
}

void ExpectLacks(const std::string& text, const std::string& part) {
  EXPECT_EQ(text.find(part), std::string::npos) << "unexpected: " << part << "\n--- in:\n" << text;
}

// The line of the output that starts with prefix (after blanks), or "".
std::string LineStarting(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0) {
      return line;
    }
  }
  return "";
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(Doctor, GoodInstall) {
  Install install;
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.out << r.err;
  ExpectHas(r.out, "Verdict: the module will work.");
  ExpectHas(r.out, "(no Tessaline.dll here");
  install.dir.Write("Tessaline.dll", "module");
  r = install.Run();
  ExpectLacks(r.out, "(no Tessaline.dll here");

  // Settings: the one key in the file, the others at their defaults.
  ExpectHas(LineStarting(r.out, "Walk "), "0.3");
  ExpectHas(LineStarting(r.out, "Walk "), "from the file (\"0.3\")");
  ExpectHas(LineStarting(r.out, "HardFallSpeed "), "default (11)");
  ExpectLacks(r.out, "warning:");

  // Surfaces: a count per ground, and those that are concrete for want of a material.
  ExpectHas(r.out,
            "  3 surfaces in the file: 1 concrete, 1 glass, 1 grass; ids 3..255 are not in it and "
            "sound as concrete\n"
            "  concrete for want of a material (no flag set, no built-in name): DEFAULT (line 2)\n"
            "  1 comment lines and 0 empty lines were passed over\n");
  ExpectLacks(r.out, "built-in name      GLASS");

  // Banks: one line per ground with nothing to say, and what falls back.
  ExpectHas(r.out, "  concrete: 8 banks, 24 takes, level -26.7 LUFS, nothing to warn of\n");
  ExpectHas(r.out, "  grass: no sounds of its own: plays concrete's (no folder)\n");
  ExpectHas(r.out, "  damage: 3 hard landings, level -26.7 LUFS, nothing to warn of\n");
  ExpectHas(
      r.out,
      "Verdict: the module will work.\n"
      "  plays concrete instead: dirt, glass, grass, gravel, metal, metal_grate, mud, rubber, "
      "sand, tile, water, wood: all slots\n");
  ExpectLacks(r.out, "refused");
  ExpectLacks(r.out, "walk_l_02.wav");
  ExpectLacks(r.out, "walk_l:");
  ExpectLacks(r.out, "warning");
  ExpectLacks(r.out, "problems:");
  // Asked for, every surface, bank and take is listed, with its format and level.
  std::string every = install
                          .Run({"--module-dir", install.dir.path(), "--host-dir",
                                install.dir.path(), "--every-file"})
                          .out;
  ExpectHas(every, "  0    concrete     default            DEFAULT (2)");
  ExpectHas(every, "  1    glass        built-in name      GLASS (3)");
  ExpectHas(every, "  2    grass        flag column 2      LAWN (4)");
  std::string concrete = LineStarting(every, "concrete  ");
  EXPECT_EQ(Words(concrete), (std::vector<std::string>{"concrete", "3/3", "3/3", "3/3", "3/3",
                                                       "3/3", "3/3", "3/3", "3/3"}));
  ExpectHas(LineStarting(every, "damage "), "3/3 land_*.wav");
  ExpectHas(every, "    walk_l: 3 takes, level -26.7 LUFS\n");
  ExpectHas(every, "      walk_l_02.wav: 16-bit PCM, 44100 Hz, stereo, 0.40 s, -26.7 LUFS");
  ExpectLacks(every, "nothing to warn of:");
  ExpectLacks(every, "warning");

  ExpectHas(r.out, "32-bit, exports the six entry points");
  ExpectHas(r.out, "game.exe");
  ExpectHas(r.out,
            "step event    0x4E13A0: expected bytes 53 8B D9 8B 83 94 00 00 00: will be "
            "patched");
  ExpectHas(r.out, "landing event 0x4E18E0: expected bytes 53 55 56 57 8B F9: will be patched");
  ExpectHas(r.out, "sprint        0x52B730: expected bytes 81 EC A0 00 00 00: will be patched");
  EXPECT_EQ(r.err, "");
}

TEST(Doctor, BrokenInstalls) {
  struct Case {
    const char* label;
    void (*breakIt)(Install&);
    int status;
    std::vector<std::string> lines;
    std::vector<std::string> absent = {};
  };
  const Case cases[] = {
      {"no running left step on concrete",
       [](Install& i) {
         i.EmptyConcrete("run_l");
         i.dir.Write("sounds/concrete/run_l_01.wav", std::string());
       },
       kDoctorSilent,
       {"  concrete: 7 banks, 21 takes, level -26.7 LUFS; silence for run_l (see the verdict)\n"
        "    refused: run_l_01.wav: empty\n",
        "the module will stay silent",
        "add at least one playable sound file named run_l_*.wav to"}},
      {"the only running left step has no decoder",
       [](Install& i) {
         i.EmptyConcrete("run_l");
         i.dir.Write("sounds/concrete/run_l_01.wav", Wav(1, 44100, 0.4, kAtPackLevel, 2));
       },
       kDoctorSilent,
       {"refused: run_l_01.wav: no decoder for this format (format tag 0x0002, Microsoft ADPCM): "
        "export as 16-bit PCM WAV",
        "add at least one playable sound file named run_l_*.wav"}},
      {"the only running left step is float: it plays",
       [](Install& i) {
         i.EmptyConcrete("run_l");
         i.dir.Write("sounds/concrete/run_l_01.wav", Wav(1, 44100, 0.4, kAtPackLevel, 3, 32));
       },
       kDoctorWorks,
       {"    run_l: 1 take, level -26.7 LUFS\n"
        "      warning: only 1 take: the same sound plays over and over; 3 or more vary\n"
        "      its one take, nothing to warn of: 32-bit float, 44100 Hz, mono, 0.40 s, -26.7 LUFS",
        "Verdict: the module will work."},
       {"refused"}},
      {"a refused file elsewhere",
       [](Install& i) {
         i.dir.Write("sounds/grass/walk_l_01.wav", "this is text");
         i.dir.Write("sounds/grass/walk_l_02.wav", Wav());
       },
       kDoctorWorks,
       {"  grass: 1 bank, 1 take, level -26.7 LUFS; plays concrete's walk_r run_l run_r sprint_l "
        "sprint_r jump land\n"
        "    walk_l: 1 take, level -26.7 LUFS\n",
        "    refused: walk_l_01.wav: no audio signature: not a WAV, AIFF, OGG or MP3 file\n",
        "plays concrete instead: dirt, glass, gravel",
        "; grass: walk_r run_l run_r sprint_l sprint_r jump land"}},
      {"a name no pattern takes, a folder that is no category",
       [](Install& i) {
         i.dir.Write("sounds/concrete/run_left_01.wav", Wav());
         i.dir.Write("sounds/stone/run_l_01.wav", Wav());
         i.dir.Write("sounds/damage/jump_01.wav", Wav());
         i.dir.Write("sounds/README.txt", "a file beside the folders");
         i.dir.Write("sounds/walk_l_07.wav", Wav());
         i.dir.Write("sounds/_replaced/2026-12-21_0800/grass/walk_l_01.wav", Wav());
       },
       kDoctorWorks,
       {"    run_left_01.wav: never read: matches no pattern: the module reads walk_l_*.wav,",
        "  stone" + Native("/") +
            ": never read: not a ground folder (the grounds are concrete, dirt, glass, grass, "
            "gravel, metal, metal_grate, mud, rubber, sand, tile, water and wood; and damage)\n",
        "    jump_01.wav: never read: the damage folder takes only land_*.wav (hard landings)\n",
        "  walk_l_07.wav: never read: the module reads sounds only from the ground folders; move "
        "it into one, such as " +
            Native("sounds/concrete/\n"),
        "  _replaced" + Native("/") +
            ": where import moves the takes it replaces; the module never reads it\n",
        "  problems: 4 never read\n",
        "  never read: " + Native("sounds/concrete/run_left_01.wav, sounds/damage/jump_01.wav, "
                                  "sounds/stone/, sounds/walk_l_07.wav\n")},
       {"README.txt"}},
      {"folders inside a ground folder",
       [](Install& i) {
         i.dir.Write("sounds/grass/grass/walk_l_01.wav", Wav());
         i.dir.Write("sounds/grass/old takes/walk_l_01.wav", Wav());
       },
       kDoctorWorks,
       {"    grass" + Native("/") + ": a folder, never read: the module reads only the files of " +
            Native("sounds/grass/") +
            "; a ground's folder inside a ground: move its takes up into " +
            Native("sounds/grass/\n"),
        "    old takes" + Native("/") +
            ": a folder, never read: the module reads only the files of " +
            Native("sounds/grass/") + "; move its takes up into " + Native("sounds/grass/\n"),
        "  never read: " + Native("sounds/grass/grass/, sounds/grass/old takes/\n")}},
      {"a matching folder is no file",
       [](Install& i) { i.dir.MakeFolder("sounds/concrete/run_l_folder.wav"); },
       kDoctorWorks,
       {"  concrete: 8 banks, 24 takes, level -26.7 LUFS\n"
        "    refused: run_l_folder.wav: not a regular file (a folder, FIFO, device or socket): "
        "skipped, never opened\n"}},
      {"landing site holds other bytes",
       [](Install& i) {
         uint8_t other[6] = {0x53, 0x55, 0x56, 0x57, 0x8B, 0xF8};
         i.exe.Put(kLandEventSite, other, sizeof other);
       },
       kDoctorSilent,
       {"landing event 0x4E18E0: other bytes 53 55 56 57 8B F8 (expected 53 55 56 57 8B F9): "
        "refused; the routine's bytes are neither its own nor another patch's jump",
        "sprint        0x52B730: expected bytes 81 EC A0 00 00 00: not tried, since a hook above "
        "is refused",
        "not the version the module is made for"},
       {"A0 00 00 00: will be patched"}},
      {"step site holds another patch's jump",
       [](Install& i) {
         uint8_t jump[5] = {0xE9, 0x5B, 0xEC, 0xFF, 0xFF};  // to 0x4E0000
         i.exe.Put(kStepEventSite, jump, sizeof jump);
       },
       kDoctorWorks,
       {"step event    0x4E13A0: another patch's jump to 0x004E0000 (E9 5B EC FF FF): will be "
        "chained to it",
        "Verdict: the module will work."}},
      {"sprint site holds other bytes",
       [](Install& i) {
         uint8_t other[6] = {0x83, 0xEC, 0x10, 0x90, 0x90, 0x90};
         i.exe.Put(kSprintSite, other, sizeof other);
       },
       kDoctorWorks,
       {"sprint        0x52B730: other bytes 83 EC 10 90 90 90", "no sprint-animation steps",
        "note: no sprint-animation steps"}},
      {"a program of another game",
       [](Install& i) {
         i.exe = PeWriter();
         i.exe.sections.push_back({".text", 0x1000, std::vector<uint8_t>(0x200, 0xC3)});
       },
       kDoctorSilent,
       {"step event    0x4E13A0: not inside the program's image", "not the version"}},
      {"no audio library",
       [](Install& i) { i.bass = PeWriter(); },
       kDoctorSilent,
       {"not found beside the host executable", "put bass.dll (32-bit) into"}},
      {"an audio library without one entry point",
       [](Install& i) { i.bass.exports.erase(i.bass.exports.begin()); },
       kDoctorSilent,
       {"lacks BASS_ChannelPlay", "with a bass.dll that exports BASS_ChannelPlay"}},
      {"an audio library whose ordinal table lies far outside it",
       [](Install& i) {
         i.bass.exportFields = {{36, 0x7FFFFFF0}};
       },
       kDoctorSilent,
       {"damaged export table: its table of 6 name ordinals (at 0x7FFFFFF0) lies outside the "
        "image",
        "replace", "with the 32-bit bass.dll"}},
      {"an audio library with names but no functions",
       [](Install& i) {
         i.bass.exportFields = {{20, 0}};
       },
       kDoctorSilent,
       {"damaged export table: export name 0 has ordinal 0, past its 0 functions",
        "the module leaves it alone, as if missing"}},
      {"a 64-bit audio library",
       [](Install& i) { i.bass.machine = 0x8664; },
       kDoctorSilent,
       {"not a 32-bit library (machine 0x8664)"}},
      {"settings that look wrong",
       [](Install& i) {
         i.dir.Write("Tessaline.ini",
                     "[Tessaline]\nWalk=abc\nRun=-2\nJump=1e999\nPedRange="
                     "1234567890123456789012345678901234\n");
       },
       // Walk 0 and Run -2: every walking and running step is below 0 on the curve.
       kDoctorPartlySilent,
       {"warning: Walk is 0", "warning: Run is negative", "warning: Jump is infinite",
        "only \"1234567890123456789012345678901\" is read",
        "silent with these settings: the player's walking steps, the player's running steps"}},
      {"a muted master volume",
       [](Install& i) { i.dir.Write("Tessaline.ini", "[Tessaline]\nVolume=0\n"); },
       kDoctorSilent,
       {"warning: Volume is 0", "every sound is muted"}},
      {"a surface file over the cap",
       [](Install& i) { i.dir.WriteSparse("data/surfaud.dat", (uint64_t{2} << 30)); },
       kDoctorWorks,
       {"  2147483648 bytes, over the 16 MiB the module reads: it reads none of it, and every "
        "surface sounds as concrete"}},
      {"no settings file, no surface file",
       [](Install& i) {
         std::remove(i.dir.Path("Tessaline.ini").c_str());
         std::remove(i.dir.Path("data/surfaud.dat").c_str());
       },
       kDoctorWorks,
       {"(not found: every setting keeps its default)",
        "(not found or unreadable: every surface sounds as concrete)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    c.breakIt(install);
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& line : c.lines) ExpectHas(r.out, line);
    for (const std::string& line : c.absent) ExpectLacks(r.out, line);
  }
}

TEST(Doctor, SkippedSurfaceLinesAndTheirReasons) {
  Install install;
  install.dir.Write("data/surfaud.dat",
                    "# header\n"
                    "\n" +
                        DataLine("DEFAULT") + "\n" +
                        "GLASS 0 0 0 0 0 0 0 0\n"
                        " # not a comment\n"
                        "Y 0 0 0 0 0 0 0 0 99999999999\n"
                        "Z 0 0 zero 0 0 0 0 0 0\n"
                        "   \n" +
                        DataLine("SEA", 6) + "\n");
  const std::vector<std::string> everyFile = {"--module-dir", install.dir.path(), "--host-dir",
                                              install.dir.path(), "--every-file"};
  Install::Result r = install.Run(everyFile);
  ExpectHas(r.out, "line 4: flag 9 missing: \"GLASS 0 0 0 0 0 0 0 0\"");
  ExpectHas(r.out, "line 5: flag 1 is not a number: \" # not a comment\"");
  ExpectHas(r.out, "line 6: flag 9 does not fit in 32 bits");
  ExpectHas(r.out, "line 7: flag 3 is not a number");
  ExpectHas(r.out, "line 8: no name (only blanks)");
  // The good line after the skipped ones takes the next id.
  ExpectHas(r.out, "  1    water        flag column 6      SEA (9)");
  ExpectHas(r.out, "1 comment lines and 1 empty lines");

  // Past 256 surfaces, and names that are not plain text.
  std::string many;
  for (int i = 0; i < 257; ++i) many += DataLine(i == 0 ? std::string("N\x01\xff", 3) : "S") + "\n";
  install.dir.Write("data/surfaud.dat", many);
  r = install.Run(everyFile);
  ExpectHas(r.out, "line 257 and after: not read, 256 surfaces are already stored");
  ExpectHas(r.out, "  0    concrete     default            N\\x01\\xff (1)");
  ExpectHas(r.out, "  256 surfaces in the file: 256 concrete\n");
  ExpectLacks(r.out, "not in it");
  // By default only those that fall to concrete for want of a material, the first 20.
  r = install.Run();
  ExpectHas(
      r.out,
      "  concrete for want of a material (no flag set, no built-in name): N\\x01\\xff (line 1), "
      "S (line 2), S (line 3), ");
  ExpectHas(r.out, "S (line 20), ... and 236 more\n");
  ExpectLacks(r.out, "  0    concrete");
}

// A surface file of a million bad lines: its first 20 are named, the rest counted.
TEST(Doctor, ManySkippedSurfaceLinesAreCounted) {
  Install install;
  std::string junk;
  for (int i = 0; i < 1000000; ++i) junk += "x\n";
  install.dir.Write("data/surfaud.dat", junk);
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.err;
  ExpectHas(r.out, "    line 1: flag 1 missing: \"x\"\n");
  ExpectHas(r.out, "    line 20: flag 1 missing: \"x\"\n    ... and 999980 more\n");
  ExpectLacks(r.out, "line 21:");
  EXPECT_LT(r.out.size(), 8000u);
}

TEST(Doctor, ModuleInItsOwnFolder) {
  // The module's files beside the DLL, the host's beside the program.
  Install install;
  install.dir.Write("mods/Tessaline.ini", "[Tessaline]\nRun=0.5\n");
  install.dir.Write("mods/sounds/concrete/run_l_01.wav", Wav());
  install.EmptyConcrete("run_l");
  Install::Result r =
      install.Run({"--module-dir", install.dir.Path("mods"), "--host-dir", install.dir.path()});
  // Only the running left step there: the module plays, the other patterns are silence.
  EXPECT_EQ(r.status, kDoctorPartlySilent) << r.out;
  ExpectHas(r.out, "  - walk_l (walking steps): silent on every ground\n");
  ExpectLacks(r.out, "run_l (running steps): silent");
  ExpectHas(LineStarting(r.out, "Run "), "from the file (\"0.5\")");
  ExpectHas(LineStarting(r.out, "Walk "), "default");
  ExpectHas(r.out, "3 surfaces in the file: 1 concrete, 1 glass, 1 grass");
}

TEST(Doctor, ChoosesTheProgramWithTheHookSites) {
  Install install;
  install.dir.Write("aaa_launcher.exe", "not a program");
  PeWriter other;
  other.sections.push_back({".text", 0x1000, std::vector<uint8_t>(0x200, 0xC3)});
  install.dir.Write("bbb_setup.exe", other.Build());
  // The package's own programs beside the game are never candidates.
  install.dir.Write("import.exe", other.Build());
  install.dir.Write("Doctor.exe", other.Build());
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.out;
  ExpectHas(r.out,
            "game.exe (chosen from 3 programs: aaa_launcher.exe=0/3 bbb_setup.exe=0/3 "
            "game.exe=3/3)");

  // With none that has them, the report says why the first one is not the host.
  std::remove(install.dir.Path("game.exe").c_str());
  std::ostringstream out, err;
  int status = DoctorMain({"--module-dir", install.dir.path(), "--host-dir", install.dir.path()},
                          out, err, install.platform);
  EXPECT_EQ(status, kDoctorSilent);
  ExpectHas(out.str(), "not a Windows program (no MZ header)");
}

TEST(Doctor, BadArguments) {
  TempDir dir;
  TestPlatform platform;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"--verbose"}, kDoctorBadArguments, "unknown argument \"--verbose\""},
      {{"--module-dir"}, kDoctorBadArguments, "--module-dir needs a folder"},
      {{"--host-dir="}, kDoctorBadArguments, "--host-dir needs a folder"},
      {{"--module-dir", dir.Path("missing")}, kDoctorBadArguments, "--module-dir: no such folder"},
      {{"--host-dir=" + dir.Path("missing")}, kDoctorBadArguments, "--host-dir: no such folder"},
      {{"--module-dir", dir.path(), "--module-dir", dir.path()},
       kDoctorBadArguments,
       "--module-dir is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::ostringstream out, err;
    EXPECT_EQ(DoctorMain(c.args, out, err, platform), c.status);
    ExpectHas(err.str(), c.message);
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream out, err;
  EXPECT_EQ(DoctorMain({"--help"}, out, err, platform), kDoctorWorks);
  ExpectHas(out.str(), "usage: doctor");

  // A folder given as "dir=" form and with a trailing separator reads the same install.
  Install install;
  Install::Result r =
      install.Run({"--module-dir=" + install.dir.path() + "/", "--host-dir", install.dir.path()});
  EXPECT_EQ(r.status, kDoctorWorks) << r.out << r.err;
  ExpectHas(LineStarting(r.out, "Walk "), "from the file");
}

// The README's least install: one concrete\run_l file. The module starts, but every other
// pattern has nothing to play anywhere, and the verdict says which.
TEST(Doctor, PartlySilentInstallNamesTheSilentPatterns) {
  Install install;
  for (const char* pattern : kPatterns) {
    if (std::strcmp(pattern, "run_l") != 0) install.EmptyConcrete(pattern);
  }
  install.EmptyConcrete("run_l");
  install.dir.Write("sounds/concrete/run_l_01.wav", Wav());
  // One ground has its own right-foot walking steps: that pattern is silent everywhere else.
  install.dir.Write("sounds/grass/walk_r_01.wav", Wav());
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorPartlySilent) << r.out;
  ExpectHas(r.out,
            "Verdict: the module will play, but these sounds will be silence in the game (no "
            "playable file in their folder nor in concrete, or only silence):\n"
            "  - walk_l (walking steps): silent on every ground\n"
            "  - walk_r (walking steps): silent on every ground but grass\n"
            "  - run_r (running steps): silent on every ground\n"
            "  - sprint_l (sprinting steps): silent on every ground\n"
            "  - sprint_r (sprinting steps): silent on every ground\n"
            "  - jump (jumps): silent on every ground\n"
            "  - land (landings): silent on every ground\n"
            "To fix: add walk_l_*.wav, walk_r_*.wav, run_r_*.wav, sprint_l_*.wav, "
            "sprint_r_*.wav, jump_*.wav, land_*.wav to ");
  ExpectLacks(r.out, "the module will work");
  ExpectLacks(r.out, "run_l (running steps)");
  // What falls back to concrete is only what concrete has; the rest is silence there.
  ExpectHas(r.out,
            "  grass: 1 bank, 1 take, level -26.7 LUFS; plays concrete's run_l; silence for walk_l "
            "run_r sprint_l sprint_r jump land (see the verdict)\n");
  ExpectHas(r.out,
            "  plays concrete instead: dirt, glass, grass, gravel, metal, metal_grate, mud, "
            "rubber, sand, tile, wood: run_l\n");
}

// The exports audio editors give, each as a take of grass: the real library plays all of
// them; what it cannot play is named with its reason.
TEST(Doctor, JudgesEachExportAsTheRealLibrary) {
  struct Export {
    const char* file;
    std::vector<uint8_t> bytes;
    std::string line;  // what the report says of it
  };
  std::vector<float> stereo48 = Spread(Tone(48000, 0.4, kAtPackLevel), 2);
  std::vector<uint8_t> pcm = Wav();
  const Export exports[] = {
      {"walk_l_01.wav", BuildWavFile(WavExport{1, 24, 2, 48000, true}, stereo48),
       "walk_l_01.wav: 24-bit PCM (extensible), 48000 Hz, stereo, 0.44 s, -26.7 LUFS"},
      {"walk_l_02.wav", BuildWavFile(WavExport{1, 24, 2, 48000, false}, stereo48),
       "walk_l_02.wav: 24-bit PCM, 48000 Hz, stereo, 0.44 s, -26.7 LUFS"},
      {"walk_l_03.wav", Wav(1, 44100, 0.4, kAtPackLevel, 1, 32),
       "walk_l_03.wav: 32-bit PCM, 44100 Hz, mono, 0.40 s, -26.7 LUFS"},
      {"walk_l_04.wav", Wav(1, 44100, 0.4, kAtPackLevel, 3, 32),
       "walk_l_04.wav: 32-bit float, 44100 Hz, mono, 0.40 s, -26.7 LUFS"},
      {"walk_l_05.wav", Wav(2, 44100, 0.4, kAtPackLevel, 3, 64),
       "walk_l_05.wav: 64-bit float, 44100 Hz, stereo, 0.40 s, -26.7 LUFS"},
      {"walk_l_06.wav",
       BuildWavFile(WavExport{1, 16, 1, 44100, true}, Tone(44100, 0.4, kAtPackLevel)),
       "walk_l_06.wav: 16-bit PCM (extensible), 44100 Hz, mono, 0.40 s, -26.7 LUFS"},
      {"walk_l_07.wav", BuildOggVorbisFile(2, 44100),
       "walk_l_07.wav: Ogg Vorbis, 44100 Hz, stereo, 0.27 s, -13.9 LUFS"},
      {"walk_l_08.wav", BuildMp3Frames(44100, 2, 4),
       "walk_l_08.wav: MP3, 44100 Hz, stereo: plays, but the doctor cannot look inside"},
      {"walk_l_09.wav", WrapInWav(0x55, 2, 44100, BuildMp3Frames(44100, 2, 4)),
       "walk_l_09.wav: MP3, 44100 Hz, stereo: plays"},
      {"walk_l_10.wav", BuildAiffFile(16, 1, 44100, Tone(44100, 0.4, kAtPackLevel)),
       "walk_l_10.wav: AIFF 16-bit, 44100 Hz, mono, 0.40 s, -26.7 LUFS"},
      {"walk_l_11.wav", Wav(1, 44100, 0.4, kAtPackLevel, 0x11),
       "refused: walk_l_11.wav: no decoder for this format (format tag 0x0011, IMA ADPCM)"},
      {"walk_l_12.wav", std::vector<uint8_t>(pcm.begin(), pcm.end() - 1000),
       "refused: walk_l_12.wav: truncated"},
      {"walk_l_13.wav",
       [&] {
         // A LIST chunk before the data that claims 64 KiB.
         std::vector<uint8_t> b = pcm;
         const uint8_t list[] = {'L', 'I', 'S', 'T', 0, 0, 1, 0, 'I', 'N', 'F', 'O'};
         b.insert(b.begin() + 36, list, list + sizeof list);
         return b;
       }(),
       "refused: walk_l_13.wav: a chunk size runs past the end of the file"},
  };
  Install install;
  for (const Export& e : exports) install.dir.Write("sounds/grass/" + std::string(e.file), e.bytes);
  Install::Result r = install.Run(
      {"--module-dir", install.dir.path(), "--host-dir", install.dir.path(), "--every-file"});
  EXPECT_EQ(r.status, kDoctorWorks) << r.out;
  for (const Export& e : exports) ExpectHas(r.out, e.line);
  // Ten play, three are refused; the MP3 ones are not measured, so the level of the bank is
  // that of the eight it can read.
  ExpectHas(LineStarting(r.out, "grass  "), " 10/13 ");
  ExpectHas(r.out, "    walk_l: 10 takes, level -26.7 LUFS\n");
}

// Each thing that will sound wrong, with its figure and what it does in the game.
// The verdict on settings comes from playing every sound through the module's handlers: a
// level at 0 that another level's part of the curve still covers is heard, and settings that
// leave every taken sound silent are a silent module.
TEST(Doctor, SettingsThatSilenceSoundsAreJudgedByTheModulesRule) {
  struct Case {
    const char* ini;
    int status;
    std::vector<std::string> has;
    std::vector<std::string> lacks;
  };
  const char* const allSteps =
      "the player's walking steps, the player's running steps, the player's sprinting steps";
  const Case cases[] = {
      {"Walk=0\r\nRun=0\r\nSprint=0\r\nJump=0\r\nLand=0\r\n",
       kDoctorSilent,
       {"Verdict: the module will stay silent", "every step and landing the module takes", allSteps,
        "the player's jumps", "other characters' landings"},
       {}},
      {"Peds=0\r\n",
       kDoctorPartlySilent,
       {"other characters' walking steps, other characters' running steps, other characters' "
        "sprinting steps, other characters' landings: silent with the settings"},
       // The host lands others at fall speed 6, below HardFallSpeed: no hard landing occurs.
       {"the player's", "other characters' hard landings"}},
      {"Jump=0\r\n", kDoctorPartlySilent, {"  - the player's jumps: silent with the settings"}, {}},
      // Walking steps still sound between walking speed and the run boundary, on Run's slope.
      {"Walk=0\r\n", kDoctorWorks, {"Verdict: the module will work."}, {"silent with these"}},
      {"Walk=0\r\nRun=0\r\n",
       kDoctorPartlySilent,
       {"the player's walking steps, other characters' walking steps: silent"},
       {"running steps: silent", "sprint-animation"}},
      // Landings and hard landings both scale with Land.
      {"Land=0\r\n",
       kDoctorPartlySilent,
       {"the player's landings, the player's hard landings"},
       {}},
      // An infinite spread makes every loudness factor NaN or below 0: all silence.
      {"VolumeVariation=1e999\r\n", kDoctorSilent, {"every step and landing", allSteps}, {}},
      // 4 of 5 draws below 0 still leave one heard.
      {"VolumeVariation=5\r\n",
       kDoctorWorks,
       {"warning: VolumeVariation is 5: the loudness factor is drawn from -4 to 1, and every draw "
        "below 0 plays the sound as silence (80% of them)"},
       {"silent with these"}},
      {"PitchVariation=100\r\n",
       kDoctorWorks,
       {"warning: PitchVariation is 100: the pitch factor is drawn from -99 to 101"},
       {}},
      {"PitchVariation=0.99\r\nVolumeVariation=1\r\n",
       kDoctorWorks,
       {},
       {"warning: PitchVariation", "warning: VolumeVariation"}},
      // Every ground but concrete at 0 in [Grounds]: concrete still sounds. All at 0: nothing.
      {"[Grounds]\r\ndirt=0\r\nglass=0\r\ngrass=0\r\ngravel=0\r\nmetal=0\r\nmetal_grate=0\r\n"
       "mud=0\r\nrubber=0\r\nsand=0\r\ntile=0\r\nwater=0\r\nwood=0\r\n",
       kDoctorWorks,
       {},
       {"silent with these"}},
      {"[Grounds]\r\nconcrete=0\r\ndirt=0\r\nglass=0\r\ngrass=0\r\ngravel=0\r\nmetal=0\r\n"
       "metal_grate=0\r\nmud=0\r\nrubber=0\r\nsand=0\r\ntile=0\r\nwater=0\r\nwood=0\r\n",
       kDoctorSilent,
       {"every step and landing the module takes"},
       {}},
      // Already said with its own remedy: not again.
      {"Volume=0\r\n",
       kDoctorSilent,
       {"Volume in Tessaline.ini is not above 0"},
       {"every step and landing the module takes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    Install install;
    install.dir.Write("Tessaline.ini", std::string("[Tessaline]\r\n") + c.ini);
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, c.status) << r.out;
    for (const std::string& part : c.has) ExpectHas(r.out, part);
    for (const std::string& part : c.lacks) ExpectLacks(r.out, part);
  }
}

// Windows finds names whatever their letter case, and so does the module there: a folder
// renamed GRASS is grass, a take named WALK_L_01.WAV is a walk_l take, TESSALINE.INI is read.
TEST(Doctor, NamesMatchWhateverTheirCase) {
  Install install;
  install.dir.Write("sounds/GRASS/WALK_L_01.WAV", Wav());
  install.dir.Write("sounds/GRASS/Run_R_01.Wav", Wav());
  std::remove(install.dir.Path("Tessaline.ini").c_str());
  install.dir.Write("TESSALINE.INI", "[Tessaline]\r\nWalk=0.3\r\n");
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.out;
  ExpectHas(r.out, "  grass: 2 banks, 2 takes");
  ExpectLacks(r.out, "grass: no sounds of its own");
  ExpectHas(r.out, "  Walk             0.3        from the file");
}

// A platform that cannot open what is listed in denied (paths as the doctor asks for them,
// ending in "\\" for a folder it cannot list), as a file system that denies access does; so
// that the test holds when run as root, whom chmod does not stop.
class DenyingPlatform : public TestPlatform {
 public:
  std::vector<std::string> denied;
  bool Denies(const std::string& path) const {
    for (const std::string& d : denied) {
      if (d.back() == '\\' ? path.compare(0, d.size(), d) == 0 : path == d) return true;
    }
    return false;
  }
  FileRead ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                          std::vector<uint8_t>& out) override {
    if (Denies(path)) {
      out.clear();
      return FileRead::missing;
    }
    return TestPlatform::ReadFileAtMost(path, maxBytes, out);
  }
  void FindFiles(const std::string& search,
                 const std::function<void(const char* name)>& onName) override {
    if (!Denies(search)) TestPlatform::FindFiles(search, onName);
  }
};

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

TEST(Doctor, WhatCannotBeReadIsToldFromWhatIsNotThere) {
  struct Case {
    const char* label;
    std::vector<std::string> denied;  // relative to the install, '/' between folders
    int status;
    std::vector<std::string> has;
  };
  const Case cases[] = {
      {"Tessaline.ini",
       {"Tessaline.ini"},
       kDoctorWorks,
       {"Tessaline.ini (cannot be read (permission denied): every setting keeps its default)",
        "note: Tessaline.ini cannot be read (permission denied)"}},
      {"the concrete folder",
       {"sounds/concrete/"},
       kDoctorSilent,
       {"concrete: no sounds of its own; silence for walk_l",
        "(its folder cannot be read: permission denied)", "let the game read "}},
      {"the concrete run_l takes",
       {"sounds/concrete/run_l_01.wav", "sounds/concrete/run_l_02.wav",
        "sounds/concrete/run_l_03.wav"},
       kDoctorSilent,
       {"refused: run_l_01.wav, run_l_02.wav, run_l_03.wav (3 files): cannot be read (permission "
        "denied)",
        "let the game read the run_l_*.wav files in "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    DenyingPlatform denying;
    for (const std::string& d : c.denied) {
      std::string path = Backslashed(install.dir.path() + "/" + d);
      denying.denied.push_back(path);
#if !defined(_WIN32)
      denying.denied.push_back(install.dir.path() + "/" + d);  // as the native path is built
      denying.denied.push_back(install.dir.path() + "\\" + Backslashed(d));
#endif
    }
    std::ostringstream out, err;
    int status = 0;
    {
      std::vector<uint8_t> program = install.exe.Build();
      install.dir.Write("game.exe", program);
      install.dir.Write("bass.dll", install.bass.Build());
      status = DoctorMain({"--module-dir", install.dir.path(), "--host-dir", install.dir.path()},
                          out, err, denying);
    }
    EXPECT_EQ(status, c.status) << out.str();
    for (const std::string& part : c.has) ExpectHas(out.str(), part);
    ExpectLacks(out.str(), "not found: every setting");
    ExpectLacks(out.str(), "add at least one playable sound file");
  }
}

#if !defined(_WIN32)
// The same by the file system's own permissions, where they stop this process: not as root.
TEST(Doctor, WhatChmodDeniesIsNamed) {
  if (geteuid() == 0) GTEST_SKIP() << "run as root: chmod 000 denies root nothing";
  Install install;
  ASSERT_EQ(chmod(install.dir.Path("Tessaline.ini").c_str(), 0), 0);
  ASSERT_EQ(chmod(install.dir.Path("sounds/concrete").c_str(), 0), 0);
  Install::Result r = install.Run();
  chmod(install.dir.Path("sounds/concrete").c_str(), 0755);
  EXPECT_EQ(r.status, kDoctorSilent) << r.out;
  ExpectHas(r.out, "(cannot be read (permission denied): every setting keeps its default)");
  ExpectHas(r.out, "(its folder cannot be read: permission denied)");
}

// Paths past the 259 characters of the module's ANSI file calls are never opened on Windows,
// whatever this system allows: named as such, with the remedy.
TEST(Doctor, PathsTooLongForTheModuleAreNamed) {
  {
    Install install;
    std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" +
                       std::string(60, 'f') + "/" + std::string(60, 'g');
    std::string root = install.dir.path() + "/" + deep;
    for (const char* pattern : kPatterns) {
      install.dir.Write(deep + "/sounds/concrete/" + pattern + "_01.wav", Wav());
    }
    install.dir.Write(deep + "/Tessaline.ini", "[Tessaline]\r\n");
    Install::Result r = install.Run({"--module-dir", root, "--host-dir", install.dir.path()});
    EXPECT_EQ(r.status, kDoctorSilent) << r.out;
    ExpectHas(r.out, "Tessaline.ini (never opened: its path is ");
    ExpectHas(r.out, "\nPaths: ");
    ExpectHas(r.out, "  - move the game into a shorter folder: the module's folder has ");
    ExpectLacks(r.out, "add at least one playable sound file");
  }
  {
    Install install;
    std::string name = "walk_l_" + std::string(230, 'x') + ".wav";
    install.dir.Write("sounds/concrete/" + name, Wav());
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, kDoctorWorks) << r.out;
    ExpectHas(r.out, "never opened: its path is ");
    ExpectHas(r.out, "note: 1 path is too long for the module to open: move the game");
  }
}
#endif

TEST(Doctor, WarnsWhatWillSoundWrong) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // under sounds/
    std::vector<std::string> warnings;
    const char* problems;  // the verdict's count by kind
  };
  std::vector<float> late = Tone(44100, 0.4, kAtPackLevel, 440.0, 0.3);
  // Three short runs at full scale inside a tone at the level of the other takes (short enough
  // not to make it louder than them).
  std::vector<float> clipped = Tone(44100, 0.4, kAtPackLevel);
  for (size_t at : {1000, 5000, 9000}) std::fill_n(clipped.begin() + at, 4, 1.0f);
  const Case cases[] = {
      {"22050 Hz",
       {{"grass/walk_l_01.wav", Wav(1, 22050, 0.8)},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"plays 100.0% faster and 12.0 semitones higher: export at 44100 Hz"},
       "1 rate"},
      {"48000 Hz",
       {{"grass/walk_l_01.wav", Wav(2, 48000)},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"plays 8.1% slower and 1.5 semitones lower: export at 44100 Hz"},
       "1 rate"},
      {"96000 Hz",
       {{"grass/walk_l_01.wav", Wav(1, 96000)},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"plays 54.1% slower and 13.5 semitones lower: export at 44100 Hz"},
       "1 rate"},
      {"300 ms of silence first",
       {{"grass/walk_l_01.wav", BuildWavFile(WavExport{}, late)},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"every step starts 300 ms late: the file begins with silence; trim it"},
       "1 leading silence"},
      {"silence at 48 kHz lasts longer in the game",
       {{"grass/walk_l_01.wav", BuildWavFile(WavExport{1, 16, 1, 48000, false},
                                             Tone(48000, 0.4, kAtPackLevel, 440.0, 0.3))},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"plays 8.1% slower and 1.5 semitones lower: export at 44100 Hz",
        "every step starts 327 ms late"},
       "1 rate, 1 leading silence"},
      {"clipped",
       {{"grass/walk_l_01.wav", Wav()},
        {"grass/walk_l_02.wav", BuildWavFile(WavExport{}, clipped)},
        {"grass/walk_l_03.wav", Wav()}},
       {"clipped in 3 places: it will crackle; export it again at a lower level"},
       "1 clipping"},
      {"an Ogg take at 22050 Hz: Ogg gets every check",
       {{"grass/walk_l_01.wav", BuildOggVorbisFile(1, 22050)},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"plays 100.0% faster and 12.0 semitones higher: export at 44100 Hz",
        "15.0 dB louder than the median of its bank: this take will stand out; lower by 15.3 dB "
        "(import does it)"},
       "1 rate, 1 take level"},
      {"3 s long",
       {{"grass/walk_l_01.wav", Wav(1, 44100, 3.0)},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"lasts 3.0 s in the game: it overlaps the next steps; keep it under 1.5 s"},
       "1 length"},
      {"one take",
       {{"grass/walk_l_01.wav", Wav()}},
       {"only 1 take: the same sound plays over and over; 3 or more vary"},
       "1 few takes"},
      {"two takes",
       {{"grass/walk_l_01.wav", Wav()}, {"grass/walk_l_02.wav", Wav()}},
       {"only 2 takes: the same sounds alternate over and over; 3 or more vary"},
       "1 few takes"},
      {"a take out of line with its bank",
       {{"grass/walk_l_01.wav", Wav()},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav(1, 44100, 0.4, kAtPackLevel / 2)},
        {"grass/walk_l_04.wav", Wav(1, 44100, 0.4, kAtPackLevel * 2)}},
       {"6.0 dB quieter than the median of its bank: this take will drop out; raise by 5.8 dB "
        "(import does it)",
        "6.0 dB louder than the median of its bank: this take will stand out; lower by 6.3 dB "
        "(import does it)"},
       "2 take level"},
      {"a quiet surface",
       // 14 dB below the pack's level, like the author's preview's lawn steps (any quieter, a
       // burst this short of crest would peak under the silence threshold).
       {{"grass/walk_l_01.wav", Wav(1, 44100, 0.4, kAtPackLevel * 0.2)},
        {"grass/walk_l_02.wav", Wav(1, 44100, 0.4, kAtPackLevel * 0.2)},
        {"grass/walk_l_03.wav", Wav(1, 44100, 0.4, kAtPackLevel * 0.2)}},
       {"13.7 dB quieter than the pack's level (-27 LUFS): walking steps on grass will vanish next "
        "to the other sounds; raise by 13.7 dB (import does it)"},
       "1 bank level"},
      {"a loud surface",
       {{"metal/land_01.wav", Wav(1, 44100, 0.4, kAtPackLevel * 3.6)},
        {"metal/land_02.wav", Wav(1, 44100, 0.4, kAtPackLevel * 3.6)},
        {"metal/land_03.wav", Wav(1, 44100, 0.4, kAtPackLevel * 3.6)}},
       {"11.4 dB louder than the pack's level (-27 LUFS): landings on metal will pop through the "
        "other sounds; lower by 11.4 dB (import does it)"},
       "1 bank level"},
      {"digital silence",
       {{"grass/walk_l_01.wav", BuildWavFile(WavExport{}, std::vector<float>(4410, 0.0f))},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"holds only silence: it plays nothing"},
       "1 only silence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    for (const auto& [name, bytes] : c.files) install.dir.Write("sounds/" + name, bytes);
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, kDoctorWorks) << r.out;
    for (const std::string& w : c.warnings) ExpectHas(r.out, "warning: " + w);
    // Only the case's own warnings, and the verdict counts them.
    size_t count = 0;
    for (size_t at = r.out.find("warning: "); at != std::string::npos;
         at = r.out.find("warning: ", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, c.warnings.size()) << r.out;
    ExpectHas(r.out,
              std::string("  problems: ") + c.problems + "\n  the fixes that matter most:\n");
  }
}

// A take that draws a warning is listed with its figures; the bank's other takes are summed
// up in one line, and --every-file lists them too.
TEST(Doctor, TakesWithNothingToSayAreSummedUp) {
  Install install;
  install.dir.Write("sounds/grass/walk_l_01.wav", Wav(1, 22050, 0.8));
  install.dir.Write("sounds/grass/walk_l_02.wav", Wav(1, 44100, 0.3));
  install.dir.Write("sounds/grass/walk_l_03.wav", Wav(1, 44100, 0.5));
  std::string out = install.Run().out;
  ExpectHas(out,
            "    walk_l: 3 takes, level -26.7 LUFS\n"
            "      the other 2 takes, nothing to warn of: 16-bit PCM, 44100 Hz, mono, 0.30 to 0.50 "
            "s, -28.0 to -26.7 LUFS\n"
            "      walk_l_01.wav: 16-bit PCM, 22050 Hz, mono, 0.40 s, -26.3 LUFS\n"
            "        warning: plays 100.0% faster");
  ExpectLacks(out, "walk_l_02.wav");
  std::string every = install
                          .Run({"--module-dir", install.dir.path(), "--host-dir",
                                install.dir.path(), "--every-file"})
                          .out;
  ExpectHas(every, "      walk_l_02.wav: 16-bit PCM, 44100 Hz, mono, 0.30 s, -28.0 LUFS\n");
  ExpectHas(every, "      walk_l_03.wav: 16-bit PCM, 44100 Hz, mono, 0.50 s, -26.7 LUFS\n");
}

// The level is the one import sets: maximum momentary loudness of the file as the game plays
// it, at 44100 Hz whatever its rate, its channels mixed.
TEST(SoundReport, LevelIsTheLoudnessImportSets) {
  std::vector<float> tone = Tone(kGameRate, 0.3, 0.3);
  double reference = tools::MaxMomentaryLufs(tone.data(), tone.size(), kGameRate);
  // The same sound exported as 8, 16 and 24-bit PCM and as float reads the same level, and so
  // it does written at another rate (the game plays the same samples at 44100 Hz).
  for (WavExport format : {WavExport{1, 16}, WavExport{1, 24}, WavExport{3, 32}, WavExport{3, 64},
                           WavExport{1, 8}, WavExport{1, 16, 1, 48000}}) {
    std::vector<uint8_t> file = BuildWavFile(format, tone);
    AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
    EXPECT_NEAR(MeasureSound(info).levelDb, reference, format.bits == 8 ? 0.05 : 0.001)
        << format.formatTag << " " << format.bits << " " << format.rate;
  }
  std::vector<uint8_t> quiet = BuildWavFile(WavExport{}, Tone(kGameRate, 0.3, 0.3 / 8));
  AudioFileInfo info = ProbeAudioFile(quiet.data(), quiet.size());
  EXPECT_NEAR(MeasureSound(info).levelDb, reference - 18.06, 0.01);  // an eighth: -18.06 dB

  // Ogg Vorbis is measured from its decoded samples, like any WAV: the fixture's sine of peak
  // 0.5, 11025 frames (stereo: 12000, the right channel at half, so the mix is at three
  // quarters).
  for (uint16_t channels : {1, 2}) {
    std::vector<float> sine = Tone(kGameRate, (channels == 1 ? 11025.0 : 12000.0) / kGameRate,
                                   channels == 1 ? 0.5 : 0.375);
    double expected = tools::MaxMomentaryLufs(sine.data(), sine.size(), kGameRate);
    SCOPED_TRACE(channels);
    std::vector<uint8_t> ogg = BuildOggVorbisFile(channels, 44100);
    AudioFileInfo oggInfo = ProbeAudioFile(ogg.data(), ogg.size());
    ASSERT_EQ(oggInfo.verdict, AudioVerdict::kPlayableOpaque);
    SoundMeasure m = MeasureTake(oggInfo, ogg.data(), ogg.size());
    EXPECT_TRUE(m.looked);
    EXPECT_FALSE(m.silent);
    EXPECT_EQ(m.clippedRuns, 0u);
    EXPECT_NEAR(m.levelDb, expected, 0.3);
    EXPECT_NEAR(m.seconds, channels == 1 ? 0.25 : 12000.0 / kGameRate, 0.001);
  }
  // MP3 data plays, but is not decoded here: nothing is measured.
  std::vector<uint8_t> mp3 = BuildMp3Frames(44100, 2, 4);
  AudioFileInfo mp3Info = ProbeAudioFile(mp3.data(), mp3.size());
  EXPECT_FALSE(MeasureTake(mp3Info, mp3.data(), mp3.size()).looked);
}

TEST(SoundReport, RatesLeadingSilenceAndMedians) {
  EXPECT_EQ(RateWarning(44100), "");
  EXPECT_EQ(RateWarning(0), "");
  EXPECT_EQ(RateWarning(32000), "plays 37.8% faster and 5.6 semitones higher: export at 44100 Hz");
  EXPECT_EQ(RateWarning(88200), "plays 50.0% slower and 12.0 semitones lower: export at 44100 Hz");

  std::vector<float> samples = {0.0f, 0.01f, -0.01f, 0.0105f, 0.5f};
  EXPECT_EQ(LeadingSilentFrames(samples), 3u);
  EXPECT_EQ(LeadingSilentFrames({0.0f, 0.0f}), 2u);
  EXPECT_EQ(LeadingSilentFrames({-0.2f}), 0u);

  EXPECT_EQ(Median({}), 0.0);
  EXPECT_EQ(Median({-3.0, -20.0, -10.0}), -10.0);
  EXPECT_EQ(Median({-4.0, -2.0, -8.0, -6.0}), -5.0);

  // A 10 ms lead is allowed, 11 ms is not.
  for (auto [leading, warned] : {std::pair<size_t, bool>{441, false}, {486, true}}) {
    std::vector<float> tone(leading, 0.0f);
    std::vector<float> body = Tone(kGameRate, 0.1, 0.5);
    tone.insert(tone.end(), body.begin() + 1, body.end());
    std::vector<uint8_t> file = BuildWavFile(WavExport{}, tone);
    AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
    std::vector<FileWarning> warnings = FileWarnings(info, MeasureSound(info));
    EXPECT_EQ(warnings.size(), warned ? 1u : 0u) << leading;
  }
}

// import lowers a clipped recording's level, so its takes no longer reach full scale: the
// note it leaves in the file is what tells the doctor.
TEST(SoundReport, ATakeImportedFromAClippedRecordingSaysSo) {
  struct Case {
    const char* comment;
    bool warned;
  };
  const Case cases[] = {{"", false},
                        {"import: the recording clips in 173 places here", true},
                        {"recorded on the porch", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    std::vector<uint8_t> file = BuildWavFile(WavExport{}, Tone(kGameRate, 0.3, 0.3));
    if (*c.comment != '\0') AppendWavInfoComment(file, c.comment);
    AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
    ASSERT_EQ(info.verdict, AudioVerdict::kPlayable);
    std::vector<FileWarning> warnings =
        FileWarnings(info, MeasureTake(info, file.data(), file.size()));
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(warnings[0].kind, FileWarningKind::kClipping);
      EXPECT_EQ(warnings[0].text,
                "clipped before import: its recording clips in 173 places here, whose peaks are "
                "lost; record it lower and import it again");
    }
  }
}

// A step and what follows it: steady hiss well below the step makes a take mostly noise; a
// step's own decay, a quiet floor or a steady tone does not.
TEST(SoundReport, ATakeOfMostlyHissIsMostlyNoise) {
  struct Case {
    const char* name;
    double stepSeconds, tailSeconds, hissDbfs;
    bool warned;
  };
  const Case cases[] = {
      {"a step and 0.8 s of hiss at -33 dBFS", 0.2, 0.8, -33.0, true},
      {"a take of 0.15 s in all, over the same hiss", 0.1, 0.05, -33.0, false},
      {"a step over a floor at -75 dBFS", 0.2, 0.8, -75.0, false},
      {"a step alone", 0.4, 0.0, -200.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    size_t n = static_cast<size_t>((c.stepSeconds + c.tailSeconds) * kGameRate);
    std::vector<float> take(n);
    for (size_t i = 0; i < n; ++i) {
      double ms = 1000.0 * i / kGameRate;
      double v = std::pow(10.0, c.hissDbfs / 20.0) * noise(random);
      if (ms < 1000.0 * c.stepSeconds) v += 0.5 * std::exp(-ms / 30.0) * noise(random) / 3.0;
      take[i] = static_cast<float>(v);
    }
    std::vector<uint8_t> file = BuildWavFile(WavExport{}, take);
    AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
    std::vector<FileWarning> warnings = FileWarnings(info, MeasureSound(info));
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << (warnings.empty() ? "" : warnings[0].text);
    if (c.warned) {
      EXPECT_EQ(warnings[0].kind, FileWarningKind::kNoise);
      // The step stands out of the hiss for its first 70 ms.
      EXPECT_EQ(warnings[0].text.rfind("mostly noise: 0.9", 0), 0u) << warnings[0].text;
      EXPECT_NE(warnings[0].text.find(" of its 1.00 s is a steady hiss"), std::string::npos);
    }
  }
  // A long steady tone is the sound itself, not noise under it.
  std::vector<uint8_t> tone = BuildWavFile(WavExport{}, Tone(kGameRate, 1.0, 0.3));
  AudioFileInfo info = ProbeAudioFile(tone.data(), tone.size());
  EXPECT_TRUE(FileWarnings(info, MeasureSound(info)).empty());
}

// A take cut in the middle of a sound jumps at once to a level it had reached; a step's own
// start rises from near zero, however fast.
TEST(SoundReport, ATakeCutInTheMiddleOfASoundIsWarned) {
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  // A hard step: from zero to its peak in 0.1 ms, then a 40 ms decay; and a 60 Hz thump.
  // And the step after a faint scuff, 30 dB below it, of 10 ms.
  std::vector<float> step(kGameRate / 2), thump(kGameRate / 2), scuffed(kGameRate / 2);
  const size_t scuff = kGameRate / 100;
  for (size_t i = 0; i < step.size(); ++i) {
    double ms = 1000.0 * i / kGameRate;
    step[i] =
        static_cast<float>(std::min(1.0, ms / 0.1) * std::exp(-ms / 40.0) * 0.3 * noise(random));
    thump[i] = static_cast<float>(0.8 * std::exp(-ms / 60.0) *
                                  std::sin(2 * std::numbers::pi * 60 * ms / 1e3));
    scuffed[i] = i < scuff ? static_cast<float>(0.3 * 0.03 * noise(random)) : step[i - scuff];
  }
  // The first sample from `ms` on that stands at least at `share` of its next millisecond's
  // loudest (or at most, with share < 0).
  auto cutAt = [](const std::vector<float>& take, double ms, double share) {
    const size_t window = kGameRate / 1000;
    for (size_t i = static_cast<size_t>(ms * kGameRate / 1000); i + window < take.size(); ++i) {
      float loudest = 0.0f;
      for (size_t k = i; k < i + window; ++k) loudest = std::max(loudest, std::fabs(take[k]));
      double at = std::fabs(take[i]) / loudest;
      if (share > 0 ? at >= share : at <= -share) return i;
    }
    return take.size();
  };
  struct Case {
    const char* name;
    const std::vector<float>* take;
    double cutMs, share;
    bool warned;
  };
  const Case cases[] = {
      {"a hard step from its start", &step, 0.0, 0.0, false},
      {"the step cut 15 ms in, on a loud sample", &step, 15.0, 0.8, true},
      {"the step cut 15 ms in, where it crosses zero", &step, 15.0, -0.05, false},
      {"the step cut in its tail: it starts mid-sound all the same", &step, 100.0, 0.8, true},
      {"the scuffed step cut in its scuff: the step's rise is whole", &scuffed, 2.0, 0.8, false},
      {"a thump from its start", &thump, 0.0, 0.0, false},
      {"the thump cut 4 ms in, near its crest", &thump, 4.0, 0.9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t at = c.cutMs > 0.0 ? cutAt(*c.take, c.cutMs, c.share) : 0;
    ASSERT_LT(at, c.take->size());
    std::vector<float> take(c.take->begin() + static_cast<std::ptrdiff_t>(at), c.take->end());
    std::vector<uint8_t> file = BuildWavFile(WavExport{}, take);
    AudioFileInfo info = ProbeAudioFile(file.data(), file.size());
    std::vector<FileWarning> warnings = FileWarnings(info, MeasureSound(info));
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << (warnings.empty() ? "" : warnings[0].text);
    if (c.warned) {
      EXPECT_EQ(warnings[0].kind, FileWarningKind::kCutStart);
      EXPECT_EQ(warnings[0].text.rfind("starts in the middle of a sound", 0), 0u);
    }
  }
}

// Each warning says what it is about, so that the count by kind never reads its wording.
TEST(SoundReport, EachWarningCarriesItsKind) {
  using Kind = FileWarningKind;
  struct Case {
    const char* label;
    uint32_t rate;
    SoundMeasure measure;
    std::vector<Kind> kinds;
  };
  auto measured = [](double seconds, double leadingMs, uint32_t clipped, bool silent) {
    SoundMeasure m;
    m.looked = true;
    m.seconds = seconds;
    m.leadingMs = leadingMs;
    m.clippedRuns = clipped;
    m.silent = silent;
    return m;
  };
  SoundMeasure cut = measured(0.3, 0, 0, false);
  cut.startJumpDb = -1.0;
  cut.startLevelDb = -5.0;
  const Case cases[] = {
      {"plain", kGameRate, measured(0.3, 0, 0, false), {}},
      {"cut in the middle of a sound", kGameRate, cut, {Kind::kCutStart}},
      {"rate, not looked at", 48000, SoundMeasure{}, {Kind::kRate}},
      {"silent", kGameRate, measured(0.3, 0, 0, true), {Kind::kSilent}},
      {"late", kGameRate, measured(0.3, 20, 0, false), {Kind::kLeadingSilence}},
      {"clipped", kGameRate, measured(0.3, 0, 2, false), {Kind::kClipping}},
      {"long", kGameRate, measured(2.0, 0, 0, false), {Kind::kLength}},
      {"all but silence",
       32000,
       measured(2.0, 20, 2, false),
       {Kind::kRate, Kind::kLeadingSilence, Kind::kClipping, Kind::kLength}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AudioFileInfo info;
    info.sampleRate = c.rate;
    std::vector<FileWarning> warnings = FileWarnings(info, c.measure);
    std::vector<Kind> kinds;
    for (const FileWarning& w : warnings) {
      kinds.push_back(w.kind);
      EXPECT_FALSE(w.text.empty());
    }
    EXPECT_EQ(kinds, c.kinds);
  }
}

// Without --module-dir the doctor examines its own folder, then the current one.
TEST(Doctor, LooksBesideItselfFirst) {
  Install install;
  TempDir elsewhere;
  elsewhere.MakeFolder("empty");
  const std::string none = elsewhere.Path("empty");
  struct Case {
    const char* label;
    DoctorStart start;
    std::string examined;
  };
  const Case cases[] = {
      {"double-clicked in the install, run from another folder",
       {install.dir.path(), none},
       install.dir.path()},
      {"run from the install, the program kept elsewhere",
       {none, install.dir.path()},
       install.dir.path()},
      {"neither holds an install: its own folder", {none, elsewhere.path()}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Install::Result r = install.Run({}, &c.start);
    ExpectHas(r.out, "module folder: " + ShownPath(c.examined));
    ExpectHas(r.out, "host folder:   " + ShownPath(c.examined));
  }
  // The host's folder is found by its files, also above a module in a sub-folder.
  install.dir.Write("mods/Tessaline.ini", "[Tessaline]\n");
  DoctorStart inMods{install.dir.Path("mods"), none};
  Install::Result r = install.Run({}, &inMods);
  ExpectHas(r.out, "module folder: " + ShownPath(install.dir.Path("mods")) + " ");
  ExpectHas(r.out, "host folder:   " + ShownPath(install.dir.path()) + "\n");
}

TEST(Doctor, ReportsTheLogAndReloadSwitches) {
  struct Case {
    const char* ini;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"[Tessaline]\n",
       {"Log              0          default (0): off: no log",
        "LiveReload       0          default (0): off: settings and sounds are read once"}},
      {"[Tessaline]\n;Log=2\n;LiveReload=1\n", {"Log              0          default (0): off"}},
      {"[Tessaline]\nLog=1\nLiveReload=1\n",
       {"Log              1          from the file (\"1\"): start-up and failures are written "
        "to ",
        "LiveReload       1          from the file (\"1\"): Tessaline.ini and sounds"}},
      {"[Tessaline]\nLog= 2 ; all\n",
       {"Log              2          from the file (\"2 ; all\"): start-up, failures and one "
        "line "
        "per sound decision are written to "}},
      // What the module makes of any number: Log from 1 up is 1, from 2 up is 2; LiveReload is on
      // from 1 up.
      {"[Tessaline]\nLog=3\nLiveReload=2\n",
       {"Log              3          from the file (\"3\"): as 2: start-up, failures and one "
        "line "
        "per sound decision",
        "LiveReload       2          from the file (\"2\"): on, as 1: Tessaline.ini and sounds"}},
      {"[Tessaline]\nLog=1.5\nLiveReload=0.5\n",
       {"Log              1.5        from the file (\"1.5\"): as 1: start-up and failures are "
        "written to ",
        "LiveReload       0.5        from the file (\"0.5\"): as 0: off: settings and sounds are "
        "read once"}},
      {"[Tessaline]\nLog=0.9\nLiveReload=-1\n",
       {"Log              0.9        from the file (\"0.9\"): as 0: off: no log",
        "LiveReload       -1         from the file (\"-1\"): as 0: off: settings"}},
      {"[Tessaline]\nLog=\nLiveReload=off\n",
       {"Log              0          default (0)",
        "LiveReload       0          from the file (\"off\"): off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    Install install;
    install.dir.Write("Tessaline.ini", c.ini);
    Install::Result r = install.Run();
    for (const std::string& line : c.lines) ExpectHas(r.out, line);
    ExpectLacks(r.out, "warning");
  }
  Install install;
  install.dir.Write("Tessaline.ini", "[Tessaline]\nLog=1\n");
  ExpectHas(install.Run().out, ShownPath(install.dir.Path("Tessaline.log")));

  // Reloading sounds needs BASS_SampleFree; the six entry points alone do not have it. Every
  // value that turns reloading on says so.
  for (const char* on : {"1", "2", "1.0", "7 ; on"}) {
    SCOPED_TRACE(on);
    install.dir.Write("Tessaline.ini", std::string("[Tessaline]\nLiveReload=") + on + "\n");
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, kDoctorWorks) << r.out;
    ExpectHas(r.out,
              "lacks BASS_SampleFree: with LiveReload on the settings reload, the sounds do not");
    ExpectHas(r.out, "note: sounds will not reload while the game runs (no BASS_SampleFree)");
  }
  install.dir.Write("Tessaline.ini", "[Tessaline]\nLiveReload=0.99\n");
  ExpectLacks(install.Run().out, "BASS_SampleFree");
  install.dir.Write("Tessaline.ini", "[Tessaline]\nLiveReload=1\n");
  install.bass.exports.push_back("BASS_SampleFree");
  ExpectLacks(install.Run().out, "BASS_SampleFree");
}

#if !defined(_WIN32)
// A FIFO under any name the doctor reads would block it forever in an open: each is skipped
// and named with its reason, and the report goes on.
TEST(Doctor, SkipsWhatIsNotARegularFile) {
  struct Case {
    const char* fifo;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"sounds/concrete/walk_l_04.wav", kDoctorWorks,
       "    refused: walk_l_04.wav: not a regular file (a folder, FIFO, device or socket): "
       "skipped, never opened\n"},
      {"Tessaline.ini", kDoctorWorks,
       " (not a regular file: skipped, never opened; every setting keeps its default)\n"
       "  Volume           0.1        default (0.1)\n"},
      {"data/surfaud.dat", kDoctorWorks,
       " (not a regular file: skipped, never opened; every surface sounds as concrete)\n"},
      {"bass.dll", kDoctorSilent, "bass.dll\n  not a regular file: skipped, never opened\n"},
      {"game.exe", kDoctorSilent,
       "game.exe is not the host game's program: not a regular file: skipped, never opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    Install install;
    install.fifos = {c.fifo};
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    ExpectHas(r.out, c.line);
  }
}
#endif

// No step needs a sound file over 64 MiB: the module does not read one, and the doctor names
// it with its size instead of reading it.
TEST(Doctor, NamesSoundFilesOverTheSizeLimit) {
  Install install;
  install.dir.Write("sounds/concrete/walk_l_04.wav", "");
  install.dir.Write("sounds/concrete/walk_l_05.wav", "");
  std::filesystem::resize_file(install.dir.Path("sounds/concrete/walk_l_04.wav"),
                               kMaxSoundFileBytes);
  std::filesystem::resize_file(install.dir.Path("sounds/concrete/walk_l_05.wav"),
                               kMaxSoundFileBytes + 1);
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.out;
  // At the limit it is read (and is no sound); one byte more and it is not.
  ExpectHas(r.out, "    refused: walk_l_04.wav: no audio signature");
  ExpectHas(r.out,
            "    refused: walk_l_05.wav: 64.0 MiB: over the 64 MiB a sound file may have, so "
            "the module does not read it; cut it into takes (import does it)\n");
  ExpectHas(r.out, "  problems: 2 refused\n");
}

// The verdict counts the problems by kind and ranks three fixes: what the module never reads
// before what plays off pitch, before levels, before the rest; then what is never read and
// what plays concrete's, again.
TEST(Doctor, TheVerdictRanksTheFixes) {
  Install install;
  install.dir.Write("sounds/grass/walk_l_01.wav", Wav(1, 48000));
  install.dir.Write("sounds/grass/walk_l_02.wav", Wav(1, 48000));
  install.dir.Write("sounds/grass/walk_l_03.wav", Wav());
  for (int take = 1; take <= 3; ++take) {
    install.dir.Write(Format("sounds/mud/run_l_%02d.wav", take),
                      Wav(1, 44100, 0.4, kAtPackLevel * 0.2));
  }
  install.dir.Write("sounds/mud/run_r_01.wav",
                    BuildWavFile(WavExport{}, Tone(44100, 0.4, kAtPackLevel, 440.0, 0.3)));
  install.dir.Write("sounds/mud/run_r_02.wav", Wav());
  install.dir.Write("sounds/mud/run_r_03.wav", Wav());
  install.dir.Write("sounds/grass/walk_r.wav", Wav());
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.out;
  ExpectHas(r.out,
            "Verdict: the module will work.\n"
            "  problems: 1 never read, 2 rate, 1 bank level, 1 leading silence\n"
            "  the fixes that matter most:\n"
            "    1. rename or move what the module never reads (1 name, each named above with what "
            "to do)\n"
            "    2. export the 2 files at 44100 Hz, or bring them in with import (it resamples), "
            "such as " +
                Native("grass/walk_l_01.wav\n") +
                "    3. bring the bank to the pack's level: mud run_l: raise by 13.7 dB (import "
                "does it)\n"
                "  never read: " +
                Native("sounds/grass/walk_r.wav\n") +
                "  plays concrete instead: dirt, glass, gravel, metal, metal_grate, rubber, sand, "
                "tile, water, wood: all slots; grass: walk_r run_l run_r sprint_l sprint_r jump "
                "land; mud: walk_l walk_r sprint_l sprint_r jump land\n");
  ExpectLacks(r.out, "4. ");
  ExpectHas(r.out, "    walk_r.wav: never read: rename to walk_r_01.wav\n");
}

// Files refused for one reason are one line: a folder of a thousand files cut short does not
// make the report a thousand lines long.
TEST(Doctor, RefusalsOfOneReasonAreOneLine) {
  Install install;
  std::vector<uint8_t> pcm = Wav();
  std::vector<uint8_t> cut(pcm.begin(), pcm.end() - 1000);
  for (int take = 1; take <= 25; ++take) {
    install.dir.Write(Format("sounds/grass/walk_l_%02d.wav", take), cut);
  }
  install.dir.Write("sounds/grass/walk_r_01.wav", "text");
  Install::Result r = install.Run();
  ExpectHas(r.out, " ... and 5 more (25 files): truncated: the file stops before its sound does");
  ExpectHas(r.out, "    refused: walk_r_01.wav: no audio signature");
  size_t lines = 0;
  for (size_t at = r.out.find("refused: "); at != std::string::npos;
       at = r.out.find("refused: ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 2u) << r.out;
  ExpectHas(r.out, "  problems: 26 refused\n");
}

// Windows refuses to start a program whose sections run past the end of the file, whatever
// bytes the hook sites hold.
TEST(Doctor, ACutProgramIsDamaged) {
  Install install;
  std::vector<uint8_t> whole = install.exe.Build();
  PeImage image;
  std::string error;
  ASSERT_TRUE(ParsePeImage(whole, image, error));
  ASSERT_EQ(PeImageDamage(image, whole.size()), "");
  // Cut just after the sprint site: every site still reads, the last section is short.
  const PeSection& last = image.sections.back();
  install.exeCut =
      last.rawOffset + (kSprintSite - 0x400000 - last.virtualAddress) + sizeof kSprintBytes;
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorSilent) << r.out;
  ExpectHas(r.out, Format("  damaged or incomplete: section .text2 holds bytes up to 0x%X, but "
                          "the file ends at 0x%zX\n",
                          last.rawOffset + last.rawSize, install.exeCut));
  ExpectHas(r.out, "  - the game's executable is damaged or incomplete (");
  ExpectLacks(r.out, "will be patched");
  ExpectLacks(r.out, "the module will work");
}

// Takes of digital silence play nothing: a bank of only such takes is silence in the game,
// as if it were empty, and no fallback saves it.
TEST(Doctor, BanksOfSilenceAreSilent) {
  std::vector<uint8_t> zeros = BuildWavFile(WavExport{}, std::vector<float>(4410, 0.0f));
  Install install;
  for (const char* pattern : kPatterns) {
    for (int take = 1; take <= 3; ++take) {
      install.dir.Write(
          "sounds/concrete/" + std::string(pattern) + "_0" + std::to_string(take) + ".wav", zeros);
    }
  }
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorPartlySilent) << r.out;
  ExpectHas(r.out, "  - walk_l (walking steps): silent on every ground\n");
  ExpectHas(r.out, "  - land (landings): silent on every ground\n");
  ExpectHas(r.out,
            "To fix: replace the takes of only silence in concrete: walk_l walk_r run_l run_r "
            "sprint_l sprint_r jump land\n");
  ExpectHas(
      r.out,
      "  concrete: 8 banks, 24 takes\n    warning: walk_l walk_r run_l run_r sprint_l sprint_r "
      "jump land: 24 takes hold only silence, so the game plays nothing there\n");
  ExpectHas(r.out, "  problems: 8 silent bank\n");
  ExpectLacks(r.out, "To fix: add");
  ExpectLacks(r.out, "the module will work");

  // A ground's own bank of silence: concrete's takes do not stand in for it.
  Install ground;
  ground.dir.Write("sounds/grass/walk_l_01.wav", zeros);
  ground.dir.Write("sounds/grass/walk_l_02.wav", zeros);
  r = ground.Run();
  EXPECT_EQ(r.status, kDoctorPartlySilent) << r.out;
  ExpectHas(r.out, "  - walk_l (walking steps): silent on grass\n");
  ExpectHas(r.out, "To fix: replace the takes of only silence in grass: walk_l\n");
  ExpectLacks(r.out, "To fix: add");
}

// Of sounds\water\ the game plays only the player's jump: the other banks are one line, and
// their files draw no warning.
TEST(Doctor, WaterBanksTheGameNeverPlays) {
  Install install;
  install.dir.Write("sounds/water/jump_01.wav", Wav());
  install.dir.Write("sounds/water/jump_02.wav", Wav());
  install.dir.Write("sounds/water/jump_03.wav", Wav());
  Install::Result r = install.Run();
  ExpectHas(r.out, "  water: 1 bank, 3 takes, level -26.7 LUFS, nothing to warn of\n");
  install.dir.Write("sounds/water/walk_l_01.wav", Wav(1, 22050));
  install.dir.Write("sounds/water/land_01.wav", "not a sound");
  install.EmptyConcrete("walk_l");
  r = install.Run();
  ExpectHas(r.out,
            "  water: 1 bank, 3 takes, level -26.7 LUFS, nothing to warn of; the game never plays "
            "its walk_l land (2 files): in water the game plays its own steps and landings; only "
            "the player's jump plays from water\n");
  ExpectLacks(r.out, "warning");
  ExpectLacks(r.out, "land_01.wav");
  // Silent walking steps are silent on every ground that plays them, water not among them.
  ExpectHas(r.out, "  - walk_l (walking steps): silent on every ground\n");
}

#if !defined(_WIN32)
// A file name can hold any byte but '/' and NUL here (Windows refuses control characters in
// names): none reaches the terminal raw.
TEST(Doctor, NamesArePrintable) {
  Install install;
  const std::string odd = "walk_l_\x1b[2J\x1b[31mRED\n";
  install.dir.Write("sounds/concrete/" + odd + ".wav", Wav());
  install.dir.Write("sounds/concrete/" + odd + ".ogg", Wav());
  install.dir.Write(
      "sounds/\x07"
      "bell/walk_l_01.wav",
      Wav());
  Install::Result r = install.Run(
      {"--module-dir", install.dir.path(), "--host-dir", install.dir.path(), "--every-file"});
  ExpectHas(r.out, "      walk_l_\\x1b[2J\\x1b[31mRED\\x0a.wav: 16-bit PCM");
  ExpectHas(r.out,
            "    walk_l_\\x1b[2J\\x1b[31mRED\\x0a.ogg: never read: rename to "
            "walk_l_\\x1b[2J\\x1b[31mRED\\x0a.wav");
  ExpectHas(r.out, "  \\x07bell");
  for (char control : {'\x1b', '\x07'}) EXPECT_EQ(r.out.find(control), std::string::npos);
}

// Beyond C0: a C1 CSI (U+009B) in a take's name, a right-to-left override in another, and
// the bytes C2 9B in a surface name never reach the terminal as they are.
TEST(Doctor, C1AndBidiNamesArePrintable) {
  Install install;
  install.dir.Write(
      "sounds/concrete/walk_l_\xc2\x9b"
      "2J.wav",
      Wav());
  install.dir.Write(
      "sounds/concrete/walk_l_\xe2\x80\xae"
      "vaw.wav",
      std::vector<uint8_t>());
  install.dir.Write("data/surfaud.dat", DataLine("GR\xc2\x9b"
                                                 "2J") +
                                            "\n");
  Install::Result r = install.Run(
      {"--module-dir", install.dir.path(), "--host-dir", install.dir.path(), "--every-file"});
  ExpectHas(r.out, "walk_l_\\u{009b}2J.wav: 16-bit PCM");
  ExpectHas(r.out, "walk_l_\\u{202e}vaw.wav");
  ExpectHas(r.out, "GR\\u{009b}2J (1)");
  for (const char* raw : {"\xc2\x9b", "\xe2\x80\xae"}) ExpectLacks(r.out, raw);
}
#endif

// A platform whose memory runs out where the doctor lists a folder.
class ExhaustedPlatform : public TestPlatform {
 public:
  void FindFiles(const std::string& search,
                 const std::function<void(const char* name)>& onName) override {
    if (search.size() > 2 && search.compare(search.size() - 2, 2, "\\*") == 0) {
      throw std::bad_alloc();
    }
    TestPlatform::FindFiles(search, onName);
  }
};

TEST(Doctor, AnExhaustedResourceIsAVerdictOfItsOwn) {
  Install install;
  install.Run();
  ExhaustedPlatform platform;
  std::ostringstream out, err;
  int status = DoctorMain({"--module-dir", install.dir.path(), "--host-dir", install.dir.path()},
                          out, err, platform);
  EXPECT_EQ(status, kDoctorCouldNotFinish);
  ExpectHas(out.str(), "\nVerdict: could not finish: out of memory\n");
  ExpectHas(err.str(), "doctor: could not finish: out of memory\n");
}

TEST(SoundReport, WhatANameNoPatternTakesShouldBe) {
  struct Case {
    const char* name;
    bool damage;
    std::string remedy;
  };
  const std::string ogg =
      ": the module looks for .wav names, and the audio library plays Ogg inside them";
  const Case cases[] = {
      {"walk_l.wav", false, "rename to walk_l_04.wav"},  // three walk_l takes are there
      {"JUMP.WAV", false, "rename to JUMP_01.wav"},
      {"walk_l_01.ogg", false, "rename to walk_l_01.wav" + ogg},
      {"run_r.OGG", false, "rename to run_r_01.wav" + ogg},
      {"land_2.mp3", false,
       "rename to land_2.wav: the module looks for .wav names, and the audio library plays MP3 "
       "inside them"},
      {"sprint_l_1.aiff", false,
       "rename to sprint_l_1.wav: the module looks for .wav names, and the audio library plays "
       "AIFF inside them"},
      {"walk_left_1.wav", false,
       "matches no pattern: the module reads walk_l_*.wav, walk_r_*.wav, run_l_*.wav, "
       "run_r_*.wav, sprint_l_*.wav, sprint_r_*.wav, jump_*.wav and land_*.wav"},
      {"steps.flac", false,
       "the audio library cannot play flac: export it as a 16-bit WAV, or bring it in with "
       "import"},
      {"jump_01.wav", true, "the damage folder takes only land_*.wav (hard landings)"},
      {"land.wav", true, "rename to land_01.wav"},
      {"notes.txt", false, ""},
      {"walk_l_01.wav.bak", false, ""},
  };
  const size_t takes[8] = {3, 0, 0, 0, 0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NeverReadRemedy(c.name, c.damage, takes), c.remedy);
  }
  EXPECT_EQ(LevelRemedy(tools::kPackLoudnessLufs - 18.1), "raise by 18.1 dB (import does it)");
  EXPECT_EQ(LevelRemedy(tools::kPackLoudnessLufs + 7.0), "lower by 7.0 dB (import does it)");
}

TEST(Console, WaitsForEnterOnlyInAConsoleOfItsOwn) {
  EXPECT_TRUE(OwnsItsConsole(1));
  EXPECT_FALSE(OwnsItsConsole(0));  // no console: output goes to a file or a pipe
  EXPECT_FALSE(OwnsItsConsole(2));  // started from a prompt that stays open
  std::istringstream in("\nnext line\n");
  std::ostringstream out;
  WaitForEnter(in, out);
  EXPECT_EQ(out.str(), "\nPress Enter to close this window.");
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "next line");  // one line taken, no more
  std::istringstream closed;
  WaitForEnter(closed, out);  // the end of input ends the wait
}

std::string Hex(const uint8_t* bytes) {
  std::string text;
  for (int i = 0; i < 9; ++i) text += std::to_string(bytes[i]) + " ";
  return text;
}

TEST(PeImage, DamagedFilesNeverReadOutside) {
  std::vector<uint8_t> good = HostExe().Build();
  PeImage image;
  std::string error;
  ASSERT_TRUE(ParsePeImage(good, image, error)) << error;
  uint8_t bytes[9];
  ASSERT_TRUE(ReadImageBytes(image, good, kStepEventSite, bytes, 9));
  EXPECT_EQ(std::memcmp(bytes, kStepEventBytes, 9), 0);
  EXPECT_FALSE(ReadImageBytes(image, good, 0x401000, bytes, 1));  // no section there
  EXPECT_FALSE(ReadImageBytes(image, good, 0x3FFFFF, bytes, 1));  // below the image

  // Every cut of the file, and damaged header fields: parsing and reading only fail.
  for (size_t size = 0; size < good.size(); size += (size < 0x400 ? 1 : 0x100)) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
    if (ParsePeImage(cut, image, error)) {
      ReadImageBytes(image, cut, kSprintSite, bytes, 6);
      PeExportNames(image, cut);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  struct Damage {
    size_t at;
    uint32_t value;
  };
  const Damage damages[] = {
      {0x3C, 0xFFFFFFF0}, {0x46, 0xFFFF},           {0x54, 0xFFFF},          {0x54, 0},
      {0x58, 0x20B},      {0x138 + 20, 0xFFFFFF00}, {0x138 + 16, 0x7FFFFFFF}};
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.at);
    std::vector<uint8_t> bad = good;
    for (int i = 0; i < 4 && d.at + i < bad.size(); ++i) {
      bad[d.at + i] = static_cast<uint8_t>(d.value >> (8 * i));
    }
    if (ParsePeImage(bad, image, error)) {
      ReadImageBytes(image, bad, kStepEventSite, bytes, 9);
      PeExportNames(image, bad);
    }
  }
  // A section with no file position is zeros in memory, not the file's first bytes.
  std::vector<uint8_t> uninitialised = good;
  const size_t firstSection = 0x138;
  std::memset(uninitialised.data() + firstSection + 20, 0, 4);
  ASSERT_TRUE(ParsePeImage(uninitialised, image, error));
  ASSERT_TRUE(ReadImageBytes(image, uninitialised, kStepEventSite, bytes, 9));
  const uint8_t zeros[9] = {};
  EXPECT_EQ(std::memcmp(bytes, zeros, 9), 0) << Hex(bytes);

  // Export tables: names as written, and none for a program without them.
  std::vector<uint8_t> dll = BassDll().Build();
  ASSERT_TRUE(ParsePeImage(dll, image, error));
  EXPECT_EQ(PeExportNames(image, dll).size(), 6u);
  EXPECT_EQ(PeExportNames(image, dll)[3], "BASS_Init");
  ASSERT_TRUE(ParsePeImage(good, image, error));
  EXPECT_TRUE(PeExportNames(image, good).empty());
}

TEST(Package, SettingsFileHoldsEveryKeyAtItsDefault) {
  std::ifstream in(TESSALINE_PACKAGE_DIR "/Tessaline.ini", std::ios::binary);
  ASSERT_TRUE(in) << TESSALINE_PACKAGE_DIR "/Tessaline.ini";
  std::stringstream text;
  text << in.rdbuf();
  TempDir dir;
  dir.Write("Tessaline.ini", text.str());
  std::string path = dir.Path("Tessaline.ini");

  TestPlatform platform;
  StepEngine engine(1, &platform);
  ReadSettingsFile(engine, path);
  for (int i = 0; i < kSettingCount; ++i) {
    SCOPED_TRACE(kSettingKeys[i]);
    char buffer[32];
    platform.ReadProfileString("Tessaline", kSettingKeys[i], "", buffer, sizeof buffer,
                               path.c_str());
    EXPECT_NE(buffer[0], '\0') << "the key is not in the file";
    EXPECT_EQ(SettingAt(engine.settings, i), SettingDefault(i));
  }
}

// The package's settings file may show the two switches, commented out: they stay off.
TEST(Package, SettingsFileLeavesTheSwitchesOff) {
  std::ifstream in(TESSALINE_PACKAGE_DIR "/Tessaline.ini", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  Install install;
  install.dir.Write("Tessaline.ini", text.str());
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.out;
  ExpectHas(LineStarting(r.out, "Log "), "default (0): off");
  ExpectHas(LineStarting(r.out, "LiveReload "), "default (0): off");
  // Listed commented out, the section leaves every ground at its built-in factor.
  ExpectHas(text.str(), "\n[Grounds]\n");
  ExpectHas(text.str(), "\n;metal_grate=1.0\n");
  ExpectHas(r.out, "every ground's factor is built in");
}

// The thirteen factors on two lines, which came from [Grounds] with their text, and a
// warning for each ground a value silences; the rest of the report as without the section.
TEST(Doctor, GroundFactorsAndWhereEachCameFrom) {
  struct Case {
    const char* label;
    const char* ini;
    std::vector<std::string> has, lacks;
  };
  const Case cases[] = {
      {"no section",
       "[Tessaline]\r\nVolume=0.1\r\n",
       {"Grounds          concrete 1, dirt 0.75, glass 0.9, grass 0.62, gravel 0.9, metal 1, "
        "metal_grate 1,\n                   mud 0.8, rubber 0.6, sand 0.62, tile 1, water 0.9, "
        "wood 0.95\n    every ground's factor is built in"},
       {"warning: [Grounds]"}},
      {"four grounds set",
       "[Tessaline]\r\n[Grounds]\r\ngrass=0.3\r\nmetal=loud\r\nsand=-2\r\nwood=9\r\n",
       {"grass 0.3, gravel 0.9, metal 0,", "sand 0, tile 1, water 0.9, wood 4\n",
        "    from the file's [Grounds], limited to 0..4: grass (\"0.3\"), metal (\"loud\"), "
        "sand (\"-2\"), wood (\"9\")\n",
        "    warning: [Grounds] metal is not a number: it counts as 0, so metal plays nothing\n",
        "    warning: [Grounds] sand is 0 or less: sand plays nothing\n"},
       {"warning: [Grounds] grass", "warning: [Grounds] wood", "every ground's factor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    install.dir.Write("Tessaline.ini", c.ini);
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, kDoctorWorks) << r.out;
    for (const std::string& part : c.has) ExpectHas(r.out, part);
    for (const std::string& part : c.lacks) ExpectLacks(r.out, part);
  }
}

TEST(Package, SoundFoldersAreTheCategoriesAndDamage) {
  std::ifstream in(TESSALINE_PACKAGE_DIR "/sound-folders.txt");
  ASSERT_TRUE(in);
  std::vector<std::string> folders;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) folders.push_back(line);
  }
  std::vector<std::string> expected;
  for (const SoundCategory& category : SoundCategoryTable) expected.push_back(category.name);
  expected.push_back("damage");
  EXPECT_EQ(folders, expected);
}

}  // namespace
}  // namespace tessaline::test
