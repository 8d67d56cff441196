// What lies directly in sounds\: folders that are no ground, and sounds that are in none.
#pragma once

#include "check.hpp"

namespace tessaline {

Findings CheckStrays(const Inspection& inspection);

}  // namespace tessaline
