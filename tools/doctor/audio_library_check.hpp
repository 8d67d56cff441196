// bass.dll beside the host's program: 32-bit, whole, and exporting what the module calls.
#pragma once

#include "check.hpp"

namespace tessaline {

Findings CheckAudioLibrary(const Inspection& inspection);

}  // namespace tessaline
