/*
 * Writes the settings part of the doctor's report and collects the findings that go with it.
 * CheckSettings first probes Tessaline.ini, then has the module's own reader fill engine.settings,
 * and the figures for settings and grounds are printed from there, so that read must come before
 * them. The raw text of a value is looked up again only to show it beside the number. Warnings go
 * into the report text, while a denied file and values that silence everything also go into the
 * verdict's own lists.
 */
#include "settings_check.hpp"

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "catalog/settings.hpp"
#include "catalog/sound_categories.hpp"
#include "events/step_engine.hpp"
#include "module_view.hpp"
#include "sound_reading.hpp"

namespace tessaline {

namespace {

// The module's two opt-in switches, read by the module's own rule: what it will do with them.
void ReportSwitches(Platform& platform, const Install& install, const std::string& path,
                    bool readable, std::ostream& out, Findings& verdict) {
  std::string log = Shown(install.moduleDir + "\\Tessaline.log");
  // Without a readable file both switches come from a default RuntimeOptions, and the lookups
  // below are skipped.
  RuntimeOptions options = readable ? ReadRuntimeOptions(platform, path) : RuntimeOptions{};
  verdict.liveReload = options.liveReload;
  struct Switch {
    const char* key;
    int level;                // what the module makes of the value
    bool onOff;               // a switch, not a level: "on, as 1" rather than "as 1" when on
    const char* meanings[3];  // for each level
  };
  const Switch switches[2] = {
      {kLogKey,
       static_cast<int>(options.logLevel),
       false,
       {"off: no log", "start-up and failures are written to ",
        "start-up, failures and one line per sound decision are written to "}},
      {kLiveReloadKey,
       options.liveReload ? 1 : 0,
       true,
       {"off: settings and sounds are read once, at start-up",
        "Tessaline.ini and sounds\\ are watched and reloaded while the game runs", nullptr}},
  };
  for (const Switch& sw : switches) {
    char text[32] = {};
    // An absent key and a key with nothing after the equals sign both leave text empty, so both
    // are reported as the default.
    if (readable)
      platform.ReadProfileString("Tessaline", sw.key, "", text, sizeof text, path.c_str());
    float value = readable ? ReadSettingKey(platform, path, sw.key) : 0.0f;
    std::string line = Format("  %-16s %-10g ", sw.key, value);
    line +=
        text[0] != '\0' ? "from the file (\"" + Quoted(text) + "\")" : std::string("default (0)");
    line += ": ";
    // The number in the file can differ from the level made of it, and then both are told: Log=1.5
    // prints 1.5 and "as 1", LiveReload=2 prints 2 and "on, as 1", LiveReload=-1 prints -1 and "as
    // 0".
    if (value != static_cast<float>(sw.level)) {
      line += sw.onOff && sw.level == 1 ? std::string("on, as 1") : Format("as %d", sw.level);
      line += ": ";
    }
    // The level is the index into meanings. LiveReload's third entry is null and is not reached,
    // as its level is only 0 or 1.
    line += sw.meanings[sw.level];
    // Compares pointers, not text: the table's entry holds kLogKey itself. From level 1 up, Log's
    // meaning ends in "written to " and needs the path after it.
    if (sw.key == kLogKey && sw.level > 0) line += log;
    out << line << "\n";
  }
}

// The two spreads past the values that make sense, with what the module makes of them.
void ReportVariations(const EngineSettings& s, std::ostream& out) {
  // The limit itself is included, because at exactly 1 the factor is drawn from 0 to 2 and can
  // reach a rate of nothing. NaN fails this test and the next one; the loop in CheckSettings
  // reports it.
  if (s.PitchVariation >= 1) {
    out << Format(
        "    warning: PitchVariation is %g: the pitch factor is drawn from %g to %g, so some "
        "sounds play at no or a negative rate and others %.0f times too high; keep it below 1 "
        "(0.06 by default)\n",
        s.PitchVariation, 1 - s.PitchVariation, 1 + s.PitchVariation, 1 + s.PitchVariation);
  }
  if (s.VolumeVariation > 1) {
    out << Format(
        "    warning: VolumeVariation is %g: the loudness factor is drawn from %g to 1, and "
        "every draw below 0 plays the sound as silence (%.0f%% of them); keep it at 1 or "
        "below (0.12 by default)\n",
        s.VolumeVariation, 1 - s.VolumeVariation,
        std::isfinite(s.VolumeVariation) ? 100 * (s.VolumeVariation - 1) / s.VolumeVariation
                                         : 100.0);
  }
}

// The thirteen factors on two lines, then which came from [Grounds] and which silence a ground.
void ReportGrounds(const EngineSettings& settings, const GroundsFromFile& grounds,
                   Platform& platform, const std::string& path, std::ostream& out) {
  std::string line = Format("  %-16s ", kGroundsSetting.section);
  std::vector<std::string> fromFile, warnings;
  for (int c = 0; c < kCategoryCount; ++c) {
    const char* name = SoundCategoryTable[c].name;
    float value = settings.Grounds[c];
    // With thirteen grounds the break comes before index 7, giving seven on the first line and six
    // on the second. The 19 spaces match the two of indent, the 16-wide name and the space after
    // it.
    if (c > 0) line += c == (kCategoryCount + 1) / 2 ? ",\n" + std::string(19, ' ') : ", ";
    line += Format("%s %g", name, static_cast<double>(value));
    if (grounds[c] == GroundValue::kBuiltIn) continue;
    char text[32] = {};
    // The factor has already been limited, so the text is read again to show what was written:
    // wood=9 is listed as "9" while its factor reads 4.
    platform.ReadProfileString(kGroundsSetting.section, name, "", text, sizeof text, path.c_str());
    fromFile.push_back(Format("%s (\"%s\")", name, Quoted(text).c_str()));
    // Tested before the zero case, since text that is no number also ends as 0 and would otherwise
    // get the wrong reason. A negative factor such as -2 has been raised to 0 by now, so the
    // equality test below catches it too.
    if (grounds[c] == GroundValue::kNotANumber) {
      warnings.push_back(
          Format("%s is not a number: it counts as 0, so %s plays nothing", name, name));
    } else if (value == 0) {
      warnings.push_back(Format("%s is 0 or less: %s plays nothing", name, name));
    }
  }
  out << line << "\n";
  if (fromFile.empty()) {
    out << "    every ground's factor is built in (no [Grounds] value in the file)\n";
  } else {
    out << "    from the file's [Grounds], limited to " << Format("%g", kGroundsSetting.low) << ".."
        << Format("%g", kGroundsSetting.high) << ":";
    for (size_t i = 0; i < fromFile.size(); ++i) out << (i ? ", " : " ") << fromFile[i];
    out << "\n";
  }
  for (const std::string& w : warnings) out << "    warning: [Grounds] " << w << "\n";
}

}  // namespace

Findings CheckSettings(const Inspection& inspection) {
  Findings verdict;
  std::ostringstream out;
  ModuleView& platform = inspection.view;
  const Install& install = inspection.install;
  StepEngine& engine = inspection.engine;
  std::string path = install.moduleDir + "\\Tessaline.ini";
  FileRead probe = Probe(platform, path);
  // A file too large for the probe still counts as readable, because the values are fetched
  // through ReadProfileString and not from the probe's result.
  bool readable = probe == FileRead::ok || probe == FileRead::tooLarge;
  out << "Settings: " << Shown(path);
  // The order picks the most specific reason: a path that is not a regular file, then one that is
  // too long, then denied access, and "not found" only when none of these holds. Denied access
  // alone also adds a note, as the user can act on it.
  if (probe == FileRead::notRegular) {
    out << " (not a regular file: skipped, never opened; every setting keeps its default)";
  } else if (!readable && path.size() > kModulePathLimit) {
    out << " (" << TooLongText(path.size()) << "; every setting keeps its default)";
  } else if (!readable && platform.FileDenied(path)) {
    out << " (cannot be read (permission denied): every setting keeps its default)";
    verdict.notes.push_back(
        "Tessaline.ini cannot be read (permission denied): let the game read "
        "it, or every setting keeps its default");
  } else if (!readable) {
    out << " (not found: every setting keeps its default)";
  }
  out << "\n";

  // The module's own reader decides every value.
  SettingsFromFile fromFile{};
  GroundsFromFile grounds{};
  // Changes the engine that inspection refers to, not a copy, so later users of that engine see
  // these settings. When skipped, fromFile stays all false and each setting below is shown as a
  // default.
  if (readable) ReadSettingsInto(platform, path, engine.settings, &fromFile, &grounds);
  for (int i = 0; i < kSettingCount; ++i) {
    float value = SettingAt(engine.settings, i);
    std::string line = Format("  %-16s %-10g ", kSettingKeys[i], value);
    if (fromFile[i]) {
      // The same lookup the reader makes; a longer buffer shows what its 31 characters cut.
      char buffer[32], longer[256];
      platform.ReadProfileString("Tessaline", kSettingKeys[i], "", buffer, sizeof buffer,
                                 path.c_str());
      platform.ReadProfileString("Tessaline", kSettingKeys[i], "", longer, sizeof longer,
                                 path.c_str());
      line += "from the file (\"" + Quoted(buffer) + "\")";
      // A value of 40 characters fills buffer with 31 and longer with all 40; the difference in
      // length is what reveals the cut.
      if (std::strlen(longer) > std::strlen(buffer)) {
        line += "\n    note: the value is longer than 31 characters; only \"" + Quoted(buffer) +
                "\" is read";
      }
    } else {
      line += Format("default (%g)", SettingDefault(i));
    }
    out << line << "\n";
    // NaN comes first because it would fail each comparison after it and pass unnoticed. Infinity
    // precedes the sign test, so minus infinity is called infinite, not negative.
    const char* wrong = std::isnan(value)   ? "is not a number"
                        : std::isinf(value) ? "is infinite"
                        : value == 0        ? "is 0"
                        : value < 0         ? "is negative"
                                            : nullptr;
    if (wrong != nullptr) out << "    warning: " << kSettingKeys[i] << " " << wrong << "\n";
  }
  ReportSwitches(platform, install, path, readable, out, verdict);
  ReportGrounds(engine.settings, grounds, platform, path, out);
  ReportVariations(engine.settings, out);
  // Two values that silence every sound, while the module still takes the host's sounds.
  if (engine.settings.Volume <= 0) {
    verdict.silentBecause.push_back(
        "Volume in Tessaline.ini is not above 0, so every sound is muted while the host's own "
        "are replaced: set it to 0.1 or remove it");
  }
  if (engine.settings.PedRange <= 0) {
    verdict.silentBecause.push_back(
        "PedRange in Tessaline.ini is not above 0, so every sound is out of range: set it to "
        "30 or remove it");
  }
  verdict.report = out.str();
  return verdict;
}

}  // namespace tessaline
