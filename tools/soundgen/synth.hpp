// Synthetic footstep sounds for the demo's sound pack: one recipe per sound category, built
// from filtered noise bursts and damped partials, so the pack needs no recorded material.
#pragma once

#include <string>
#include <vector>

namespace tessaline::soundgen {

constexpr int kRate = 44100;
// Slots 0..7 are the bank slots of a category folder; this one is the hard-landing sound.
constexpr int kDamageSlot = 8;

// One take of category's sound for slot (0..7, or kDamageSlot with category "damage").
// Different takes of one slot are audibly different sounds of the same kind. Mono samples at
// kRate, peak-normalised to just below full scale. Deterministic: the same arguments always
// give the same samples. Empty for a category without a recipe.
std::vector<float> Synthesize(const std::string& category, int slot, int take);

}  // namespace tessaline::soundgen
