// The default sound pack's layout (every category folder with every bank pattern the game
// plays, plus "damage") and the WAV encoding its files use. Free of any audio library, so that
// every build, the Windows one too, can write files the module reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/sound_categories.hpp"

namespace tessaline::soundgen {

constexpr int kRate = static_cast<int>(kPlayRate);
constexpr int kDefaultTakes = 8;
// Slots 0..7 are the bank slots of a category folder; this one is the hard-landing sound.
constexpr int kDamageSlot = 8;

// One file of the pack: where it goes and what it is.
struct PackEntry {
  std::string folder;  // "grass", ..., "damage"
  std::string name;    // "walk_l_02.wav"
  int slot = 0;        // 0..7, or kDamageSlot
  int take = 0;        // 0-based
};

// Every file of a pack with takes files per bank, in folder, slot and take order; banks the
// game never plays (water's steps and landings) have none.
std::vector<PackEntry> PackLayout(int takes);

// A RIFF/WAVE file: PCM 16-bit mono at 44.1 kHz, a LIST/INFO chunk whose INAM holds title
// (nothing reads it; it helps a person browsing the files), then the samples, clipped to
// full scale and rounded.
std::vector<uint8_t> EncodeWav(const std::vector<float>& mono, const std::string& title);

}  // namespace tessaline::soundgen
