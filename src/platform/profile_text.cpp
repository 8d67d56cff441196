#include "platform/profile_text.hpp"

#include <cstring>
#include <string>

namespace tessaline {

namespace {

// A span of bytes that may contain NULs; names and values end at the first one.
struct Piece {
  const char* begin;
  const char* end;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A;
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

Piece Trim(Piece piece) {
  while (piece.begin < piece.end && IsBlank(*piece.begin)) ++piece.begin;
  while (piece.end > piece.begin && IsBlank(piece.end[-1])) --piece.end;
  return piece;
}

Piece CutAtNul(Piece piece) {
  const void* nul = std::memchr(piece.begin, '\0', static_cast<size_t>(piece.end - piece.begin));
  if (nul != nullptr) piece.end = static_cast<const char*>(nul);
  return piece;
}

bool SameName(Piece stored, Piece asked) {
  stored = CutAtNul(stored);
  if (stored.end - stored.begin != asked.end - asked.begin) return false;
  for (const char *a = stored.begin, *b = asked.begin; a < stored.end; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return false;
  }
  return true;
}

// The byte the Windows-1252 code page gives a character: its own code where it has one, the
// best fit Windows picks for the full-width ASCII forms and the minus sign (so that a number
// typed with them still reads), '?' otherwise.
char AnsiByte(uint32_t code) {
  static const uint16_t k80To9F[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  for (int i = 0; i < 32; ++i) {
    if (k80To9F[i] == code) return static_cast<char>(0x80 + i);
  }
  if (code >= 0xFF01 && code <= 0xFF5E) return static_cast<char>(code - 0xFF01 + 0x21);
  if (code == 0x2212) return '-';
  return '?';
}

// One character per UTF-16 unit: a character beyond the basic plane (two units) or a lone
// surrogate comes out as one '?' per unit, as the Windows conversion does.
void AppendUnit(std::string& out, uint32_t code) {
  if (code >= 0x10000) {
    out += "??";
  } else if (code >= 0xD800 && code <= 0xDFFF) {
    out += '?';
  } else {
    out += AnsiByte(code);
  }
}

// UTF-8 as Windows decodes it: a broken sequence becomes one '?' for the lead byte and the
// continuation bytes taken so far; the second byte is taken before an overlong form, a
// surrogate or a value past U+10FFFF is rejected.
std::string DecodeUtf8(const unsigned char* p, const unsigned char* end) {
  std::string out;
  out.reserve(static_cast<size_t>(end - p));
  auto isTrail = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  while (p < end) {
    unsigned char lead = *p++;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      continue;
    }
    int trail = lead >= 0xC2 && lead <= 0xDF   ? 1
                : lead >= 0xE0 && lead <= 0xEF ? 2
                : lead >= 0xF0 && lead <= 0xF4 ? 3
                                               : 0;
    if (trail == 0) {
      out += '?';
      continue;
    }
    uint32_t code = lead & (0x3F >> trail);
    bool good = true;
    for (int i = 0; i < trail; ++i) {
      if (p >= end || !isTrail(*p)) {
        good = false;
        break;
      }
      code = (code << 6) | (*p++ & 0x3Fu);
      if (i == 0) {
        // Checked on the first two bytes: (lead, second) already decide these.
        if ((trail == 2 && (code < 0x20 || (code >= 0x360 && code < 0x380))) ||
            (trail == 3 && (code < 0x10 || code > 0x10F))) {
          good = false;
          break;
        }
      }
    }
    if (good) {
      AppendUnit(out, code);
    } else {
      out += '?';
    }
  }
  return out;
}

std::string DecodeUtf16(const unsigned char* p, const unsigned char* end, bool bigEndian) {
  std::string out;
  out.reserve(static_cast<size_t>(end - p) / 2 + 1);
  while (p < end) {
    // An odd last byte is read as a unit whose other half is zero.
    uint32_t first = p[0];
    uint32_t second = p + 1 < end ? p[1] : 0;
    p += 2;
    uint32_t unit = bigEndian ? (first << 8) | second : (second << 8) | first;
    AppendUnit(out, unit);
  }
  return out;
}

enum class Found { kNoKey, kNoValue, kValue };

// Finds key in the first section named section. value is set for kValue.
Found FindValue(const char* text, size_t length, Piece section, Piece key, Piece& value) {
  const char* p = text;
  const char* end = text + length;
  // The unnamed section before the first header always exists and comes first.
  bool inSection = section.begin == section.end;
  while (p < end) {
    const char* lineStart = p;
    while (p < end && *p != '\n' && *p != '\r') ++p;
    Piece line = Trim(Piece{lineStart, p});
    while (p < end && (*p == '\n' || *p == '\r')) ++p;
    if (line.begin == line.end) continue;

    if (*line.begin == '[') {
      const char* close = line.end - 1;
      while (close > line.begin && *close != ']') --close;
      if (close > line.begin) {
        if (inSection) return Found::kNoKey;  // only the first section of the name counts
        inSection = SameName(Trim(Piece{line.begin + 1, close}), section);
        continue;
      }
      // Without a closing bracket the line is an ordinary key line.
    }
    if (!inSection) continue;

    const char* equals = static_cast<const char*>(
        std::memchr(line.begin, '=', static_cast<size_t>(line.end - line.begin)));
    Piece name{line.begin, equals != nullptr ? equals : line.end};
    name = Trim(name);
    if (!SameName(name, key)) continue;
    if (equals == nullptr) return Found::kNoValue;
    value = CutAtNul(Trim(Piece{equals + 1, line.end}));
    return Found::kValue;
  }
  return Found::kNoKey;
}

// Copies text[0, n) into buffer (size > 0), dropping matching quotes around it when asked.
// When the cut falls on the closing quote's place the last kept character goes too, exactly
// as the Windows reader does it.
uint32_t CopyEntry(const char* text, size_t n, bool dropQuotes, char* buffer, uint32_t size) {
  bool quoted =
      dropQuotes && n >= 2 && (text[0] == '"' || text[0] == '\'') && text[n - 1] == text[0];
  if (quoted) {
    ++text;
    --n;
  }
  size_t copied = n < size - 1 ? n : size - 1;
  std::memcpy(buffer, text, copied);
  if (quoted && size >= n && copied > 0) --copied;
  buffer[copied] = '\0';
  return static_cast<uint32_t>(copied);
}

Piece AskedName(const char* name) {
  return Trim(Piece{name, name + std::strlen(name)});
}

}  // namespace

uint32_t ProfileStringFromText(const char* text, size_t length, const char* section,
                               const char* key, const char* defaultValue, char* buffer,
                               uint32_t size) noexcept {
  if (buffer == nullptr || size == 0) return 0;
  if (defaultValue == nullptr) defaultValue = "";
  // Trailing spaces of the default are dropped, all but the first character.
  size_t defaultLength = std::strlen(defaultValue);
  while (defaultLength > 1 && defaultValue[defaultLength - 1] == ' ') --defaultLength;

  if (text == nullptr) return CopyEntry(defaultValue, defaultLength, false, buffer, size);
  if (section != nullptr && key != nullptr) {
    try {
      const auto* bytes = reinterpret_cast<const unsigned char*>(text);
      std::string decoded;
      bool marked = true;
      if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        decoded = DecodeUtf8(bytes + 3, bytes + length);
      } else if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        decoded = DecodeUtf16(bytes + 2, bytes + length, false);
      } else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        decoded = DecodeUtf16(bytes + 2, bytes + length, true);
      } else {
        marked = false;
      }
      const char* plain = marked ? decoded.data() : text;
      size_t plainLength = marked ? decoded.size() : length;
      Piece value{};
      if (FindValue(plain, plainLength, AskedName(section), AskedName(key), value) ==
          Found::kValue) {
        return CopyEntry(value.begin, static_cast<size_t>(value.end - value.begin), true, buffer,
                         size);
      }
    } catch (...) {
      // No memory to decode the file: as if it held no such key.
    }
  }
  return CopyEntry(defaultValue, defaultLength, true, buffer, size);
}

}  // namespace tessaline
