// Any file text, any names: the profile reader stays inside the text and the buffer, always
// terminates, and reports the length it wrote.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/profile_text.hpp"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Lookup(const char* text, size_t length, const char* section, const char* key,
            const char* defaultValue, uint32_t size) {
  // Exactly size bytes, so that the sanitizer sees a write one past the end.
  std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
  std::memset(buffer.get(), 0x5A, size == 0 ? 1 : size);
  uint32_t got = tessaline::ProfileStringFromText(text, length, section, key, defaultValue,
                                                  buffer.get(), size);
  if (size == 0) {
    Check(got == 0 && buffer[0] == 0x5A);
    return;
  }
  Check(got < size);
  Check(buffer[got] == '\0');
  Check(std::memchr(buffer.get(), '\0', got) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  // A name taken from the input's first line reaches names the fixed ones never match.
  std::string ownKey;
  if (size > 0) ownKey.assign(text, strnlen(text, size < 24 ? size : 24));
  ownKey = ownKey.substr(0, ownKey.find_first_of("\r\n"));
  static const uint32_t sizes[] = {0, 1, 2, 3, 7, 32};
  const char* sections[] = {"Tessaline", "", ownKey.c_str()};
  const char* keys[] = {"Walk", "", ownKey.c_str()};
  const char* defaults[] = {"", "\"q\"", "ab  ", "   "};
  for (const char* section : sections) {
    for (const char* key : keys) {
      for (uint32_t bufferSize : sizes) {
        Lookup(text, size, section, key, defaults[bufferSize % 4], bufferSize);
      }
    }
  }
  Lookup(nullptr, 0, "Tessaline", "Walk", "\"q\"", 2);
  Lookup(text, size, nullptr, "Walk", "ab", 3);
  return 0;
}
