/*
 * Reads the headers of a Windows program from a byte vector and answers questions about the image
 * it would make in memory. Parsing must succeed first: it fills the PeImage whose section list the
 * other functions use to turn image addresses into file offsets. Parsing checks the headers and
 * the section table but not where the sections' data lie, so the damage check judges that
 * separately and each reader tests its own offsets against the file's size.
 */
#include "pe_image.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/sound/byte_order.hpp"

namespace tessaline {

namespace {

// Every read is checked against the file's size: the file may be anything.
bool Fits(const std::vector<uint8_t>& file, uint64_t offset, uint64_t count) {
  // Written as a subtraction so that offset + count cannot overflow; the first test keeps the
  // subtraction from wrapping. In a file of 100 bytes, 20 bytes at 90 fail because only 10 remain.
  return offset <= file.size() && count <= file.size() - offset;
}

// Does no bounds check: the caller must have covered both bytes with Fits.
uint16_t Le16(const std::vector<uint8_t>& f, size_t at) {
  return tools::Le16(f.data() + at);
}

// As with Le16, the caller must have checked the four bytes.
uint32_t Le32(const std::vector<uint8_t>& f, size_t at) {
  return tools::Le32(f.data() + at);
}

// The file offset of an image-relative address, or false when no section's raw data holds
// it. zeroFill is set for addresses a section covers only in memory.
bool RvaToOffset(const PeImage& image, uint64_t rva, uint64_t& offset, bool& zeroFill) {
  for (const PeSection& s : image.sections) {
    // A virtual size of 0 means the raw size counts as the section's extent.
    uint64_t extent = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    if (rva < s.virtualAddress || rva >= static_cast<uint64_t>(s.virtualAddress) + extent) {
      continue;
    }
    uint64_t within = rva - s.virtualAddress;
    // For a section at 0x1000 with virtual size 0x300, raw size 0x200 and raw offset 0x400,
    // address 0x1010 gives offset 0x410, while 0x1210 is 0x210 within and so zero-filled. The
    // offset is of no use when zeroFill is set.
    zeroFill = within >= s.rawSize;
    offset = static_cast<uint64_t>(s.rawOffset) + within;
    return true;
  }
  return false;
}

}  // namespace

// On failure error says why and image may be partly filled; on success error is left alone.
bool ParsePeImage(const std::vector<uint8_t>& file, PeImage& image, std::string& error) {
  image = PeImage{};
  // 64 bytes are the whole DOS header, which also covers the four bytes read at 0x3C.
  if (!Fits(file, 0, 64) || file[0] != 'M' || file[1] != 'Z') {
    error = "not a Windows program (no MZ header)";
    return false;
  }
  uint32_t pe = Le32(file, 0x3C);
  // 24 bytes are the 4-byte signature and the 20-byte file header, enough for the three fields
  // read next.
  if (!Fits(file, pe, 24) || std::memcmp(file.data() + pe, "PE\0\0", 4) != 0) {
    error = "not a Windows program (no PE header)";
    return false;
  }
  image.machine = Le16(file, pe + 4);
  uint16_t sectionCount = Le16(file, pe + 6);
  uint16_t optionalSize = Le16(file, pe + 20);
  size_t optional = pe + 24;
  if (optionalSize < 2 || !Fits(file, optional, optionalSize)) {
    error = "damaged PE header (optional header)";
    return false;
  }
  uint16_t magic = Le16(file, optional);
  if (magic != 0x10B && magic != 0x20B) {
    error = "damaged PE header (unknown optional header kind)";
    return false;
  }
  image.pe32Plus = magic == 0x20B;
  // Image base, the number of data directories, and where they start, by header kind.
  size_t baseAt = image.pe32Plus ? 24 : 28;
  size_t countAt = image.pe32Plus ? 108 : 92;
  size_t directoriesAt = countAt + 4;
  // Reaching the directories (offset 96 or 112) means that the base, both sizes and the directory
  // count lie inside the header too, since they all come before them.
  if (optionalSize < directoriesAt) {
    error = "damaged PE header (optional header too short)";
    return false;
  }
  if (image.pe32Plus) {
    image.imageBase = static_cast<uint64_t>(Le32(file, optional + baseAt)) |
                      static_cast<uint64_t>(Le32(file, optional + baseAt + 4)) << 32;
  } else {
    image.imageBase = Le32(file, optional + baseAt);
  }
  // SizeOfImage sits at the same place in both header kinds.
  if (optionalSize >= 60) image.imageSize = Le32(file, optional + 56);
  if (optionalSize >= 64) image.headersSize = Le32(file, optional + 60);
  uint32_t directoryCount = Le32(file, optional + countAt);
  // The export directory is the first entry, 8 bytes of address and size. Without it exportRva
  // stays 0, which PeExportNames takes as no exports.
  if (directoryCount >= 1 && optionalSize >= directoriesAt + 8) {
    image.exportRva = Le32(file, optional + directoriesAt);
    image.exportSize = Le32(file, optional + directoriesAt + 4);
  }

  size_t table = optional + optionalSize;
  // One test for the whole table of 40-byte entries, so the reads in the loop need none.
  if (!Fits(file, table, static_cast<uint64_t>(sectionCount) * 40)) {
    error = "damaged PE header (section table past the end of the file)";
    return false;
  }
  for (uint16_t i = 0; i < sectionCount; ++i) {
    size_t at = table + static_cast<size_t>(i) * 40;
    PeSection s;
    const char* name = reinterpret_cast<const char*>(file.data() + at);
    // A name that fills all 8 bytes has no terminator, hence the bounded length.
    s.name.assign(name, strnlen(name, 8));
    s.virtualSize = Le32(file, at + 8);
    s.virtualAddress = Le32(file, at + 12);
    s.rawSize = Le32(file, at + 16);
    s.rawOffset = Le32(file, at + 20);
    s.characteristics = Le32(file, at + 36);
    // A section without a file position is uninitialised, whatever size it gives (GNU ld
    // writes one for its bss-like sections); the loader fills it with zeros.
    if (s.rawOffset == 0) s.rawSize = 0;
    image.sections.push_back(s);
  }
  return true;
}

// Returns the first damage found, or an empty string when no section fails either test.
std::string PeImageDamage(const PeImage& image, size_t fileSize) {
  char text[200];
  for (const PeSection& s : image.sections) {
    // Summed in 64 bits, since two 32-bit fields can overflow. A section at 0x400 with 0x200 bytes
    // ends at 0x600, which is damage in a file of 0x500 bytes but not in one of 0x600.
    uint64_t end = static_cast<uint64_t>(s.rawOffset) + s.rawSize;
    if (s.rawSize != 0 && end > fileSize) {
      std::snprintf(text, sizeof text,
                    "section %s holds bytes up to 0x%llX, but the file ends at 0x%zX",
                    s.name.c_str(), static_cast<unsigned long long>(end), fileSize);
      return text;
    }
    uint64_t extent = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    // An image size of 0 gives nothing to compare with, so this test is skipped.
    if (image.imageSize != 0 &&
        static_cast<uint64_t>(s.virtualAddress) + extent > image.imageSize) {
      std::snprintf(text, sizeof text, "section %s lies beyond the image's size 0x%X",
                    s.name.c_str(), image.imageSize);
      return text;
    }
  }
  return "";
}

// Maps each byte on its own, so a range may run from file data into the zero-filled tail or into
// the next section. On false, out may already hold the bytes before the one that failed.
bool ReadImageBytes(const PeImage& image, const std::vector<uint8_t>& file, uint64_t address,
                    uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Below the image base the subtraction further down would wrap to a huge address.
    if (address + i < image.imageBase) return false;
    uint64_t offset = 0;
    bool zeroFill = false;
    if (!RvaToOffset(image, address + i - image.imageBase, offset, zeroFill)) return false;
    if (zeroFill) {
      out[i] = 0;
    } else {
      if (!Fits(file, offset, 1)) return false;
      out[i] = file[offset];
    }
  }
  return true;
}

// The spans point into file's own memory, so file must outlive the layout and must not be resized
// while it is used.
ImageLayout FileImageLayout(const PeImage& image, const std::vector<uint8_t>& file) {
  constexpr uint32_t kSectionReadable = 0x40000000;  // as the loader maps it
  ImageLayout layout;
  layout.imageSize = image.imageSize;
  layout.exportRva = image.exportRva;
  layout.exportSize = image.exportSize;
  auto inFile = [&](uint64_t offset, uint64_t size) {
    // Cuts a range at the end of the file: 0x200 bytes at 0x400 in a file of 0x500 give 0x100, and
    // an offset past the end gives 0.
    if (offset >= file.size()) return uint32_t{0};
    return static_cast<uint32_t>(std::min<uint64_t>(size, file.size() - offset));
  };
  layout.spans.push_back({0, inFile(0, image.headersSize), file.data()});
  for (const PeSection& s : image.sections) {
    if ((s.characteristics & kSectionReadable) == 0 || s.rawSize == 0) continue;
    uint32_t extent = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    // The smaller of the two sizes: raw data past the extent is not part of the section, and the
    // zero-filled tail has no bytes in the file to point to.
    uint32_t size = inFile(s.rawOffset, std::min(extent, s.rawSize));
    if (size != 0) layout.spans.push_back({s.virtualAddress, size, file.data() + s.rawOffset});
  }
  return layout;
}

std::vector<std::string> PeExportNames(const PeImage& image, const std::vector<uint8_t>& file) {
  std::vector<std::string> names;
  uint64_t directory = 0;
  bool zeroFill = false;
  // 40 bytes are the size of the export directory; the name count is read at 24 in it and the
  // address of the name table at 32.
  if (image.exportRva == 0 || !RvaToOffset(image, image.exportRva, directory, zeroFill) ||
      zeroFill || !Fits(file, directory, 40)) {
    return names;
  }
  uint32_t nameCount = Le32(file, directory + 24);
  uint64_t nameTable = 0;
  // Since the whole table must fit in the file, a false count cannot make the loop run past the
  // file's size divided by 4.
  if (nameCount == 0 || !RvaToOffset(image, Le32(file, directory + 32), nameTable, zeroFill) ||
      zeroFill || !Fits(file, nameTable, static_cast<uint64_t>(nameCount) * 4)) {
    return names;
  }
  for (uint32_t i = 0; i < nameCount; ++i) {
    uint64_t name = 0;
    if (!RvaToOffset(image, Le32(file, nameTable + static_cast<uint64_t>(i) * 4), name, zeroFill) ||
        zeroFill || !Fits(file, name, 1)) {
      // A name that cannot be read is skipped, so positions in the result need not match those in
      // the table.
      continue;
    }
    // The name ends at its terminator, at the end of the file or after 256 characters, whichever
    // comes first.
    size_t end = name;
    while (end < file.size() && file[end] != 0 && end - name < 256) ++end;
    names.emplace_back(reinterpret_cast<const char*>(file.data() + name), end - name);
  }
  return names;
}

}  // namespace tessaline
