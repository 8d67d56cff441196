// Which banks the game can play at all: for a character in water the host plays its own
// steps, sprint steps and landings, so of sounds\water\ only the player's jump is heard.
#pragma once

namespace tessaline::tools {

// Null when the game can play slot (a BankSlot, 0..7) of category (a SoundCategoryTable
// index); otherwise why it never does, as one sentence for a report.
const char* WhyBankNeverPlays(int category, int slot);

}  // namespace tessaline::tools
