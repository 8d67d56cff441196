/*
 * Checks the export directory of a PE image by following its offsets only where the image is known
 * to hold bytes. LoadedImageLayout turns the headers of a mapped image into an ImageLayout, and
 * ExportTableDamage walks the directory through that layout, returning at the first fault it
 * finds. Both depend on the spans: At and TextAt turn a relative address into a pointer only when
 * a span covers it. The layout borrows the image's memory, so the image must stay mapped while the
 * layout is in use.
 */
#include "platform/pe_exports.hpp"

#include <cstdio>
#include <cstring>

namespace tessaline {

namespace {

constexpr uint32_t kSectionReadable = 0x40000000;  // IMAGE_SCN_MEM_READ

// Built from single bytes, so neither alignment nor host byte order matters: 4D 5A gives 0x5A4D.
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The count bytes at rva when they lie whole inside one span and inside the image; null
// otherwise. Sums in 64 bits: no offset in the file can wrap them.
const uint8_t* At(const ImageLayout& layout, uint32_t rva, uint64_t count) {
  // For rva 0xFFFFFFF0 and count 0x20 the sum is 0x100000010 and is refused; in 32 bits it would
  // wrap to 0x10 and pass.
  if (static_cast<uint64_t>(rva) + count > layout.imageSize) return nullptr;
  for (const ImageSpan& span : layout.spans) {
    if (rva >= span.rva &&
        static_cast<uint64_t>(rva) + count <= static_cast<uint64_t>(span.rva) + span.size) {
      return span.bytes + (rva - span.rva);
    }
  }
  return nullptr;
}

// Whether a text at rva ends (with its zero) inside the span and the image that hold rva.
bool TextAt(const ImageLayout& layout, uint32_t rva) {
  if (rva >= layout.imageSize) return false;
  for (const ImageSpan& span : layout.spans) {
    // The subtraction cannot wrap, because the first test has already ruled out an rva below the
    // span.
    if (rva < span.rva || rva - span.rva >= span.size) continue;
    uint64_t left = static_cast<uint64_t>(span.rva) + span.size - rva;
    uint64_t inImage = static_cast<uint64_t>(layout.imageSize) - rva;
    if (inImage < left) left = inImage;
    return std::memchr(span.bytes + (rva - span.rva), 0, static_cast<size_t>(left)) != nullptr;
  }
  return false;
}

// Arguments must fit the printf format exactly; text beyond 199 characters is cut.
template <typename... Args>
std::string Say(const char* format, Args... args) {
  char text[200];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace

std::string ExportTableDamage(const ImageLayout& layout) {
  if (layout.exportRva == 0) return "";
  const uint8_t* directory = At(layout, layout.exportRva, 40);
  if (directory == nullptr) {
    return Say("its export directory (at 0x%X) lies outside the image (0x%X bytes)",
               layout.exportRva, layout.imageSize);
  }
  // Only the first 40 bytes must lie in one span, but the whole size must fit the image, since it
  // also decides below what counts as a forwarder.
  if (static_cast<uint64_t>(layout.exportRva) + layout.exportSize > layout.imageSize) {
    return Say("its export directory (0x%X bytes at 0x%X) runs past the image (0x%X bytes)",
               layout.exportSize, layout.exportRva, layout.imageSize);
  }
  uint32_t name = Le32(directory + 12);
  uint32_t functionCount = Le32(directory + 20);
  uint32_t nameCount = Le32(directory + 24);
  uint32_t functionsRva = Le32(directory + 28);
  uint32_t namesRva = Le32(directory + 32);
  uint32_t ordinalsRva = Le32(directory + 36);
  if (name != 0 && !TextAt(layout, name)) {
    return Say("the library's own name (at 0x%X) lies outside the image", name);
  }
  // The 64-bit product matters: 0x40000001 entries need 0x100000004 bytes, which 32 bits would
  // shrink to 4.
  const uint8_t* functions = At(layout, functionsRva, uint64_t{4} * functionCount);
  // At may return null for an empty table with a meaningless address, so null counts as damage
  // only when there are entries.
  if (functionCount != 0 && functions == nullptr) {
    return Say("its table of %u functions (at 0x%X) lies outside the image (0x%X bytes)",
               functionCount, functionsRva, layout.imageSize);
  }
  const uint8_t* names = At(layout, namesRva, uint64_t{4} * nameCount);
  const uint8_t* ordinals = At(layout, ordinalsRva, uint64_t{2} * nameCount);
  if (nameCount != 0 && names == nullptr) {
    return Say("its table of %u names (at 0x%X) lies outside the image (0x%X bytes)", nameCount,
               namesRva, layout.imageSize);
  }
  if (nameCount != 0 && ordinals == nullptr) {
    return Say("its table of %u name ordinals (at 0x%X) lies outside the image (0x%X bytes)",
               nameCount, ordinalsRva, layout.imageSize);
  }
  for (uint32_t i = 0; i < nameCount; ++i) {
    uint32_t at = Le32(names + 4 * static_cast<size_t>(i));
    if (!TextAt(layout, at)) return Say("export name %u (at 0x%X) lies outside the image", i, at);
    uint16_t ordinal = Le16(ordinals + 2 * static_cast<size_t>(i));
    // The ordinal is a zero-based index into the function table, without the directory's ordinal
    // base: with 5 functions, 4 passes and 5 does not.
    if (ordinal >= functionCount) {
      return Say("export name %u has ordinal %u, past its %u functions", i, ordinal, functionCount);
    }
  }
  for (uint32_t i = 0; i < functionCount; ++i) {
    uint32_t at = Le32(functions + 4 * static_cast<size_t>(i));
    if (at == 0) continue;  // an unused ordinal
    // Only the image bound is tested for an ordinary function, since its bytes are not read here
    // and may lie in a section without a span.
    if (at >= layout.imageSize) {
      return Say("function %u (at 0x%X) lies outside the image (0x%X bytes)", i, at,
                 layout.imageSize);
    }
    // An address inside the directory is a forwarder: the name of another library's entry.
    bool forwarder = at >= layout.exportRva && at - layout.exportRva < layout.exportSize;
    if (forwarder && !TextAt(layout, at)) {
      return Say("the forwarder of function %u (at 0x%X) lies outside the image", i, at);
    }
  }
  return "";
}

// On false, use only error: imageSize may already be set when a later check fails.
bool LoadedImageLayout(const uint8_t* base, ImageLayout& layout, std::string& error) {
  layout = ImageLayout{};
  // The loader maps the headers' first page whatever they say; nothing beyond it is read
  // until SizeOfHeaders says it is there.
  constexpr uint32_t kFirstPage = 0x1000;
  if (base == nullptr || base[0] != 'M' || base[1] != 'Z') {
    error = "no MZ header";
    return false;
  }
  uint32_t pe = Le32(base + 0x3C);
  // The limit is 4008: 24 bytes of signature and file header plus 64 of optional header then still
  // fit in the page, enough for the reads up to offset 60.
  if (pe > kFirstPage - 24 - 64 || std::memcmp(base + pe, "PE\0\0", 4) != 0) {
    error = "no PE header in the first page";
    return false;
  }
  uint16_t sectionCount = Le16(base + pe + 6);
  uint16_t optionalSize = Le16(base + pe + 20);
  const uint8_t* optional = base + pe + 24;
  uint16_t magic = Le16(optional);
  if (magic != 0x10B && magic != 0x20B) {
    error = "damaged optional header";
    return false;
  }
  layout.imageSize = Le32(optional + 56);
  uint32_t headersSize = Le32(optional + 60);
  // With pe at 128, an optional header of 240 bytes and 5 sections, the headers end at 128 + 24 +
  // 240 + 200 = 592.
  uint64_t headersEnd = uint64_t{pe} + 24 + optionalSize + uint64_t{40} * sectionCount;
  if (headersEnd > headersSize || headersSize > layout.imageSize) {
    error = "headers larger than they say";
    return false;
  }
  // From here every header byte read lies inside SizeOfHeaders, which the loader maps.
  uint32_t countAt = magic == 0x20B ? 108 : 92;
  // The directory count sits at 92 in PE32 and 108 in PE32+, and its own four bytes must fit
  // before it is read.
  if (optionalSize < countAt + 4) {
    error = "damaged optional header";
    return false;
  }
  layout.spans.push_back({0, headersSize, base});
  // The export entry is the first directory, eight bytes right after the count. When it is absent,
  // exportRva stays 0 and ExportTableDamage passes the image.
  if (Le32(optional + countAt) >= 1 && optionalSize >= countAt + 12) {
    layout.exportRva = Le32(optional + countAt + 4);
    layout.exportSize = Le32(optional + countAt + 8);
  }
  // The section table follows the declared size of the optional header, not a fixed one.
  const uint8_t* table = optional + optionalSize;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    const uint8_t* s = table + 40 * static_cast<size_t>(i);
    uint32_t virtualSize = Le32(s + 8), rva = Le32(s + 12), rawSize = Le32(s + 16);
    uint32_t extent = virtualSize != 0 ? virtualSize : rawSize;
    // A section that is not readable is mapped without access: never a place to read from.
    if ((Le32(s + 36) & kSectionReadable) == 0) continue;
    // Such a section is left out instead of failing the layout; an export table or name that
    // points into it is then refused for want of a span.
    if (static_cast<uint64_t>(rva) + extent > layout.imageSize) continue;
    // In a loaded image, a section's bytes lie at base plus its rva, not at its file offset.
    layout.spans.push_back({rva, extent, base + rva});
  }
  return true;
}

}  // namespace tessaline
