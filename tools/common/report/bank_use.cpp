/*
 * Gives one fixed reason for every slot but the jump of a single category, and null for all other
 * pairs.
 */
#include "bank_use.hpp"

#include "audio/sound_bank.hpp"
#include "catalog/sound_categories.hpp"

namespace tessaline::tools {

const char* WhyBankNeverPlays(int category, int slot) {
  if (category == kHostPlaysGround && slot != kJumpSlot) {
    return "in water the game plays its own steps and landings; only the player's jump "
           "plays from water";
  }
  return nullptr;
}

}  // namespace tessaline::tools
