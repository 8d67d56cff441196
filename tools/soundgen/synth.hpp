// The default pack's footsteps, synthesised from physical models (models.hpp) driven by the
// foot (foot.hpp), one material per sound category. The randomness is the generator's own,
// seeded from the file's identity, so every take comes out the same on every run and in any
// thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "soundgen/models.hpp"

namespace tessaline::soundgen {

// One take of category's sound for slot (a BankSlot, or kDamageSlot with category "damage"),
// at kRate, before loudness normalisation (peak near full scale). Empty for an unknown
// category or slot. voicing, when given, replaces the material's own (for a search).
std::vector<float> Synthesize(const std::string& category, int slot, int take,
                              const Voicing* voicing = nullptr);

// The material's own voicing; none for a name that is no sound category.
std::optional<Voicing> MaterialVoicing(const std::string& category);

// True when the material table's rows are the module's categories, in its order.
bool MaterialsFollowTheCategoryTable();

}  // namespace tessaline::soundgen
