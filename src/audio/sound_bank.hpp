// The sound files beside the module: found and read at load, turned into samples at binding.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

struct StepEngine;
struct AudioLibrary;

// No step needs a longer file (64 MiB is six minutes of 44.1 kHz 16-bit stereo): one is not
// read, as if unreadable, so that a raw recording left in a bank cannot fill the game's
// address space. Loading stops taking files once all of them together reach the second.
constexpr uint64_t kMaxSoundFileBytes = 64ull << 20;
constexpr uint64_t kMaxLoadedSoundBytes = 256ull << 20;

struct SoundBank {
  std::vector<std::vector<uint8_t>> fileData;  // whole files; filled at load, emptied at binding
  std::vector<uint32_t> samples;               // library handles, in file order, after binding
  int32_t lastIndex = -1;                      // sample played last; guarded by playbackLock
  // Kept only with a run-time key, so the log can name a file: the ids of the names
  // (InternName) beside fileData at load, then beside samples.
  std::vector<uint16_t> fileNames;
  std::vector<uint16_t> sampleNames;
};

enum BankSlot : int {
  kWalkLeft = 0,
  kWalkRight = 1,
  kRunLeft = 2,
  kRunRight = 3,
  kSprintLeft = 4,
  kSprintRight = 5,
  kJumpSlot = 6,
  kLandSlot = 7,
};

constexpr const char* kBankPatterns[8] = {"walk_l_*.wav", "walk_r_*.wav",   "run_l_*.wav",
                                          "run_r_*.wav",  "sprint_l_*.wav", "sprint_r_*.wav",
                                          "jump_*.wav",   "land_*.wav"};

// The eight banks of one category: six step banks, then jump and land.
struct CategoryBanks {
  std::array<SoundBank, 6> steps;
  SoundBank jump;
  SoundBank land;
};

// Bank of a slot 0..7.
SoundBank& BankAt(CategoryBanks& banks, int slot);
const SoundBank& BankAt(const CategoryBanks& banks, int slot);

void ReadSoundFile(StepEngine& engine, SoundBank& bank, const std::string& path);
void LoadBankFiles(StepEngine& engine, SoundBank& bank, const std::string& directory,
                   const char* pattern);
void LoadAllBanks(StepEngine& engine);
void CreateSamples(SoundBank& bank, const AudioLibrary& audio);
bool CreateAllSamples(StepEngine& engine);

// The same over any set of banks, for a reload: the files below engine.modDir's sounds
// folder into banks and damage; then their samples, each refusal told to the log.
void LoadBanksInto(StepEngine& engine, std::array<CategoryBanks, 13>& banks, SoundBank& damage);
void CreateSamplesOf(StepEngine& engine, std::array<CategoryBanks, 13>& banks, SoundBank& damage);

}  // namespace tessaline
