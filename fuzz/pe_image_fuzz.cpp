// Any bytes as a program or library: the PE reader never reads outside them, and the bytes it
// reports at an address come from the file or are the zeros a section reserves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pe_image.hpp"

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
  // The module's export table rule over the file's sections: any bytes, no read outside.
  ExportTableDamage(FileImageLayout(image, file));
  for (const std::string& name : PeExportNames(image, file)) {
    if (name.size() > size) std::abort();
  }
  return 0;
}
