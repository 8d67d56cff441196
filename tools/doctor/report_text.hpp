// The few ways the doctor's report writes things: formatted figures, paths and file text made
// safe to print, and lists that no input can make long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline {

// Entries a listing prints before it counts the rest, so that no input makes the report long.
constexpr size_t kListLimit = 20;

// GCC on Windows means the system's printf by "printf"; the C++ run time formats as GNU does.
#if defined(__clang__)
#define DOCTOR_PRINTF printf
#else
#define DOCTOR_PRINTF gnu_printf
#endif
std::string Format(const char* format, ...) __attribute__((format(DOCTOR_PRINTF, 1, 2)));

// A path as the report prints it: the system's form, control characters escaped.
std::string Shown(const std::string& path);

// Text from a file, escaped and cut, so that one long line cannot fill the report.
std::string Quoted(std::string_view text, size_t limit = 60);

// "1 take", "3 takes".
std::string Plural(size_t count, const char* one, const char* many);

// "8B 4C 24 04"
std::string Hex(const uint8_t* bytes, size_t count);

bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The last part of a path.
std::string BaseName(const std::string& path);

// What a path past the limit of the module's file calls says.
std::string TooLongText(size_t length);

// "dirt, glass: all slots; grass: run_l" of {ground, slots} pairs: grounds with the same
// slots share one entry.
std::string MergedByValue(const std::vector<std::pair<std::string, std::string>>& pairs);

// The first kListLimit entries and a count of the rest (every entry when unbounded).
class BoundedList {
 public:
  // byName: printed in name order (a folder's listing order means nothing to an author);
  // otherwise in the order added.
  explicit BoundedList(bool unbounded = false, bool byName = false)
      : unbounded_(unbounded), byName_(byName) {}
  void Add(std::string entry) {
    if (unbounded_ || shown_.size() < kListLimit) shown_.push_back(std::move(entry));
    ++total_;
  }
  // As if other's entries had been added here after this list's own, as far as other kept
  // them (a bounded list never shows more than the first kListLimit anyway).
  void Append(const BoundedList& other);
  size_t size() const { return total_; }
  bool empty() const { return total_ == 0; }
  const std::vector<std::string>& shown() const { return shown_; }
  void Print(std::ostream& out, const std::string& indent) const;
  // On one line, separated by sep.
  std::string Joined(const char* sep) const;

 private:
  std::vector<std::string> Sorted() const;

  bool unbounded_;
  bool byName_;
  std::vector<std::string> shown_;
  size_t total_ = 0;
};

}  // namespace tessaline
