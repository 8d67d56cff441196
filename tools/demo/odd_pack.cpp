// demo_odd_pack <sounds folder>: writes a small pack of files as audio editors and careless
// hands leave them (every PCM width, float, 22.05/48/96 kHz, an extensible header, an Ogg file
// renamed .wav, Ogg and MP3 data in .wav files, ADPCM, a truncated and an empty file, a folder
// with a sound's name, an empty bank), to show that the preview plays such a pack and names
// what it cannot use. check_demo.py's "odd" check knows what each file is.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/doubles/audio_fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using tessaline::WavExport;

// A footstep-like thud: a decaying low tone after leadingSilence seconds.
std::vector<float> Thud(uint32_t rate, double seconds, double pitch, double leadingSilence = 0) {
  std::vector<float> out = tessaline::Tone(rate, seconds, 0.5, pitch, leadingSilence);
  const size_t start = static_cast<size_t>(leadingSilence * rate);
  for (size_t i = start; i < out.size(); ++i) {
    out[i] *= static_cast<float>(std::exp(-static_cast<double>(i - start) / (0.04 * rate)));
  }
  return out;
}

bool Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_odd_pack <sounds folder>\n");
    return 2;
  }
  const fs::path root = argv[1];
  std::error_code error;
  fs::remove_all(root, error);
  using tessaline::BuildWavFile;
  using tessaline::Spread;
  std::vector<uint8_t> truncated = BuildWavFile({1, 16, 1, 44100}, Thud(44100, 0.2, 150));
  truncated.resize(truncated.size() / 3);
  const std::pair<const char*, std::vector<uint8_t>> files[] = {
      {"concrete/walk_l_01.wav",
       BuildWavFile({1, 24, 2, 48000, true}, Spread(Thud(48000, 0.25, 160), 2))},
      {"concrete/walk_l_02.wav", BuildWavFile({3, 32, 1, 44100}, Thud(44100, 0.25, 170))},
      {"concrete/walk_l_03.wav", BuildWavFile({3, 64, 1, 44100}, Thud(44100, 0.25, 175))},
      {"concrete/walk_r_01.wav", BuildWavFile({1, 32, 1, 22050}, Thud(22050, 0.25, 140))},
      {"concrete/walk_r_02.wav", BuildWavFile({1, 16, 1, 96000}, Thud(96000, 0.25, 145))},
      {"concrete/walk_r_03.wav", BuildWavFile({1, 8, 1, 44100}, Thud(44100, 0.25, 150))},
      {"concrete/run_l_01.wav", BuildWavFile({1, 16, 1, 44100}, Thud(44100, 0.2, 150))},
      {"concrete/run_r_01.wav", BuildWavFile({1, 16, 1, 44100, true}, Thud(44100, 0.2, 155))},
      {"concrete/sprint_l_01.wav",
       tessaline::WrapInWav(0x674f, 1, 44100, tessaline::BuildOggVorbisFile(1, 44100))},
      {"concrete/sprint_r_01.wav",
       tessaline::WrapInWav(0x0055, 1, 44100, tessaline::BuildMp3Frames(44100, 1, 8))},
      {"concrete/jump_01.wav", BuildWavFile({2, 16, 1, 44100}, Thud(44100, 0.2, 200))},  // ADPCM
      {"concrete/land_01.wav", truncated},
      {"concrete/land_02.wav", {}},
      {"concrete/land_03.wav", BuildWavFile({1, 16, 1, 44100, true}, Thud(44100, 0.3, 90))},
      {"grass/walk_l_01.wav", BuildWavFile({1, 16, 1, 44100}, Thud(44100, 0.5, 300, 0.3))},
      // An .ogg export renamed: the library plays Ogg in memory, and so does the preview.
      {"grass/walk_r_01.wav", tessaline::BuildOggVorbisFile(1, 44100)},
      {"grass/run_l_01.wav", BuildWavFile({3, 32, 2, 48000}, Spread(Thud(48000, 0.2, 320), 2))},
  };
  for (const auto& [name, bytes] : files) {
    if (!Write(root / name, bytes)) {
      std::fprintf(stderr, "demo_odd_pack: cannot write %s\n", (root / name).string().c_str());
      return 1;
    }
  }
  // A folder that matches a pattern, and a bank folder with nothing in it.
  fs::create_directories(root / "metal" / "walk_l_01.wav", error);
  fs::create_directories(root / "wood", error);
  std::printf("demo_odd_pack: %zu files in %s\n", std::size(files), root.string().c_str());
  return 0;
}
