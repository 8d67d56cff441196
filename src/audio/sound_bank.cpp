#include "audio/sound_bank.hpp"

#include <cstdint>
#include <utility>

#include "audio/audio_library.hpp"
#include "host/runtime.hpp"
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
    if (!engine.platform->ReadWholeFile(path, bytes) || bytes.empty()) {
      if (engine.runtime != nullptr) NoteUnreadFile(engine, path);
      return;
    }
    if (engine.runtime != nullptr) {
      // Both lists grow together or not at all, so names stay beside their files.
      bank.fileNames.push_back(InternName(engine, NameBelowSounds(engine, path)));
      try {
        bank.fileData.push_back(std::move(bytes));
      } catch (...) {
        bank.fileNames.pop_back();
      }
      return;
    }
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

void LoadBanksInto(StepEngine& engine, std::array<CategoryBanks, 13>& banks, SoundBank& damage) {
  try {
    for (int c = 0; c < kCategoryCount; ++c) {
      std::string directory = engine.modDir + "\\sounds\\" + SoundCategoryTable[c].name + "\\";
      for (int slot = 0; slot < 8; ++slot) {
        LoadBankFiles(engine, BankAt(banks[c], slot), directory, kBankPatterns[slot]);
      }
    }
    LoadBankFiles(engine, damage, engine.modDir + "\\sounds\\damage\\", kBankPatterns[kLandSlot]);
  } catch (...) {
  }
}

void LoadAllBanks(StepEngine& engine) {
  LoadBanksInto(engine, engine.categoryBanks, engine.damageBank);
}

namespace {

// notes: the engine whose log hears of each refused file; null keeps the library's calls to
// the loads alone.
void CreateSamplesNoting(SoundBank& bank, const AudioLibrary& audio, StepEngine* notes) {
  try {
    bank.samples.reserve(bank.fileData.size());
  } catch (...) {
  }
  bool named = notes != nullptr && bank.fileNames.size() == bank.fileData.size();
  for (size_t i = 0; i < bank.fileData.size(); ++i) {
    const std::vector<uint8_t>& file = bank.fileData[i];
    if (file.size() > UINT32_MAX) continue;  // the library takes a 32-bit length
    uint32_t sample = audio.BASS_SampleLoad(1, file.data(), 0, static_cast<uint32_t>(file.size()),
                                            4, kBassSampleOverPos);
    if (sample == 0) {
      if (notes != nullptr) {
        NoteRefusedFile(*notes, named ? NameOf(*notes, bank.fileNames[i]) : std::string("?"),
                        audio.BASS_ErrorGetCode());
      }
      continue;
    }
    try {
      bank.samples.push_back(sample);
      if (named) bank.sampleNames.push_back(bank.fileNames[i]);
    } catch (...) {
    }
  }
  // Swap rather than clear, so the buffers' memory really goes back.
  std::vector<std::vector<uint8_t>>().swap(bank.fileData);
  std::vector<uint16_t>().swap(bank.fileNames);
  // Names only serve while each sample has its own.
  if (bank.sampleNames.size() != bank.samples.size())
    std::vector<uint16_t>().swap(bank.sampleNames);
}

}  // namespace

void CreateSamples(SoundBank& bank, const AudioLibrary& audio) {
  CreateSamplesNoting(bank, audio, nullptr);
}

void CreateSamplesOf(StepEngine& engine, std::array<CategoryBanks, 13>& banks, SoundBank& damage) {
  StepEngine* notes = engine.runtime != nullptr ? &engine : nullptr;
  for (CategoryBanks& category : banks) {
    for (int slot = 0; slot < 8; ++slot)
      CreateSamplesNoting(BankAt(category, slot), engine.audio, notes);
  }
  CreateSamplesNoting(damage, engine.audio, notes);
}

bool CreateAllSamples(StepEngine& engine) {
  CreateSamplesOf(engine, engine.categoryBanks, engine.damageBank);
  // The module runs only when concrete has running steps to fall back on.
  bool ready = !BankAt(engine.categoryBanks[0], kRunLeft).samples.empty();
  engine.audioReady.store(ready, std::memory_order_seq_cst);
  return ready;
}

}  // namespace tessaline
