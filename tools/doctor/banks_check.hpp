// The sounds\ folder read by the module's own loader: every bank of every ground and the hard
// landings, each take judged, and which patterns are silence.
#pragma once

#include "check.hpp"

namespace tessaline {

Findings CheckBanks(const Inspection& inspection);

}  // namespace tessaline
