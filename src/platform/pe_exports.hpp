// Whether a library's export directory can be walked without reading past its image: the
// rule the module applies before it asks the system for an entry point (the system's own
// lookup trusts every offset in it), and the doctor applies to the file on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

// Bytes of an image as the loader lays them out: size bytes at relative address rva.
struct ImageSpan {
  uint32_t rva = 0;
  uint32_t size = 0;
  const uint8_t* bytes = nullptr;
};

// An image as the rule sees it: its size (SizeOfImage), its export directory entry, and the
// spans that hold its bytes (the headers and each section; nothing else may be read).
struct ImageLayout {
  uint32_t imageSize = 0;
  uint32_t exportRva = 0;  // 0: no export directory
  uint32_t exportSize = 0;
  std::vector<ImageSpan> spans;
};

// Why walking the export directory would read outside the image (a table, a name or a count
// that does not fit, a sum that overflows, an ordinal past the functions); empty when every
// table and every name lies whole inside one span and inside imageSize. An image without an
// export directory passes: it exports nothing.
std::string ExportTableDamage(const ImageLayout& layout);

// The layout of an image the system has loaded at base, from its headers in memory: the
// headers and every readable section. False with the reason when the headers themselves do
// not fit (then nothing past them is read).
bool LoadedImageLayout(const uint8_t* base, ImageLayout& layout, std::string& error);

}  // namespace tessaline
