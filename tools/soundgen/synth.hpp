// The default pack's footsteps, synthesised from physical models: a foot's force over time
// (heel, ball, roll-off) drives impacts on damped noisy floor modes (solid floors), grain
// events with tiny resonances (aggregates), bubbles and splash (water), or squelch and
// suction (mud). Filters are STK's; the randomness is the generator's own, seeded from the
// file's identity, so every take comes out the same on every run and in any thread.
#pragma once

#include <string>
#include <vector>

namespace tessaline::soundgen {

// One take of category's sound for slot (0..7, or kDamageSlot with category "damage"), at
// kRate, before loudness normalisation (peak near full scale). Empty for an unknown
// category or slot.
std::vector<float> Synthesize(const std::string& category, int slot, int take);

// Call once before any thread synthesises: STK's sample rate is library-wide.
void PrepareSynthesis();

}  // namespace tessaline::soundgen
