/*
 * Copies the text byte by byte, writing a control byte as four characters: a newline becomes \x0a.
 */
#include "printable.hpp"

#include <cstdio>

namespace tessaline::tools {

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      // Four characters and the terminator.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tessaline::tools
