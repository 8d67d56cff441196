// The demo's sound pack: every category folder with every bank pattern, plus "damage", each
// bank holding several takes, written as 16-bit mono WAV files that name themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaline::soundgen {

constexpr int kDefaultTakes = 3;

struct PackFile {
  std::string folder;  // "grass", ..., "damage"
  std::string name;    // "walk_l_02.wav"
  std::string title;   // "grass/walk_l_02": what the file says it is
  std::vector<uint8_t> bytes;
};

// A RIFF/WAVE file: PCM 16-bit mono at 44.1 kHz, a LIST/INFO chunk whose INAM holds title,
// then the samples (clipped to full scale and rounded).
std::vector<uint8_t> EncodeWav(const std::vector<float>& mono, const std::string& title);

// The whole pack in memory, takes files per bank, in folder and slot order.
std::vector<PackFile> BuildPack(int takes = kDefaultTakes);

// Writes the pack into soundsDir (folders created as needed, files replaced). False with a
// message in error when a folder or file cannot be written.
bool WritePack(const std::string& soundsDir, int takes, std::string* error);

}  // namespace tessaline::soundgen
