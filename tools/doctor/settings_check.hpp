// Tessaline.ini: every setting as the module reads it, the two switches, the ground factors and
// the values that make no sense.
#pragma once

#include "check.hpp"

namespace tessaline {

Findings CheckSettings(const Inspection& inspection);

}  // namespace tessaline
