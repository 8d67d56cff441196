#include "platform/profile_text.hpp"

#include <cstring>

namespace tessaline {

// Placeholder until the full INI rules land: always the default.
uint32_t ProfileStringFromText(const char*, size_t, const char*, const char*,
                               const char* defaultValue, char* buffer, uint32_t size) {
  if (size == 0) return 0;
  size_t n = std::strlen(defaultValue);
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, defaultValue, n);
  buffer[n] = '\0';
  return static_cast<uint32_t>(n);
}

}  // namespace tessaline
