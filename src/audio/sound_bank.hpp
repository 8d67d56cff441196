// The sound files beside the module: found and read at load, turned into samples at binding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "catalog/sound_categories.hpp"
#include "platform/os.hpp"

namespace tessaline {

struct AudioLibrary;
class TakeNames;

// No step needs a longer file (64 MiB is six minutes of 44.1 kHz 16-bit stereo): one is not
// read, as if unreadable, so that a raw recording left in a bank cannot fill the game's
// address space. Loading stops taking files once all of them together reach the second.
constexpr uint64_t kMaxSoundFileBytes = 64ull << 20;
constexpr uint64_t kMaxLoadedSoundBytes = 256ull << 20;

// One sound file of a bank: its bytes from load until binding, then the library's sample.
struct Take {
  std::vector<uint8_t> bytes;  // the whole file; filled at load, released at binding
  uint32_t sample = 0;         // the library's handle once bound; 0 before
  uint16_t name = 0;           // its name below sounds\ (TakeNames); 0: not named
};

struct SoundBank {
  // In file order. At load every file read; after binding only those the library took, each
  // with its sample and without its bytes.
  std::vector<Take> takes;
  int32_t lastIndex = -1;  // take played last; guarded by playbackLock
};

// Takes that are samples already, for banks set up without files (tests, tools, benchmarks).
inline std::vector<Take> SampleTakes(std::initializer_list<uint32_t> samples) {
  std::vector<Take> takes;
  for (uint32_t sample : samples) takes.push_back(Take{{}, sample, 0});
  return takes;
}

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
constexpr int kSlotCount = 8;

// The slots in BankSlot order: the name the log and the tools print, the file pattern of
// the bank, and what the game plays from it.
struct BankSlotInfo {
  const char* name;
  const char* pattern;
  const char* meaning;
};
constexpr BankSlotInfo kBankSlots[kSlotCount] = {
    {"walk_l", "walk_l_*.wav", "walking, left foot"},
    {"walk_r", "walk_r_*.wav", "walking, right foot"},
    {"run_l", "run_l_*.wav", "running, left foot"},
    {"run_r", "run_r_*.wav", "running, right foot"},
    {"sprint_l", "sprint_l_*.wav", "sprinting, left foot"},
    {"sprint_r", "sprint_r_*.wav", "sprinting, right foot"},
    {"jump", "jump_*.wav", "the player's jump"},
    {"land", "land_*.wav", "landings"},
};

// The patterns alone, for the callers that only search; also a plain pointer to them.
struct BankPatterns {
  const char* items[kSlotCount];
  constexpr const char* const& operator[](int slot) const { return items[slot]; }
  constexpr const char* const* begin() const { return items; }
  constexpr const char* const* end() const { return items + kSlotCount; }
  constexpr size_t size() const { return kSlotCount; }
  constexpr operator const char* const*() const { return items; }
};
constexpr BankPatterns kBankPatterns = [] {
  BankPatterns patterns{};
  for (int slot = 0; slot < kSlotCount; ++slot) patterns.items[slot] = kBankSlots[slot].pattern;
  return patterns;
}();

// The eight banks of one category: six step banks, then jump and land.
struct CategoryBanks {
  std::array<SoundBank, 6> steps;
  SoundBank jump;
  SoundBank land;
};

// Bank of a slot 0..7. Inline: every played step picks its bank through it.
inline SoundBank& BankAt(CategoryBanks& banks, int slot) {
  if (slot == kJumpSlot) return banks.jump;
  if (slot == kLandSlot) return banks.land;
  return banks.steps[static_cast<size_t>(slot)];
}
inline const SoundBank& BankAt(const CategoryBanks& banks, int slot) {
  return BankAt(const_cast<CategoryBanks&>(banks), slot);
}

// The banks a reload replaces as a whole.
struct BankSet {
  std::array<CategoryBanks, kCategoryCount> categoryBanks;
  SoundBank damageBank;
};

// A sound file loading did not take.
struct UnreadSoundFile {
  std::string path;
  FileRead reason = FileRead::ok;  // ok: the file was there but empty
  bool overTotal = false;          // it did not fit in what is left of kMaxLoadedSoundBytes
  uint64_t bytes = 0;              // its size, when it was too large
};

// One load of the sound folders below modDir: where from, who names the takes (null: no
// names kept), and, as it goes, the bytes taken and the files left.
struct BankLoad {
  Platform& platform;
  std::string modDir;
  TakeNames* names = nullptr;
  uint64_t loadedBytes = 0;
  std::vector<UnreadSoundFile> unread;
};

// A file's name below the sounds folder, as the log names it.
std::string NameBelowSounds(const std::string& modDir, const std::string& path);

void ReadSoundFile(BankLoad& load, SoundBank& bank, const std::string& path);
void LoadBankFiles(BankLoad& load, SoundBank& bank, const std::string& directory,
                   const char* pattern);
void LoadBanksInto(BankLoad& load, std::array<CategoryBanks, kCategoryCount>& banks,
                   SoundBank& damage);

// A file the library refused as a sample: its name id (0: unnamed) and the library's code.
struct RefusedSoundFile {
  uint16_t name = 0;
  int32_t errorCode = 0;
};

// The bank's takes become samples and their bytes are released; a take the library refused
// is dropped. refused: where each refusal goes with its code; null asks the library for
// nothing but the loads.
void CreateSamples(SoundBank& bank, const AudioLibrary& audio,
                   std::vector<RefusedSoundFile>* refused = nullptr);
void CreateSamplesOf(const AudioLibrary& audio, std::array<CategoryBanks, kCategoryCount>& banks,
                     SoundBank& damage, std::vector<RefusedSoundFile>* refused);

// Whether banks can play: the fallback ground has running steps for every empty bank to
// fall back on. Start-up, reload and the tools judge a set of banks by this alone.
inline bool BanksReady(const std::array<CategoryBanks, kCategoryCount>& banks) {
  return !BankAt(banks[kFallbackGround], kRunLeft).takes.empty();
}

}  // namespace tessaline
