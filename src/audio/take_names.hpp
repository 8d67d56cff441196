// File names of takes by a small id, so that a sound decision can name its file without
// holding text. Ids only grow: an id still names its file after its bank was reloaded away.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tessaline {

class TakeNames {
 public:
  // The id of name (1 up), the same for the same name; 0 when it cannot be kept.
  uint16_t Intern(const std::string& name) noexcept;
  // The name of an id as text may show it (PrintableText); "?" for 0 or an id never given.
  std::string NameOf(uint16_t id) const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> names_;  // id - 1
};

}  // namespace tessaline
