// What every check of the install is given, and its form: each looks at one part of the
// install through the module's own code and returns what it found.
#pragma once

#include <string>

#include "findings.hpp"

namespace tessaline {

class ModuleView;
class SoundReadingPlatform;
struct StepEngine;

struct Install {
  std::string moduleDir;
  std::string hostDir;
  bool everyFile = false;  // list every file and surface, not only those with something to say
};

struct Inspection {
  // The module's state, which the checks fill in the order the module does at start-up.
  StepEngine& engine;
  // Every question the report asks, the module's on Windows, answered on this system.
  ModuleView& view;
  // The same, noting what the module's sound loader reads.
  SoundReadingPlatform& reading;
  const Install& install;
  const Findings& before;  // what the checks before this one found
};

using Check = Findings (*)(const Inspection& inspection);

}  // namespace tessaline
