/*
 * Reads the tuning numbers from an INI file into the engine's settings, one shared index pairing
 * each key with its field.
 */
#include "surfaces/settings.hpp"

#include <cstdlib>

#include "host/step_engine.hpp"

namespace tessaline {

float& SettingAt(EngineSettings& s, int i) {
  // The order must match kSettingKeys; i must lie in 0..10.
  float* fields[11] = {&s.Volume,        &s.Walk,           &s.Run,
                       &s.Sprint,        &s.Jump,           &s.Land,
                       &s.Peds,          &s.PitchVariation, &s.VolumeVariation,
                       &s.HardFallSpeed, &s.PedRange};
  return *fields[i];
}

void ReadSettingsFile(StepEngine& engine, const std::string& path) {
  for (int i = 0; i < 11; ++i) {
    float value = SettingAt(engine.settings, i);
    char buffer[32];
    engine.platform->ReadProfileString("Tessaline", kSettingKeys[i], "", buffer, sizeof buffer,
                                       path.c_str());
    // An empty answer keeps the current value; text starting with no number becomes 0.
    if (buffer[0] != '\0') value = static_cast<float>(std::atof(buffer));
    SettingAt(engine.settings, i) = value;
  }
}

}  // namespace tessaline
