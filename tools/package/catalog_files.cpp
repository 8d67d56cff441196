// Writes the files that restate the module's catalog for players and scripts, into the folder
// given: the packaged Tessaline.ini, the package's list of sound folders, and catalog.json
// for the Python checks. Built and run by the build with the host's compiler, so the cross
// build makes them too; its output depends on nothing but the catalog.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "audio/sound_bank.hpp"
#include "catalog/settings.hpp"
#include "catalog/sound_categories.hpp"

namespace {

using namespace tessaline;

// "; " before every line of a comment split by '\n'.
std::string Comment(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out += "; " + line + "\n";
  return out;
}

// A whole number keeps its ".0", so that a player sees it may hold a fraction.
std::string Number(float value) {
  char text[32];
  if (value == std::floor(value)) {
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  } else {
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  }
  return text;
}

std::string Ini() {
  std::string out =
      "; Tessaline settings. This file lies beside Tessaline.dll and is read once when the game\n"
      "; starts. Every line below holds the built-in default: delete a line, or the whole file,\n"
      "; and that default is used. Numbers use a point as the decimal separator.\n"
      "; A value that is not a number counts as 0.\n"
      "\n"
      "[Tessaline]\n";
  for (int i = 0; i < kSettingCount; ++i) {
    out += "\n" + Comment(kSettings[i].description);
    out += std::string(kSettings[i].key) + "=" + Number(SettingDefault(i)) + "\n";
  }
  for (const RuntimeKey& key : kRuntimeKeys) {
    out += "\n" + Comment(key.description) + ";" + key.key + "=0\n";
  }
  // Listed at the built-in factors, commented out: without the section nothing changes.
  out +=
      std::string("\n[") + kGroundsSetting.section + "]\n\n" + Comment(kGroundsSetting.description);
  for (const SoundCategory& ground : SoundCategoryTable) {
    out += std::string(";") + ground.name + "=" + Number(ground.volumeFactor) + "\n";
  }
  return out;
}

std::string SoundFolders() {
  std::string out;
  for (const SoundCategory& ground : SoundCategoryTable) out += std::string(ground.name) + "\n";
  return out + "damage\n";
}

const char* RoleName(GroundRole role) {
  switch (role) {
    case GroundRole::kPlain:
      return "plain";
    case GroundRole::kFallback:
      return "fallback";
    case GroundRole::kHostPlays:
      return "host plays";
  }
  return "?";
}

std::string CatalogJson() {
  std::string out = "{\n  \"grounds\": [\n";
  for (int c = 0; c < kCategoryCount; ++c) {
    const SoundCategory& g = SoundCategoryTable[c];
    out += std::string("    {\"name\": \"") + g.name + "\", \"factor\": " + Number(g.volumeFactor) +
           ", \"role\": \"" + RoleName(g.role) + "\"}" + (c + 1 < kCategoryCount ? ",\n" : "\n");
  }
  out += "  ],\n  \"slots\": [";
  for (int s = 0; s < kSlotCount; ++s) {
    out += std::string(s ? ", " : "") + "\"" + kBankSlots[s].name + "\"";
  }
  return out + "]\n}\n";
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::cerr << "catalog_files: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: catalog_files <folder>\n";
    return 2;
  }
  std::string folder = argv[1];
  bool ok = Write(folder + "/Tessaline.ini", Ini()) &&
            Write(folder + "/sound-folders.txt", SoundFolders()) &&
            Write(folder + "/catalog.json", CatalogJson());
  return ok ? 0 : 1;
}
