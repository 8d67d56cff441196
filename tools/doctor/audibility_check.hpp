// Every sound the module makes, played with the settings read before by the module's own
// handlers: those never heard are silence, and where they replace the host's the game loses them.
#pragma once

#include "check.hpp"

namespace tessaline {

Findings CheckAudibility(const Inspection& inspection);

}  // namespace tessaline
