#include "platform/pe_exports.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tessaline::test {
namespace {

void Put32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put16(std::vector<uint8_t>& image, size_t at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Offsets of this fixture: a loaded 32-bit library of 0x3000 bytes, its headers in the first
// 0x400, one readable section from 0x1000 holding a sound export directory of two names.
constexpr size_t kOptional = 0x40 + 24;
constexpr size_t kSection = kOptional + 224;
constexpr uint32_t kDirectory = 0x1000;
constexpr uint32_t kFunctions = 0x1040, kNames = 0x1050, kOrdinals = 0x1060;

std::vector<uint8_t> LoadedLibrary() {
  std::vector<uint8_t> image(0x3000, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, 0x40);
  std::memcpy(image.data() + 0x40, "PE\0\0", 4);
  Put16(image, 0x44, 0x14C);
  Put16(image, 0x46, 1);    // sections
  Put16(image, 0x54, 224);  // optional header size
  Put16(image, kOptional, 0x10B);
  Put32(image, kOptional + 56, 0x3000);  // SizeOfImage
  Put32(image, kOptional + 60, 0x400);   // SizeOfHeaders
  Put32(image, kOptional + 92, 16);
  Put32(image, kOptional + 96, kDirectory);
  Put32(image, kOptional + 100, 0x200);
  std::memcpy(image.data() + kSection, ".edata", 6);
  Put32(image, kSection + 8, 0x2000);  // virtual size
  Put32(image, kSection + 12, 0x1000);
  Put32(image, kSection + 36, 0x40000040);  // initialised data, readable
  Put32(image, kDirectory + 12, 0x1100);
  Put32(image, kDirectory + 20, 2);
  Put32(image, kDirectory + 24, 2);
  Put32(image, kDirectory + 28, kFunctions);
  Put32(image, kDirectory + 32, kNames);
  Put32(image, kDirectory + 36, kOrdinals);
  Put32(image, kFunctions, 0x2000);
  Put32(image, kFunctions + 4, 0x2010);
  Put32(image, kNames, 0x1080);
  Put32(image, kNames + 4, 0x1090);
  Put16(image, kOrdinals, 0);
  Put16(image, kOrdinals + 2, 1);
  std::memcpy(image.data() + 0x1080, "BASS_Init", 9);
  std::memcpy(image.data() + 0x1090, "BASS_Play", 9);
  std::memcpy(image.data() + 0x1100, "bass.dll", 8);
  return image;
}

std::string DamageOf(const std::vector<uint8_t>& image) {
  ImageLayout layout;
  std::string error;
  if (!LoadedImageLayout(image.data(), layout, error)) return "headers: " + error;
  return ExportTableDamage(layout);
}

TEST(ExportTable, ASoundTablePasses) {
  std::vector<uint8_t> image = LoadedLibrary();
  EXPECT_EQ(DamageOf(image), "");
  ImageLayout layout;
  std::string error;
  ASSERT_TRUE(LoadedImageLayout(image.data(), layout, error));
  EXPECT_EQ(layout.imageSize, 0x3000u);
  EXPECT_EQ(layout.exportRva, kDirectory);
  ASSERT_EQ(layout.spans.size(), 2u);  // the headers and the section
  // No export directory at all: nothing to walk, nothing to fear.
  Put32(image, kOptional + 96, 0);
  EXPECT_EQ(DamageOf(image), "");
}

// Each damage a walk of the table would read past the image by, with the words that say so.
TEST(ExportTable, EveryTableNameAndCountMustFitTheImage) {
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool wide;  // a 32-bit field (else 16-bit)
    const char* reason;
  };
  const Case cases[] = {
      {"ordinals far outside", kDirectory + 36, 0x7FFFFFF0, true, "table of 2 name ordinals"},
      {"no functions behind the names", kDirectory + 20, 0, true, "ordinal 0, past its 0"},
      {"an ordinal past the functions", kOrdinals + 2, 2, false, "export name 1 has ordinal 2"},
      {"names far outside", kDirectory + 32, 0xFFFFFFFC, true, "table of 2 names"},
      {"a count that overflows 32 bits", kDirectory + 24, 0x40000001, true, "names"},
      {"functions at the image's end", kDirectory + 28, 0x2FFC, true, "table of 2 functions"},
      {"a name outside", kNames + 4, 0x3000, true, "export name 1 (at 0x3000)"},
      {"a name in the headers' gap", kNames, 0x0800, true, "export name 0 (at 0x800)"},
      {"a function outside", kFunctions + 4, 0x12345678, true, "function 1 (at 0x12345678)"},
      {"the directory outside", kOptional + 96, 0x2FF0, true, "export directory (at 0x2FF0)"},
      {"a directory size that wraps", kOptional + 100, 0xFFFFF001, true, "runs past the image"},
      {"its own name outside", kDirectory + 12, 0x4000, true, "own name"},
      {"a section not readable", kSection + 36, 0x00000040, true, "export directory"},
      {"a section past the image", kOptional + 56, 0x2000, true, "outside the image"},
      {"headers past their size", kOptional + 60, 0x100, true, "headers:"},
      {"no PE header", 0x3C, 0x0FF0, true, "headers: no PE header"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = LoadedLibrary();
    if (c.wide) {
      Put32(image, c.at, c.value);
    } else {
      Put16(image, c.at, static_cast<uint16_t>(c.value));
    }
    std::string damage = DamageOf(image);
    EXPECT_NE(damage.find(c.reason), std::string::npos) << c.what << ": " << damage;
  }
}

// A name that runs to the last byte of the image with no zero is not a name.
TEST(ExportTable, ANameMustEndInsideTheImage) {
  std::vector<uint8_t> image = LoadedLibrary();
  std::memset(image.data() + 0x2FF0, 'A', 0x10);
  Put32(image, kNames + 4, 0x2FF0);
  EXPECT_NE(DamageOf(image).find("export name 1"), std::string::npos);
  image[0x2FFF] = 0;
  EXPECT_EQ(DamageOf(image), "");
}

// A forwarder (an address inside the directory) is a name too, and must end in the image.
TEST(ExportTable, AForwarderMustEndInsideTheImage) {
  std::vector<uint8_t> image = LoadedLibrary();
  Put32(image, kOptional + 100, 0x2000);  // the directory spans the whole section
  std::memset(image.data() + 0x2010, 'F', 0xFF0);
  EXPECT_NE(DamageOf(image).find("forwarder of function 1"), std::string::npos);
  image[0x2020] = 0;
  EXPECT_EQ(DamageOf(image), "");
}

// Layouts need not be one piece: the doctor's is the file's sections, each where it lies.
TEST(ExportTable, TablesMustLieInsideOneSpan) {
  std::vector<uint8_t> image = LoadedLibrary();
  ImageLayout layout;
  std::string error;
  ASSERT_TRUE(LoadedImageLayout(image.data(), layout, error));
  // The section cut in two at 0x1054: the names table (0x1050..0x1057) straddles the cut.
  layout.spans[1].size = 0x54;
  layout.spans.push_back({0x1054, 0x1FAC, image.data() + 0x1054});
  EXPECT_NE(ExportTableDamage(layout).find("table of 2 names"), std::string::npos);
  layout.spans[1].size = 0x2000;
  layout.spans.pop_back();
  EXPECT_EQ(ExportTableDamage(layout), "");
}

}  // namespace
}  // namespace tessaline::test
