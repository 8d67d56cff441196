// A fresh engine made ready for tests that assert on what reached the audio library.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace tessaline {
struct HandlerState;
}

namespace tessaline::test {

class SimulatedHost;

// The sample handle of a bank's take: category * 100 + slot * 10 + take.
uint32_t BankHandle(int category, int slot, int take = 1);

// One sample per bank (take 1), the hard-landing bank left as it is, no pitch or volume
// variation, full effects volume, camera slot 0 at the origin looking along +y, the
// recording audio library, audio ready. Volume and the other settings stay as they are.
void MakeAudible(HandlerState& engine, SimulatedHost& host);

// A sound as it reached the library: its sample and volume. Volumes agree within what
// independent single-precision products may differ by.
struct Heard {
  uint32_t sample;
  float volume;
  bool operator==(const Heard& other) const;
};
std::ostream& operator<<(std::ostream& out, const Heard& heard);
using Heards = std::vector<Heard>;

// The recorded sounds so far, each checked to have been started.
Heards HeardSounds();

}  // namespace tessaline::test
