#include "audio/sound_bank.hpp"

#include <cstdint>
#include <utility>

#include "audio/audio_library.hpp"
#include "host/step_engine.hpp"
#include "surfaces/sound_categories.hpp"

namespace tessaline {

SoundBank& BankAt(CategoryBanks& banks, int slot) {
  if (slot == kJumpSlot) return banks.jump;
  if (slot == kLandSlot) return banks.land;
  return banks.steps[static_cast<size_t>(slot)];
}

const SoundBank& BankAt(const CategoryBanks& banks, int slot) {
  return BankAt(const_cast<CategoryBanks&>(banks), slot);
}

// Runs on the worker, which must not end by an exception: a file whose bytes cannot be held
// is skipped like one that cannot be read.
void ReadSoundFile(StepEngine& engine, SoundBank& bank, const std::string& path) {
  try {
    std::vector<uint8_t> bytes;
    if (!engine.platform->ReadWholeFile(path, bytes) || bytes.empty()) return;
    bank.fileData.push_back(std::move(bytes));
  } catch (...) {
  }
}

void LoadBankFiles(StepEngine& engine, SoundBank& bank, const std::string& directory,
                   const char* pattern) {
  try {
    // The callback must not throw either: the Windows search would leave its handle open.
    engine.platform->FindFiles(directory + pattern, [&](const char* name) {
      try {
        ReadSoundFile(engine, bank, directory + name);
      } catch (...) {
      }
    });
  } catch (...) {
  }
}

void LoadAllBanks(StepEngine& engine) {
  try {
    for (int c = 0; c < kCategoryCount; ++c) {
      std::string directory = engine.modDir + "\\sounds\\" + SoundCategoryTable[c].name + "\\";
      for (int slot = 0; slot < 8; ++slot) {
        LoadBankFiles(engine, BankAt(engine.categoryBanks[c], slot), directory,
                      kBankPatterns[slot]);
      }
    }
    LoadBankFiles(engine, engine.damageBank, engine.modDir + "\\sounds\\damage\\",
                  kBankPatterns[kLandSlot]);
  } catch (...) {
  }
}

void CreateSamples(SoundBank& bank, const AudioLibrary& audio) {
  try {
    bank.samples.reserve(bank.fileData.size());
  } catch (...) {
  }
  for (const std::vector<uint8_t>& file : bank.fileData) {
    if (file.size() > UINT32_MAX) continue;  // the library takes a 32-bit length
    uint32_t sample = audio.BASS_SampleLoad(1, file.data(), 0, static_cast<uint32_t>(file.size()),
                                            4, kBassSampleOverPos);
    if (sample == 0) continue;
    try {
      bank.samples.push_back(sample);
    } catch (...) {
    }
  }
  // Swap rather than clear, so the buffers' memory really goes back.
  std::vector<std::vector<uint8_t>>().swap(bank.fileData);
}

bool CreateAllSamples(StepEngine& engine) {
  for (CategoryBanks& banks : engine.categoryBanks) {
    for (int slot = 0; slot < 8; ++slot) CreateSamples(BankAt(banks, slot), engine.audio);
  }
  CreateSamples(engine.damageBank, engine.audio);
  // The module runs only when concrete has running steps to fall back on.
  bool ready = !BankAt(engine.categoryBanks[0], kRunLeft).samples.empty();
  engine.audioReady.store(ready, std::memory_order_seq_cst);
  return ready;
}

}  // namespace tessaline
