// The host's program: the one whose hook sites the module's installer accepts, and what it makes
// of each.
#pragma once

#include "check.hpp"

namespace tessaline {

Findings CheckHostProgram(const Inspection& inspection);

}  // namespace tessaline
