// The preview's summary, as lines of text: what the module made of the pack, which banks
// the scene let the author hear, and the gain of the recording. The same lines go to the
// console and into the page. Plain data in, so that they can be tested without the host.
#pragma once

#include <string>
#include <vector>

#include "catalog/sound_categories.hpp"
#include "common/doubles/render_control.hpp"
#include "common/report/timeline.hpp"

namespace tessaline::demo {

// The hard-landing bank's row in the tables, after the categories.
constexpr int kDamageCategory = kCategoryCount;

// "damage" for kDamageCategory, else the category's folder name.
const char* BankCategoryName(int category);
// The pattern of a slot as the timeline names it: "walk_l", ..., "land".
std::string SlotName(int slot);

// One file the module finds, in the order it finds them, and what became of it.
struct PackFile {
  int category = 0;  // index into SoundCategoryTable, or kDamageCategory
  int slot = 0;
  std::string path;      // from sounds\, with '/' as the timeline writes it, as found (any bytes)
  bool skipped = false;  // the module skips it: empty, unreadable or too large
  std::string skipWhy;
  render::LoadOutcome outcome = render::LoadOutcome::kNotOffered;
  std::string why;
};

// Items joined by "; " into lines of at most width characters after head, each line after
// the first indented.
void AddWrapped(std::vector<std::string>& lines, const std::string& head,
                const std::vector<std::string>& items, size_t width = 96);
// A heading and its lines, one to a line; with none, the heading and the none text, or
// nothing at all when there is no none text.
void AddBlock(std::vector<std::string>& lines, const std::string& head,
              const std::vector<std::string>& items, const char* none = nullptr);

// Whether the module switches itself on with this pack (a concrete run_l take).
bool ModuleTurnsOn(const std::vector<PackFile>& pack);

// How the module will fill each bank: which files the library took, which it refused or the
// module skipped, and where a bank with nothing of its own falls back to concrete or stays
// silent.
void AddPackLines(std::vector<std::string>& lines, const std::vector<PackFile>& pack);

// The banks with takes of their own that no sound of the scene came from, and those the game
// never plays at all.
void AddUnheardBankLines(std::vector<std::string>& lines, const std::vector<PackFile>& pack,
                         const std::vector<tools::TimelineEvent>& events);

// One ground bank by bank, for its audition: the takes heard and how often, the concrete
// takes heard for a bank with none of its own, and the banks the game never plays there.
void AddGroundBankLines(std::vector<std::string>& lines, int category,
                        const std::vector<PackFile>& pack,
                        const std::vector<tools::TimelineEvent>& events);

// A bank's takes played once each, in order (the preview's --bank): each take with when it
// was heard, then every take not heard, with why (skipped, refused, not decodable here, or
// no sound of it in the recording). pack: the bank's files in the order they were played.
void AddBankPlayLines(std::vector<std::string>& lines, int category, int slot,
                      const std::vector<PackFile>& pack,
                      const std::vector<tools::TimelineEvent>& events);

// The one gain the recording was written with (peak: its loudest value as the game plays it,
// 1 = full scale), and what it means for the game's level at the install's Volume.
std::string ListeningGainLine(double peak, double gainDb, float volume);

}  // namespace tessaline::demo
