// The doctor's tests' install: a game folder with the module, its sounds, a host program and
// an audio library laid out as a player has them, and the few helpers the tests read the
// report with.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "doctor.hpp"
#include "events/step_engine.hpp"
#include "host/host_game.hpp"
#include "pe_image.hpp"
#include "sound_report.hpp"

namespace tessaline::test {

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
inline PeWriter HostExe() {
  PeWriter exe;
  exe.sections.push_back({".text", 0xE1000, std::vector<uint8_t>(0x1000, 0xCC)});
  exe.sections.push_back({".text2", 0x12B000, std::vector<uint8_t>(0x1000, 0xCC)});
  exe.Put(kStepEventSite, kStepEventBytes, sizeof kStepEventBytes);
  exe.Put(kLandEventSite, kLandEventBytes, sizeof kLandEventBytes);
  exe.Put(kSprintSite, kSprintBytes, sizeof kSprintBytes);
  return exe;
}

inline PeWriter BassDll() {
  PeWriter dll;
  dll.imageBase = 0x10000000;
  dll.sections.push_back({".text", 0x2000, std::vector<uint8_t>(0x200, 0xC3)});
  dll.exports = {"BASS_ChannelPlay", "BASS_ChannelSetAttribute", "BASS_ErrorGetCode",
                 "BASS_Init",        "BASS_SampleGetChannel",    "BASS_SampleLoad"};
  return dll;
}

// The amplitude of a tone burst that reads 0.3 dB over the pack's level (a 440 Hz burst of
// amplitude 0.25 reads -26.7 LUFS): a take no level warning is about.
inline const double kAtPackLevel = 0.25 * std::pow(10.0, (tools::kPackLoudnessLufs + 16.0) / 20.0);

// A take as an editor exports it: a tone burst of the given length, level and format.
inline std::vector<uint8_t> Wav(uint16_t channels = 1, uint32_t rate = 44100, double seconds = 0.4,
                                double amplitude = kAtPackLevel, uint16_t tag = 1,
                                uint16_t bits = 16) {
  return BuildWavFile(WavExport{tag, bits, channels, rate, false},
                      Spread(Tone(rate, seconds, amplitude), channels));
}

inline const char* const kPatterns[8] = {"walk_l",   "walk_r",   "run_l", "run_r",
                                         "sprint_l", "sprint_r", "jump",  "land"};

inline std::string DataLine(const std::string& name, int setColumn = 0) {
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
inline std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = static_cast<char>(std::filesystem::path::preferred_separator);
  }
  return path;
}

inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

inline void ExpectHas(const std::string& text, const std::string& part) {
  EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << "\n--- in:\n" << text;
}

inline void ExpectLacks(const std::string& text, const std::string& part) {
  EXPECT_EQ(text.find(part), std::string::npos) << "unexpected: " << part << "\n--- in:\n" << text;
}

// The line of the output that starts with prefix (after blanks), or "".
inline std::string LineStarting(const std::string& text, const std::string& prefix) {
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

inline std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace tessaline::test
