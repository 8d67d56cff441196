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

// What acts on a terminal beyond the C0 controls: the C1 controls (U+009B is CSI, so
// "U+009B 2J" clears the screen), the bidirectional overrides and isolates, which show the
// rest of a line reversed; and bytes that are no UTF-8, which a terminal may take for C1.
TEST(Printable, EscapesC1BidiAndInvalidUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"walk_l_\xc2\x9b"
       "2J.wav",
       "walk_l_\\u{009b}2J.wav"},
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u{0080}\\u{009f}\xc2\xa0"},  // U+00A0 is no control
      {"walk_l_\xe2\x80\xaev.wav", "walk_l_\\u{202e}v.wav"},       // right-to-left override
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u{202a}\\u{202b}\\u{202c}\\u{202d}"},
      {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u{2066}x\\u{2069}"},   // isolates
      {"\xe2\x80\xa8", "\\u{2028}"},                          // a line separator
      {"\xe2\x80\xa9\xe2\x81\xa5", "\\u{2029}\xe2\x81\xa5"},  // U+2065 stays
      {"\x9b"
       "2J",
       "\\x9b2J"},                          // a lone C1 byte, as an 8-bit terminal reads it
      {"a\xc2", "a\\xc2"},                  // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},           // overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},                        // past U+10FFFF
      {"\xf0\x9f\x98\x80 \xe6\x97\xa5", "\xf0\x9f\x98\x80 \xe6\x97\xa5"},  // stays
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.out;
}

TEST(WhyBankNeverPlays, OnlyWaterBanksOtherThanTheJump) {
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
