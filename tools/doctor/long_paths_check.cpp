/*
 * Turns the too-long paths the view has counted so far into a report paragraph and a first fix, so
 * it must run after the checks whose paths it is to cover.
 */
#include "long_paths_check.hpp"

#include <algorithm>

#include "module_view.hpp"

namespace tessaline {

Findings CheckLongPaths(const Inspection& inspection) {
  Findings found;
  const ModuleView& view = inspection.view;
  const Install& install = inspection.install;
  if (view.tooLongCount() == 0) return found;
  const std::string& longest = view.longestTooLong();
  // What the longest path adds below the module's folder. With a folder of 130 characters and a
  // path of 280 that is 150, which leaves 259 - 150 = 109 for the folder. The min keeps the
  // subtraction from wrapping when the path is shorter than the folder.
  size_t below = longest.size() - std::min(longest.size(), install.moduleDir.size());
  // 0 when the part below the folder uses up the limit by itself.
  size_t most = kModulePathLimit > below ? kModulePathLimit - below : 0;
  std::string remedy = Format(
      "move the game into a shorter folder: the module's folder has %zu characters, and "
      "with the longest name here it may have %zu",
      install.moduleDir.size(), most);
  found.report = "\nPaths: " + Plural(view.tooLongCount(), "path", "paths") +
                 Format(
                     " the module asks for %s longer than the %zu characters its file calls take "
                     "on Windows (MAX_PATH), so it never opens ",
                     view.tooLongCount() == 1 ? "is" : "are", kModulePathLimit) +
                 (view.tooLongCount() == 1 ? "it" : "them") +
                 Format("; the longest has %zu characters: ", longest.size()) +
                 Quoted(Shown(longest), 80) + "\n  " + remedy + "\n";
  found.firstFix = remedy;
  found.firstFixNote = Plural(view.tooLongCount(), "path is", "paths are") +
                       " too long for the module to open: " + remedy;
  return found;
}

}  // namespace tessaline
