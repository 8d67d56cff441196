/*
 * Checks Printable against fixed pairs of input and output, and WhyBankNeverPlays over every
 * category and slot, where a null result means that the bank can play.
 */
#include <gtest/gtest.h>

#include <string>

#include "audio/sound_bank.hpp"
#include "bank_use.hpp"
#include "catalog/sound_categories.hpp"
#include "printable.hpp"

namespace tessaline::tools {
namespace {

using namespace std::string_literals;

TEST(Printable, EscapesControlCharactersOnly) {
  // Strings, not char pointers, because one input holds a NUL byte: "a\0b"s keeps all three bytes.
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"walk_l_01.wav", "walk_l_01.wav"},
      {"C:\\Games\\sounds\\grass", "C:\\Games\\sounds\\grass"},  // a path keeps its separators
      {"walk_l_\x1b[2J\x1b[31mRED\n.wav", "walk_l_\\x1b[2J\\x1b[31mRED\\x0a.wav"},
      {"a\0b"s, "a\\x00b"},
      {"tab\there\x7f", "tab\\x09here\\x7f"},
      {"gr\xc3\xa4s", "gr\xc3\xa4s"},  // UTF-8 stays readable
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.in), c.out);
}

TEST(WhyBankNeverPlays, OnlyWaterBanksOtherThanTheJump) {
  // Looked up by name, so the test does not depend on the order of the categories.
  const int water = FindSoundCategory("water");
  for (int category = 0; category < kCategoryCount; ++category) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      bool never = WhyBankNeverPlays(category, slot) != nullptr;
      EXPECT_EQ(never, category == water && slot != kJumpSlot) << category << " " << slot;
    }
  }
}

}  // namespace
}  // namespace tessaline::tools
