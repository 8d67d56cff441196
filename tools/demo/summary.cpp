/*
 * Turns the file list of a sound pack and the events of a recording into lines of report text. Two
 * tables carry most of it: TakenOf counts, by bank row and slot, the files the library accepted,
 * and HeardOf counts the sounds that came from each bank's files. Both number their rows alike,
 * the categories first and damage last, so a cell of one can be looked up in the other. The
 * functions append to the caller's vector and keep nothing between calls, so the order of calls
 * only decides the order of the lines.
 */
#include "demo/summary.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "audio/sound_bank.hpp"
#include "common/report/bank_use.hpp"
#include "common/report/printable.hpp"

namespace tessaline::demo {

namespace {

constexpr int kRows = kDamageCategory + 1;

using tools::Printable;
using tools::TimelineEvent;

std::string Joined(const std::vector<std::string>& items, const char* separator = ", ") {
  std::string out;
  for (size_t k = 0; k < items.size(); ++k) out += (k ? separator : "") + items[k];
  return out;
}

// Only 1 takes the singular: 0 gives "0 takes".
std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Takes of each bank that the library took (heard here or not), by row and slot.
struct Taken {
  // The zeros matter, since TakenOf only ever adds to the cells.
  int count[kRows][kSlotCount] = {};
};
Taken TakenOf(const std::vector<PackFile>& pack) {
  Taken taken;
  for (const PackFile& f : pack) {
    // A file the preview cannot decode still fills its bank in the game, so it counts here.
    // Without it the report would show a fall back to concrete that the game does not make.
    if (!f.skipped &&
        (f.outcome == render::LoadOutcome::kLoaded || f.outcome == render::LoadOutcome::kUnheard)) {
      // Category and slot index the table unchecked: category must lie in 0 to kDamageCategory and
      // slot in 0 to kSlotCount - 1.
      ++taken.count[f.category][f.slot];
    }
  }
  return taken;
}

// Unknown names give -1, because 0 is a real row, concrete's.
int RowOf(const std::string& category) {
  if (category == "damage") return kDamageCategory;
  std::optional<uint8_t> ground = FindGround(category);
  // This asks whether a ground was found, not whether its index is non-zero, so concrete comes
  // back as 0.
  return ground ? *ground : -1;
}

int SlotOf(const std::string& slot) {
  for (int s = 0; s < kSlotCount; ++s)
    if (slot == SlotName(s)) return s;
  return -1;
}

// The files each bank's sounds came from, with how often, by row and slot.
using Heard = std::map<std::pair<int, int>, std::map<std::string, int>>;
Heard HeardOf(const std::vector<TimelineEvent>& events) {
  Heard heard;
  for (const TimelineEvent& e : events) {
    int row = RowOf(e.category), slot = SlotOf(e.slot);
    // Steps left to the host made no sound of the module's, and a name without a row or slot has
    // no cell to count in.
    if (e.kind != "sound" || row < 0 || slot < 0) continue;
    // A bank gets its entry with its first sound, so an entry here means at least one sound. The
    // callers rely on that and test only for presence.
    ++heard[{row, slot}][e.file];
  }
  return heard;
}

// "walk_l_02.wav 2x" for the takes of one bank: file names without their folder.
std::string TakesText(const std::map<std::string, int>& files) {
  std::vector<std::string> items;
  // The map is sorted by path, so takes are listed in the order of their names, not in the order
  // they were heard.
  for (const auto& [file, n] : files) {
    size_t cut = file.rfind('/');
    std::string name = Printable(cut == std::string::npos ? file : file.substr(cut + 1));
    items.push_back(n > 1 ? name + " " + std::to_string(n) + "x" : name);
  }
  return Joined(items);
}

int Total(const std::map<std::string, int>& files) {
  int n = 0;
  for (const auto& entry : files) n += entry.second;
  return n;
}

}  // namespace

// The damage row is answered before the table is indexed, as its number lies after the categories.
// Other values are not checked.
const char* BankCategoryName(int category) {
  return category == kDamageCategory ? "damage" : SoundCategoryTable[category].name;
}

std::string SlotName(int slot) {
  return kBankSlots[slot].name;
}

void AddWrapped(std::vector<std::string>& lines, const std::string& head,
                const std::vector<std::string>& items, size_t width) {
  std::string line = head;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string item = items[i] + (i + 1 < items.size() ? ";" : "");
    // The 1 is the space before the item: at width 96, a line of 90 characters takes an item of 5,
    // its semicolon included, but not one of 6. A line of 4 characters is bare indentation, so an
    // item too long for any line is put there whole instead of leaving an empty line behind.
    if (line.size() + 1 + item.size() > width && line.size() > 4) {
      lines.push_back(line);
      line = "    ";
    } else if (line.size() > 4) {
      line += " ";
    }
    line += item;
  }
  lines.push_back(line);
}

void AddBlock(std::vector<std::string>& lines, const std::string& head,
              const std::vector<std::string>& items, const char* none) {
  if (items.empty()) {
    if (none != nullptr) lines.push_back("  " + head + " " + none);
    return;
  }
  lines.push_back("  " + head);
  for (const std::string& item : items) lines.push_back("    " + item);
}

bool ModuleTurnsOn(const std::vector<PackFile>& pack) {
  // Row 0 is concrete. A run_l file the preview cannot decode turns the module on as well, since
  // TakenOf counts it.
  return TakenOf(pack).count[0][kRunLeft] > 0;
}

// Works in two passes: the first sorts each file by its outcome, the second compares every
// ground's row with concrete's to find what falls back and what stays silent.
void AddPackLines(std::vector<std::string>& lines, const std::vector<PackFile>& pack) {
  const Taken taken = TakenOf(pack);
  int loaded = 0, unheard = 0;
  std::vector<std::string> refused, silentHere, skipped;
  for (const PackFile& f : pack) {
    const std::string path = Printable(f.path);
    // Tested before the outcome: a skipped file may still hold the default kNotOffered and would
    // otherwise end up among the refused.
    if (f.skipped) {
      skipped.push_back(path + ": " + f.skipWhy);
    } else if (f.outcome == render::LoadOutcome::kLoaded) {
      ++loaded;
    } else if (f.outcome == render::LoadOutcome::kUnheard) {
      ++unheard;
      silentHere.push_back(path + ": " + f.why);
    } else if (f.outcome == render::LoadOutcome::kRefused) {
      refused.push_back(path + ": " + f.why);
    } else {
      // Files never offered are listed with the refused ones, so taken, refused and skipped add up
      // to the number found.
      refused.push_back(path + ": never handed to the audio library");
    }
  }
  char counts[160];
  std::snprintf(counts, sizeof counts,
                "  sound files: %zu found, %d taken by the audio library, %zu refused, %zu "
                "skipped",
                pack.size(), loaded + unheard, refused.size(), skipped.size());
  lines.push_back(counts);
  AddBlock(lines, "refused by the audio library (silent in the game too):", refused);
  AddBlock(lines, "skipped by the module:", skipped);
  AddBlock(lines,
           "taken, but silent in this recording (the preview cannot decode them):", silentHere);

  std::vector<std::string> fellBack, silent, bare;
  // Starts at 1 because concrete is what the others fall back to, and stops before the damage row,
  // which has no fallback and is handled further down.
  for (int c = 1; c < kCategoryCount; ++c) {
    std::vector<std::string> slots;
    int own = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      own += taken.count[c][slot];
      // Only gaps that concrete can fill are noted. A slot empty in both is left to the silent
      // list below.
      if (taken.count[c][slot] == 0 && taken.count[0][slot] > 0) slots.push_back(SlotName(slot));
    }
    // A ground without a single take is named once in a shared line rather than with all its
    // slots.
    if (own == 0) {
      bare.push_back(BankCategoryName(c));
    } else if (!slots.empty()) {
      fellBack.push_back(std::string(BankCategoryName(c)) + ": " + Joined(slots));
    }
  }
  if (!bare.empty()) fellBack.push_back("no file of their own: " + Joined(bare));
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // With a concrete take no ground is silent in this slot. Past this line concrete itself is
    // always among the silent grounds, so the list below is never empty.
    if (taken.count[0][slot] > 0) continue;
    std::vector<std::string> where;
    for (int c = 0; c < kCategoryCount; ++c)
      if (taken.count[c][slot] == 0) where.push_back(BankCategoryName(c));
    silent.push_back(SlotName(slot) + " " +
                     (where.size() == kCategoryCount ? "on every ground" : "in " + Joined(where)));
  }
  if (taken.count[kDamageCategory][kLandSlot] == 0) {
    silent.push_back("damage land: hard landings add no sound of their own");
  }
  // The same cell that ModuleTurnsOn reads, so the two agree on whether the module is on.
  if (taken.count[0][kRunLeft] == 0) {
    // Then no bank plays at all: what falls back where only matters once the module is on.
    lines.push_back(
        "  the module stays off: no concrete run_l sound, so the host keeps its own sounds");
    return;
  }
  AddBlock(lines, "banks that fall back to concrete:", fellBack, "none");
  AddBlock(lines, "banks that stay silent (no file of their own nor in concrete):", silent, "none");
}

void AddUnheardBankLines(std::vector<std::string>& lines, const std::vector<PackFile>& pack,
                         const std::vector<TimelineEvent>& events) {
  if (!ModuleTurnsOn(pack)) return;
  const Taken taken = TakenOf(pack);
  const Heard heard = HeardOf(events);
  std::vector<std::string> unheard;
  // reason -> "ground: slot, slot" lines
  std::map<std::string, std::vector<std::string>> never;
  for (int row = 0; row < kRows; ++row) {
    std::vector<std::string> slots;
    std::map<std::string, std::vector<std::string>> neverHere;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      // The damage row has a single bank, land; its other slots stand for nothing.
      if (row == kDamageCategory && slot != kLandSlot) continue;
      // A bank without takes cannot be heard through files of its own, so it is not listed as
      // missing.
      if (taken.count[row][slot] == 0) continue;
      const char* why = row == kDamageCategory ? nullptr : tools::WhyBankNeverPlays(row, slot);
      // A reason outranks the recording: such a bank goes to the never-played list and is not
      // reported as merely unheard.
      if (why != nullptr) {
        neverHere[why].push_back(SlotName(slot));
      } else if (heard.count({row, slot}) == 0) {
        slots.push_back(SlotName(slot));
      }
    }
    const std::string name = BankCategoryName(row);
    if (!slots.empty()) unheard.push_back(name + ": " + Joined(slots));
    // Reasons are keyed by their text, so grounds that share one end up under one heading, each
    // with a line such as "water: walk_l".
    for (const auto& [why, banks] : neverHere) never[why].push_back(name + ": " + Joined(banks));
  }
  AddBlock(lines,
           "banks with takes of their own not heard in this scene (hear a ground's with --ground "
           "NAME):",
           unheard, "none");
  for (const auto& [why, banks] : never) {
    AddBlock(lines, "never played by the game (" + why + "):", banks);
  }
}

void AddBankPlayLines(std::vector<std::string>& lines, int category, int slot,
                      const std::vector<PackFile>& pack, const std::vector<TimelineEvent>& events) {
  const std::string bank = std::string(BankCategoryName(category)) + " " + SlotName(slot);
  std::vector<std::string> heard, unheard;
  for (const PackFile& f : pack) {
    // Cuts after the first slash. Without a slash, find gives npos, adding 1 wraps it to 0, and
    // the whole path is kept.
    const std::string name = tools::Printable(f.path.substr(f.path.find('/') + 1));
    const TimelineEvent* sound = nullptr;
    for (const TimelineEvent& e : events) {
      // The first event with exactly this path gives the time shown; later sounds of the same take
      // are ignored.
      if (e.kind == "sound" && e.file == f.path) {
        sound = &e;
        break;
      }
    }
    // What happened to the file is checked before the recording, so a refused take is listed with
    // its reason and not just as absent.
    if (f.skipped) {
      unheard.push_back(name + " (skipped: " + f.skipWhy + ")");
    } else if (f.outcome == render::LoadOutcome::kRefused) {
      unheard.push_back(name + " (refused: " + tools::Printable(f.why) + ")");
    } else if (f.outcome == render::LoadOutcome::kUnheard) {
      unheard.push_back(name + " (plays in the game, but cannot be decoded here: silent)");
    } else if (sound == nullptr) {
      unheard.push_back(name + " (no sound of it in the recording)");
    } else {
      char at[32];
      std::snprintf(at, sizeof at, " at %.2f s", sound->start);
      heard.push_back(name + at);
    }
  }
  AddBlock(lines,
           bank + ", every take once in order: " +
               Count(static_cast<int>(heard.size()), "take", "takes") + " heard of " +
               std::to_string(pack.size()) + ":",
           heard, "none");
  AddBlock(lines, "takes not heard:", unheard, "none");
}

void AddGroundBankLines(std::vector<std::string>& lines, int category,
                        const std::vector<PackFile>& pack,
                        const std::vector<TimelineEvent>& events) {
  const Taken taken = TakenOf(pack);
  // The table does not keep which ground a character stood on, so the events should come from a
  // recording of this ground alone. Otherwise concrete's own sounds would be counted as its
  // fallback.
  const Heard heard = HeardOf(events);
  const std::string ground = BankCategoryName(category);
  std::vector<std::string> banks, never;
  const char* neverWhy = nullptr;
  // The ground's eight banks, then the hard landings, which any ground can add.
  for (int k = 0; k <= kSlotCount; ++k) {
    // The extra last pass, k equal to kSlotCount, looks at the damage row's land slot instead of
    // the ground's own row.
    const int row = k < kSlotCount ? category : kDamageCategory;
    const int slot = k < kSlotCount ? k : kLandSlot;
    const std::string name = k < kSlotCount ? SlotName(slot) : "damage land";
    // A hard landing is a landing: where the game plays none, it adds none either.
    if (const char* why = tools::WhyBankNeverPlays(category, slot)) {
      never.push_back(name);
      neverWhy = why;
      continue;
    }
    auto found = heard.find({row, slot});
    const bool own = taken.count[row][slot] > 0;
    std::string line = name + ": ";
    // Concrete and damage have nothing to fall back to. Grass without walk_r takes, where
    // concrete's two were heard once each, reads "2 sounds: walk_r_01.wav, walk_r_02.wav".
    if (!own && row != kDamageCategory && row != 0 && taken.count[0][slot] > 0) {
      // The game falls back to concrete's bank; what was heard is that.
      auto fallback = heard.find({0, slot});
      line += "no takes of its own, concrete's instead: ";
      line += fallback == heard.end() ? "not heard"
                                      : Count(Total(fallback->second), "sound", "sounds") + ": " +
                                            TakesText(fallback->second);
    } else if (!own) {
      line += "no takes, silent";
    } else if (found == heard.end()) {
      line += "not heard, " + Count(taken.count[row][slot], "take", "takes") + " loaded";
    } else {
      // The first number counts sounds, not different takes: one take heard twice and another
      // once, in a bank of three, gives "3 sounds of 3 takes".
      line += Count(Total(found->second), "sound", "sounds") + " of " +
              Count(taken.count[row][slot], "take", "takes") + ": " + TakesText(found->second);
    }
    banks.push_back(line);
  }
  AddBlock(lines, ground + ", bank by bank (the takes heard, and how often):", banks);
  if (!never.empty()) {
    lines.push_back("  never played by the game on " + ground + ": " + Joined(never) + " (" +
                    neverWhy + ")");
  }
}

std::string ListeningGainLine(double peak, double gainDb, float volume) {
  char text[200];
  // Written as a negation so that a peak that is not a number also lands here.
  if (!(peak > 0)) {
    std::snprintf(text, sizeof text, "  the recording is silent: written without a gain");
  } else {
    // The gain was added to the recording, so a positive one means the game is quieter. The word
    // carries the direction and the second number drops its sign: -5.0824 gives "-5.1 dB" and then
    // "5.1 dB louder".
    std::snprintf(
        text, sizeof text, "  %+.1f dB for listening: the game plays this %.1f dB %s at Volume=%g",
        gainDb, std::fabs(gainDb), gainDb > 0 ? "quieter" : "louder", static_cast<double>(volume));
  }
  return text;
}

}  // namespace tessaline::demo
