/*
 * Turns figures, paths and text read from files into the strings the doctor's report prints.
 * Format does the printf work for other helpers here, and paths and file text are escaped through
 * tools::Printable. BoundedList counts every entry added but may keep only the first ones, so
 * Print and Joined can end with the number left out.
 */
#include "report_text.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ostream>

#include "common/report/printable.hpp"
#include "doctor_paths.hpp"
#include "module_view.hpp"

namespace tessaline {

std::string Format(const char* format, ...) {
  // vsnprintf cuts the result at 511 characters and still terminates it, so a long argument
  // shortens the text instead of overrunning the buffer.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string Shown(const std::string& path) {
  return tools::Printable(ShownPath(path));
}

std::string Quoted(std::string_view text, size_t limit) {
  // The limit counts characters before escaping, so the cut cannot split an escape sequence, but
  // the result can be longer than limit.
  if (text.size() <= limit) return tools::Printable(text);
  return tools::Printable(text.substr(0, limit)) + "...";
}

std::string Plural(size_t count, const char* one, const char* many) {
  return Format("%zu %s", count, count == 1 ? one : many);
}

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += Format(i == 0 ? "%02X" : " %02X", bytes[i]);
  return text;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string BaseName(const std::string& path) {
  size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string TooLongText(size_t length) {
  return Format(
      "never opened: its path is %zu characters, more than the %zu the module's file calls "
      "take on Windows",
      length, kModulePathLimit);
}

std::string MergedByValue(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::pair<std::string, std::string>> merged;
  for (const auto& pair : pairs) {
    // Pairs with equal values need not be neighbours: a group stays where its first member stood,
    // and later names are appended to it.
    auto same = std::find_if(merged.begin(), merged.end(),
                             [&](const auto& m) { return m.second == pair.second; });
    if (same == merged.end()) {
      merged.push_back(pair);
    } else {
      same->first += ", " + pair.first;
    }
  }
  std::string text;
  for (const auto& [grounds, slots] : merged)
    text += (text.empty() ? "" : "; ") + grounds + ": " + slots;
  return text;
}

void BoundedList::Append(const BoundedList& other) {
  // Only what other kept can be kept here: this list shows no more than other would have.
  for (const std::string& entry : other.shown_) Add(entry);
  // Add has already counted the entries that other kept, so only the remainder is added: 25
  // entries in a bounded list leave 20 kept, and 5 more are counted here.
  total_ += other.total_ - other.shown_.size();
}

void BoundedList::Print(std::ostream& out, const std::string& indent) const {
  for (const std::string& entry : Sorted()) out << indent << entry << "\n";
  if (total_ > shown_.size()) out << indent << Format("... and %zu more\n", total_ - shown_.size());
}

std::string BoundedList::Joined(const char* sep) const {
  std::string text;
  for (const std::string& entry : Sorted()) text += (text.empty() ? "" : sep) + entry;
  if (total_ > shown_.size()) text += Format("%s... and %zu more", sep, total_ - shown_.size());
  return text;
}

std::vector<std::string> BoundedList::Sorted() const {
  // Sorts a copy, so shown_ stays in the order added.
  std::vector<std::string> sorted = shown_;
  if (byName_) std::sort(sorted.begin(), sorted.end());
  return sorted;
}

}  // namespace tessaline
