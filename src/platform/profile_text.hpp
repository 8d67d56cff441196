// The private-profile (INI) lookup over a file's text, as GetPrivateProfileStringA does it;
// the POSIX platform reads profile strings through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaline {

// Copies the value of key in section (or defaultValue) into buffer, cut to size - 1
// characters and terminated; returns the number of characters copied.
uint32_t ProfileStringFromText(const char* text, size_t length, const char* section,
                               const char* key, const char* defaultValue, char* buffer,
                               uint32_t size);

}  // namespace tessaline
