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
    uint16_t name =
        load.names != nullptr ? load.names->Intern(NameBelowSounds(load.modDir, path)) : 0;
    bank.takes.push_back(Take{std::move(bytes), 0, name});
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
  // Kept takes move down over the refused ones, in file order; a take that is a sample
  // already stays as it is.
  size_t kept = 0;
  for (size_t i = 0; i < bank.takes.size(); ++i) {
    Take& take = bank.takes[i];
    if (take.sample == 0) {
      if (take.bytes.size() > UINT32_MAX) continue;  // the library takes a 32-bit length
      uint32_t sample = audio.BASS_SampleLoad(
          1, take.bytes.data(), 0, static_cast<uint32_t>(take.bytes.size()), 4, kBassSampleOverPos);
      // Swap rather than clear, so the buffer's memory really goes back.
      std::vector<uint8_t>().swap(take.bytes);
      if (sample == 0) {
        if (refused != nullptr) {
          try {
            refused->push_back(RefusedSoundFile{take.name, audio.BASS_ErrorGetCode()});
          } catch (...) {
          }
        }
        continue;
      }
      take.sample = sample;
    }
    if (kept != i) bank.takes[kept] = std::move(take);
    ++kept;
  }
  bank.takes.resize(kept);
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
