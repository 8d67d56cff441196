// The private-profile (INI) lookup over a file's text, as GetPrivateProfileStringA does it;
// the POSIX platform reads profile strings through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaline {

// Copies the value of key in section (or defaultValue) into buffer, cut to size - 1
// characters and terminated; returns the number of characters copied. Nothing is written
// when size is 0.
//
// text holds length bytes of the file, ANSI or marked UTF-8/UTF-16 by a byte-order mark. A
// file that does not exist in an existing folder counts as empty text; text is null when
// there is no file to read at all (its folder is missing, it is a folder, it cannot be read),
// and then the default is copied as it stands instead of as a value would be.
//
// The rules are those of the Windows reader: lines end at CR or LF; blanks (space, tab, VT,
// FF, Ctrl-Z) around lines, names and values do not count; "[name]" opens a section (the
// last ']' closes it), keys before the first one belong to the section named ""; a key is
// everything before the first '=' and a line without '=' is a key without value, which
// yields the default. Names match regardless of ASCII letter case; only the first section
// of a name is searched and the first key of a name wins. ';' and '#' have no meaning, and
// an inline comment is part of the value. Matching quotes (' or ") around a value are
// dropped, and so are trailing spaces of the default. A NUL ends a name or value. Null
// section or key (the name-listing forms of the Windows call) yield the default.
//
// Never throws and never reads outside text[0, length).
uint32_t ProfileStringFromText(const char* text, size_t length, const char* section,
                               const char* key, const char* defaultValue, char* buffer,
                               uint32_t size) noexcept;

}  // namespace tessaline
