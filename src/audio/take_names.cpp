#include "audio/take_names.hpp"

#include "platform/printable_text.hpp"

namespace tessaline {

uint16_t TakeNames::Intern(const std::string& name) noexcept {
  try {
    // Kept as the log shows them: escaped once here, not on every line that names one.
    std::string shown = PrintableText(name);
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == shown) return static_cast<uint16_t>(i + 1);
    }
    if (names_.size() >= 0xFFFF) return 0;
    names_.push_back(std::move(shown));
    return static_cast<uint16_t>(names_.size());
  } catch (...) {
    return 0;
  }
}

std::string TakeNames::NameOf(uint16_t id) const {
  if (id == 0) return "?";
  std::lock_guard<std::mutex> hold(lock_);
  return id <= names_.size() ? names_[id - 1u] : std::string("?");
}

}  // namespace tessaline
