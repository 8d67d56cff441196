// data\surfaud.dat read line by line by the module's own reader: the ground of each surface and
// the lines it skips.
#pragma once

#include "check.hpp"

namespace tessaline {

Findings CheckSurfaces(const Inspection& inspection);

}  // namespace tessaline
