/*
 * Plays every module sound under the settings as read and turns the unheard ones into a report
 * line and verdict entries, the gravest when nothing taken from the game can be heard.
 */
#include "audibility_check.hpp"

#include "audibility.hpp"
#include "events/step_engine.hpp"

namespace tessaline {

Findings CheckAudibility(const Inspection& inspection) {
  Findings verdict;
  const EngineSettings& settings = inspection.engine.settings;
  Audibility heard = JudgeAudibility(settings);
  std::vector<std::string> silenced = heard.Silenced();
  if (silenced.empty()) return verdict;
  std::string names;
  for (const std::string& n : silenced) names += (names.empty() ? "" : ", ") + n;
  verdict.report = "  silent with these settings: " + names + "\n";
  // Volume or PedRange at 0 or below: the settings check says so, with its remedy.
  if (settings.Volume <= 0 || settings.PedRange <= 0) return verdict;
  // Any(true) asks only about the sounds that replace the game's: with none of them audible the
  // settings are a cause of silence as a whole, otherwise only the named sounds are listed.
  if (!heard.Any(true)) {
    verdict.silentBecause.push_back(
        "with the settings in Tessaline.ini every step and landing the module takes from the "
        "game plays as silence (" +
        names + "): raise the values warned of above, or remove them");
  } else {
    verdict.silentPatterns.push_back(names + ": silent with the settings in Tessaline.ini");
    verdict.mutedBySettings = true;
    verdict.toFixSilence.push_back(
        "raise the settings in Tessaline.ini warned of above, or remove them");
  }
  return verdict;
}

}  // namespace tessaline
