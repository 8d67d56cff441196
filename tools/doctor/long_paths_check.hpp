// Paths the module asks for that its file calls cannot open: the same on every system, so that
// the native doctor says what the module on Windows meets. Nothing when there are none.
#pragma once

#include "check.hpp"

namespace tessaline {

Findings CheckLongPaths(const Inspection& inspection);

}  // namespace tessaline
