#include "audio/sound_bank.hpp"

namespace tessaline {

SoundBank& BankAt(CategoryBanks& banks, int slot) {
  if (slot == kJumpSlot) return banks.jump;
  if (slot == kLandSlot) return banks.land;
  return banks.steps[static_cast<size_t>(slot)];
}

const SoundBank& BankAt(const CategoryBanks& banks, int slot) {
  return BankAt(const_cast<CategoryBanks&>(banks), slot);
}

}  // namespace tessaline
