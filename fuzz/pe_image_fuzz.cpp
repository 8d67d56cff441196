// Any bytes as a program or library: the PE reader never reads outside them, and the bytes it
// reports at an address come from the file or are the zeros a section reserves. The same bytes
// as a loaded image: the module's export table rule reads nothing outside the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pe_image.hpp"

using namespace tessaline;

namespace {

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// As the module reads a loaded library: the headers' first page is always there, and what
// lies up to SizeOfHeaders and SizeOfImage is mapped. Bytes that say more than they hold are
// not an image the system could have loaded, and are left out.
void AsLoadedImage(const uint8_t* data, size_t size) {
  std::vector<uint8_t> memory(data, data + size);
  if (memory.size() < 0x1000) memory.resize(0x1000, 0);
  uint32_t pe = Le32(memory, 0x3C);
  if (pe > 0x1000 - 24 - 64) return;
  if (Le32(memory, pe + 24 + 60) > memory.size() || Le32(memory, pe + 24 + 56) > memory.size())
    return;
  ImageLayout layout;
  std::string error;
  if (LoadedImageLayout(memory.data(), layout, error)) ExportTableDamage(layout);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AsLoadedImage(data, size);
  std::vector<uint8_t> file(data, data + size);
  PeImage image;
  std::string error;
  if (!ParsePeImage(file, image, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  // The module's hook sites, the image's base and each section's first and last bytes.
  std::vector<uint64_t> addresses = {0x4E13A0, 0x4E18E0, 0x52B730, image.imageBase};
  for (const PeSection& s : image.sections) {
    addresses.push_back(image.imageBase + s.virtualAddress);
    addresses.push_back(image.imageBase + s.virtualAddress + s.virtualSize - 1);
  }
  for (uint64_t address : addresses) {
    uint8_t bytes[27];
    for (size_t count : {1, 9, 27}) ReadImageBytes(image, file, address, bytes, count);
  }
  // The module's export table rule over the file's sections.
  ExportTableDamage(FileImageLayout(image, file));
  for (const std::string& name : PeExportNames(image, file)) {
    if (name.size() > size) std::abort();
  }
  return 0;
}
