// Just enough of the PE file format to read a 32-bit program's code bytes at their load
// addresses and a library's export names, from the file on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pe_exports.hpp"

namespace tessaline {

// Larger than any game program or audio library: such a file is not read.
constexpr uint64_t kMaxProgramBytes = 256ull << 20;

struct PeSection {
  std::string name;
  uint32_t virtualAddress = 0;  // relative to the image base
  uint32_t virtualSize = 0;
  uint32_t rawOffset = 0;  // in the file
  uint32_t rawSize = 0;
  uint32_t characteristics = 0;
};

struct PeImage {
  uint16_t machine = 0;  // 0x14C for i386
  bool pe32Plus = false;
  uint64_t imageBase = 0;
  uint32_t imageSize = 0;    // SizeOfImage: the extent the loader reserves
  uint32_t headersSize = 0;  // SizeOfHeaders
  uint32_t exportRva = 0;    // export directory, 0 when there is none
  uint32_t exportSize = 0;
  std::vector<PeSection> sections;
};

// Reads the headers of file; on failure returns false and says why in error.
bool ParsePeImage(const std::vector<uint8_t>& file, PeImage& image, std::string& error);

// Why the loader would refuse the file although its headers parse: a section whose raw data
// runs past the end of the file (a copy or download cut short), or that lies beyond the
// image's size. Empty when every section is whole.
std::string PeImageDamage(const PeImage& image, size_t fileSize);

// Copies count bytes that the loader places at the absolute address `address`. Bytes a
// section reserves beyond its raw data are zero, as after loading. False when any byte lies
// outside every section or outside the file.
bool ReadImageBytes(const PeImage& image, const std::vector<uint8_t>& file, uint64_t address,
                    uint8_t* out, size_t count);

// The image as the module's export table rule sees it once loaded: the headers and each
// readable section, from their bytes in the file (what a section reserves beyond its raw data
// is not there to read).
ImageLayout FileImageLayout(const PeImage& image, const std::vector<uint8_t>& file);

// The names the export directory lists, in its order; empty when it has none or is damaged.
std::vector<std::string> PeExportNames(const PeImage& image, const std::vector<uint8_t>& file);

}  // namespace tessaline
