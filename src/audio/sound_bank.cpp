#include "audio/sound_bank.hpp"

#include <cstdint>
#include <utility>

#include "audio/audio_library.hpp"
#include "audio/take_names.hpp"

namespace tessaline {

std::string NameBelowSounds(const std::string& modDir, const std::string& path) {
  std::string prefix = modDir + "\\sounds\\";
  return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

namespace {

void NoteUnread(BankLoad& load, const std::string& path, FileRead reason) {
  UnreadSoundFile file;
  file.path = path;
  file.reason = reason;
  if (reason == FileRead::tooLarge) {
    load.platform.FileStampOf(path, &file.bytes, nullptr);
    // Within the limit of one file, it was the total that stopped it.
    file.overTotal = file.bytes <= kMaxSoundFileBytes;
  }
  load.unread.push_back(std::move(file));
}

}  // namespace

// Runs on the worker, which must not end by an exception: a file whose bytes cannot be held
// is skipped like one that cannot be read.
void ReadSoundFile(BankLoad& load, SoundBank& bank, const std::string& path) {
  try {
    uint64_t left = kMaxLoadedSoundBytes - load.loadedBytes;
    uint64_t limit = left < kMaxSoundFileBytes ? left : kMaxSoundFileBytes;
    std::vector<uint8_t> bytes;
    FileRead read = load.platform.ReadFileAtMost(path, limit, bytes);
    if (read != FileRead::ok || bytes.empty()) {
      NoteUnread(load, path, read);
      return;
    }
    uint64_t size = bytes.size();
    if (load.names != nullptr) {
      // Both lists grow together or not at all, so names stay beside their files.
      bank.fileNames.push_back(load.names->Intern(NameBelowSounds(load.modDir, path)));
      try {
        bank.fileData.push_back(std::move(bytes));
      } catch (...) {
        bank.fileNames.pop_back();
        return;
      }
    } else {
      bank.fileData.push_back(std::move(bytes));
    }
    load.loadedBytes += size;
  } catch (...) {
  }
}

void LoadBankFiles(BankLoad& load, SoundBank& bank, const std::string& directory,
                   const char* pattern) {
  try {
    // The callback must not throw either: the Windows search would leave its handle open.
    load.platform.FindFiles(directory + pattern, [&](const char* name) {
      try {
        ReadSoundFile(load, bank, directory + name);
      } catch (...) {
      }
    });
  } catch (...) {
  }
}

void LoadBanksInto(BankLoad& load, std::array<CategoryBanks, kCategoryCount>& banks,
                   SoundBank& damage) {
  try {
    for (int c = 0; c < kCategoryCount; ++c) {
      std::string directory = load.modDir + "\\sounds\\" + SoundCategoryTable[c].name + "\\";
      for (int slot = 0; slot < kSlotCount; ++slot) {
        LoadBankFiles(load, BankAt(banks[c], slot), directory, kBankSlots[slot].pattern);
      }
    }
    LoadBankFiles(load, damage, load.modDir + "\\sounds\\damage\\", kBankSlots[kLandSlot].pattern);
  } catch (...) {
  }
}

void CreateSamples(SoundBank& bank, const AudioLibrary& audio,
                   std::vector<RefusedSoundFile>* refused) {
  try {
    bank.samples.reserve(bank.fileData.size());
  } catch (...) {
  }
  bool named = bank.fileNames.size() == bank.fileData.size();
  for (size_t i = 0; i < bank.fileData.size(); ++i) {
    const std::vector<uint8_t>& file = bank.fileData[i];
    if (file.size() > UINT32_MAX) continue;  // the library takes a 32-bit length
    uint32_t sample = audio.BASS_SampleLoad(1, file.data(), 0, static_cast<uint32_t>(file.size()),
                                            4, kBassSampleOverPos);
    if (sample == 0) {
      if (refused != nullptr) {
        RefusedSoundFile refusal{named ? bank.fileNames[i] : uint16_t{0},
                                 audio.BASS_ErrorGetCode()};
        try {
          refused->push_back(refusal);
        } catch (...) {
        }
      }
      continue;
    }
    try {
      bank.samples.push_back(sample);
      if (named && !bank.fileNames.empty()) bank.sampleNames.push_back(bank.fileNames[i]);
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

void CreateSamplesOf(const AudioLibrary& audio, std::array<CategoryBanks, kCategoryCount>& banks,
                     SoundBank& damage, std::vector<RefusedSoundFile>* refused) {
  for (CategoryBanks& category : banks) {
    for (int slot = 0; slot < kSlotCount; ++slot)
      CreateSamples(BankAt(category, slot), audio, refused);
  }
  CreateSamples(damage, audio, refused);
}

}  // namespace tessaline
