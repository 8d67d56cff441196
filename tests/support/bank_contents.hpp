// What a bank holds, as the tests read it.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/sound_bank.hpp"

namespace tessaline::test {

// The bytes of the takes that still hold theirs (read, not yet bound), in file order.
inline std::vector<std::vector<uint8_t>> HeldFiles(const SoundBank& bank) {
  std::vector<std::vector<uint8_t>> files;
  for (const Take& take : bank.takes) {
    if (!take.bytes.empty()) files.push_back(take.bytes);
  }
  return files;
}

// The library's samples of the bank's takes, in file order.
inline std::vector<uint32_t> Samples(const SoundBank& bank) {
  std::vector<uint32_t> samples;
  for (const Take& take : bank.takes) {
    if (take.sample != 0) samples.push_back(take.sample);
  }
  return samples;
}

}  // namespace tessaline::test
