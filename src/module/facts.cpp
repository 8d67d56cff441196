/*
 * Builds the text lines of the run-time log. The Note functions each gather what they report into
 * strings and hand them to NoteFact, which stamps a line and queues it in the runtime state under
 * factsLock; no file is touched here. WriteLog on the runtime thread later takes that queue and
 * merges it with the lines FormatDecision makes from the decision ring, using the raw tick stored
 * beside each fact. Reports that belong together, such as all settings, go in as one fact, so no
 * other line can land between their rows.
 */
#include "module/facts.hpp"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "catalog/sound_categories.hpp"
#include "events/handler_state.hpp"
#include "module/runtime_state.hpp"
#include "platform/printable_text.hpp"

namespace tessaline {

namespace {

// An index outside kBankSlots yields "?", so FormatDecision can pass a decision's slot on
// unchecked.
const char* SlotName(int slot) {
  return slot >= 0 && slot < kSlotCount ? kBankSlots[slot].name : "?";
}

// Why a file was not taken, in the words of the log.
std::string UnreadReason(const UnreadSoundFile& file) {
  char text[160];
  if (file.reason == FileRead::tooLarge) {
    // Both formats take the same two arguments in the same order: the file's size, then the limit
    // that applied. The shift by 20 turns bytes into MiB, so a limit of 67108864 would print as
    // 64.
    std::snprintf(text, sizeof text,
                  file.overTotal ? "%llu bytes: more than is left of the %llu MiB the "
                                   "module holds in all"
                                 : "%llu bytes: over the %llu MiB a sound file may have",
                  static_cast<unsigned long long>(file.bytes),
                  static_cast<unsigned long long>(
                      (file.overTotal ? kMaxLoadedSoundBytes : kMaxSoundFileBytes) >> 20));
    return text;
  }
  // Only this reason borrows the platform's own wording; the remaining ones share the phrase
  // below.
  if (file.reason == FileRead::notRegular) return FileReadText(file.reason);
  return "missing, empty or unreadable";
}

// "... and N more" after the first kListedFilesMax of a listing.
void NoteTheRest(HandlerState& engine, size_t count, const char* what) {
  // With the limit at 20, a listing of 23 files ends in "... and 3 more", and one of exactly 20
  // gets no extra line.
  if (count <= kListedFilesMax) return;
  NoteFact(engine, "... and " + std::to_string(count - kListedFilesMax) + " more " + what);
}

}  // namespace

std::string Stamp(uint64_t startTick, uint64_t tick) {
  char text[32];
  // A tick earlier than startTick is shown as 0, because the unsigned subtraction would otherwise
  // wrap to a huge number. The width of 7 keeps the columns aligned up to 9999999 ms; larger
  // values just widen the stamp.
  std::snprintf(text, sizeof text, "[%7llu ms] ",
                static_cast<unsigned long long>(tick >= startTick ? tick - startTick : 0));
  return text;
}

// Logging must not disturb the caller: an exception, for instance from a failed allocation, is
// swallowed and the fact is lost. The text should come without a line end, as one is added here.
void NoteFact(HandlerState& engine, std::string text) {
  RuntimeState* state = RuntimeOf(engine);
  if (state == nullptr) return;
  try {
    uint64_t tick = engine.platform->TickMs();
    std::string line = Stamp(state->startTick, tick) + text + "\r\n";
    // The line is built before the lock is taken, so the lock covers only the append. WriteLog
    // empties the list under the same lock.
    std::lock_guard<std::mutex> hold(state->factsLock);
    state->facts.emplace_back(tick, std::move(line));
  } catch (...) {
  }
}

void NoteSettings(HandlerState& engine, const EngineSettings& settings,
                  const SettingsFromFile& fromFile, const GroundsFromFile& grounds,
                  const char* heading) {
  if (engine.runtime == nullptr) return;
  std::string text = heading;
  // SettingAt is given this local copy, so the caller's const settings are left alone.
  EngineSettings copy = settings;
  for (int i = 0; i < kSettingCount; ++i) {
    char item[96];
    // %g shows six significant digits, so a setting of 0.1234567 is logged as 0.123457.
    std::snprintf(item, sizeof item, "\r\n    %-16s %-10g %s", kSettings[i].key,
                  static_cast<double>(SettingAt(copy, i)),
                  fromFile[i] ? "from Tessaline.ini" : "default");
    text += item;
  }
  text += "\r\n  [Grounds]";
  for (int c = 0; c < kCategoryCount; ++c) {
    char item[96];
    // The number printed is the one held in settings, even when the file's own text was not a
    // number; the words after it tell where it came from.
    std::snprintf(item, sizeof item, "\r\n    %-16s %-10g %s", SoundCategoryTable[c].name,
                  static_cast<double>(settings.Grounds[c]),
                  grounds[c] == GroundValue::kBuiltIn      ? "built in"
                  : grounds[c] == GroundValue::kNotANumber ? "from Tessaline.ini (not a number)"
                                                           : "from Tessaline.ini");
    text += item;
  }
  NoteFact(engine, text);
}

void NoteSurfaceCounts(HandlerState& engine) {
  if (engine.runtime == nullptr) return;
  int counts[kCategoryCount] = {};
  // A category outside the table is counted under ground 0, which keeps the index in bounds and
  // makes the counts add up to the number of surfaces in the map.
  for (uint8_t category : engine.surfaceMap) counts[category < kCategoryCount ? category : 0]++;
  std::string text = "surfaces per ground (of 256 ids):";
  for (int c = 0; c < kCategoryCount; ++c) {
    char item[48];
    std::snprintf(item, sizeof item, " %s=%d", SoundCategoryTable[c].name, counts[c]);
    text += item;
  }
  NoteFact(engine, text);
}

void NoteUnreadFiles(HandlerState& engine, const BankLoad& load) {
  if (engine.runtime == nullptr) return;
  for (size_t i = 0; i < load.unread.size() && i < kListedFilesMax; ++i) {
    const UnreadSoundFile& file = load.unread[i];
    // Each file is a fact of its own with its own stamp. The path is cut to the part below the
    // sounds folder and passed through PrintableText before it joins the line.
    NoteFact(engine, "file not read (" + UnreadReason(file) +
                         "): " + PrintableText(NameBelowSounds(engine.modDir, file.path)));
  }
  NoteTheRest(engine, load.unread.size(), "files not read");
}

// Needs the state itself and not just the null test, because a refused file carries a key that
// state->names turns back into its name.
void NoteRefusedFiles(HandlerState& engine, const std::vector<RefusedSoundFile>& refused) {
  RuntimeState* state = RuntimeOf(engine);
  if (state == nullptr) return;
  for (size_t i = 0; i < refused.size() && i < kListedFilesMax; ++i) {
    NoteFact(engine, "refused by the audio library: " + state->names.NameOf(refused[i].name) +
                         " (BASS_ErrorGetCode " + std::to_string(refused[i].errorCode) + ")");
  }
  NoteTheRest(engine, refused.size(), "files refused by the audio library");
}

void NoteBankCounts(HandlerState& engine, const std::array<CategoryBanks, kCategoryCount>& banks,
                    const SoundBank& damage, const char* heading) {
  if (engine.runtime == nullptr) return;
  std::string text = heading;
  for (int c = 0; c < kCategoryCount; ++c) {
    char item[48];
    std::snprintf(item, sizeof item, "\r\n    %s:", SoundCategoryTable[c].name);
    text += item;
    // Slots without takes are left out of the row, so this flag tells a ground with no takes at
    // all, which then reads "none" instead of ending at the colon.
    bool any = false;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      size_t n = BankAt(banks[c], slot).takes.size();
      if (n == 0) continue;
      std::snprintf(item, sizeof item, " %s=%u", SlotName(slot), static_cast<unsigned>(n));
      text += item;
      any = true;
    }
    if (!any) text += " none";
  }
  char item[48];
  std::snprintf(item, sizeof item, "\r\n    damage: land=%u",
                static_cast<unsigned>(damage.takes.size()));
  text += item;
  NoteFact(engine, text);
}

void NoteHook(HandlerState& engine, const HookSite& site, const PatchResult& result) {
  if (engine.runtime == nullptr) return;
  std::string bytes;
  for (size_t i = 0; i < result.foundLength; ++i) {
    // Exactly a space, two hex digits and the terminator: the bytes 0x55 and 0x0F add " 55 0F" to
    // the line.
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", result.found[i]);
    bytes += hex;
  }
  // An installed hook shows its outcome here. A refused one shows "refused" here and its reason
  // after the bytes, so the reason closes the line.
  const char* state = result.patched() ? PatchOutcomeText(result.outcome) : "refused";
  char text[96];
  std::snprintf(text, sizeof text, "hook %s at 0x%X: %s; bytes found:", site.name, site.address,
                state);
  // The bytes are joined on as a string, so their number is not limited by the size of text.
  std::string line = text + bytes;
  if (!result.patched()) line += std::string("; ") + PatchOutcomeText(result.outcome);
  NoteFact(engine, line);
}

void NoteBinding(HandlerState& engine, const char* libraryName, const AudioBinding& binding) {
  if (engine.runtime == nullptr) return;
  std::string name = libraryName;
  switch (binding.result) {
    case AudioBindResult::noLibrary:
      NoteFact(engine, name + " not found or not loadable");
      break;
    case AudioBindResult::damagedExports:
      NoteFact(engine, name + " found but its export table is damaged (" +
                           PrintableText(binding.damage) + "): treated as missing");
      break;
    case AudioBindResult::missingEntries:
      NoteFact(engine, name + " found but lacks:" + binding.missing);
      break;
    // Both results mean that BASS_Init answered 0; usable() decides which ending the line gets,
    // and the error number is logged either way.
    case AudioBindResult::alreadyInitialised:
    case AudioBindResult::initFailed:
      NoteFact(engine,
               name + " found; BASS_Init answered 0, error " + std::to_string(binding.initError) +
                   (binding.usable() ? " (already initialised: used as it is)" : " (not usable)"));
      break;
    case AudioBindResult::bound:
      NoteFact(engine, name + " found; BASS_Init succeeded");
      break;
  }
}

// Joins a prefix (stamp, player or other, event, surface) to a description of the outcome. The
// file name is used only when a sound was played.
std::string FormatDecision(const SoundDecision& d, uint64_t startTick, const std::string& file) {
  static const char* const kEvents[5] = {"step", "sprint step", "landing", "hard landing", "jump"};
  char text[320];
  char where[160];
  const char* event = d.event < 5 ? kEvents[d.event] : "?";
  // The damage category is tested before the range check because its name does not come from
  // SoundCategoryTable.
  const char* category = d.category == kDamageCategory ? "damage"
                         : d.category < kCategoryCount ? SoundCategoryTable[d.category].name
                                                       : "?";
  // Before a sound is chosen (not ready, in water) no surface has been used yet.
  bool chosen = d.outcome != kOutcomeInWater && d.outcome != kOutcomeNotReady;
  char used[24] = "";
  if (chosen) std::snprintf(used, sizeof used, " used %u", d.surfaceUsed);
  // A negative surfaceGiven prints as a dash. A given surface 34 with 0 used reads "surface 34
  // used 0"; none given with 5 used reads "surface - used 5".
  if (d.surfaceGiven >= 0) {
    std::snprintf(where, sizeof where, "surface %d%s", d.surfaceGiven, used);
  } else {
    std::snprintf(where, sizeof where, "surface -%s", used);
  }
  int n = std::snprintf(
      text, sizeof text, "[%7llu ms] %s %s %s: ",
      static_cast<unsigned long long>(d.tickMs >= startTick ? d.tickMs - startTick : 0),
      d.isPlayer ? "player" : "other", event, where);
  // The prefix is copied out because text is reused for the outcome below. A negative n,
  // snprintf's sign of failure, gives an empty prefix instead of a huge length.
  std::string line(text, n > 0 ? static_cast<size_t>(n) : 0);
  std::string bank = std::string(category) + " " + SlotName(d.slot);
  // Every outcome has its case and no default, so that the compiler names a new one here.
  std::snprintf(text, sizeof text, "%s nothing played: outcome %u", bank.c_str(),
                static_cast<unsigned>(d.outcome));
  switch (static_cast<SoundOutcome>(d.outcome)) {
    case kOutcomePlayed:
      std::snprintf(text, sizeof text, "%s played %s volume=%.6g pan=%.4g frequency=%.6g",
                    bank.c_str(), file.c_str(), static_cast<double>(d.volume),
                    static_cast<double>(d.pan), static_cast<double>(d.frequency));
      break;
    case kOutcomeBeyondRange:
      std::snprintf(text, sizeof text, "%s nothing played: beyond range", bank.c_str());
      break;
    case kOutcomeInWater:
      std::snprintf(text, sizeof text, "nothing played: in water, the host plays its own");
      break;
    case kOutcomeNoSounds:
      std::snprintf(text, sizeof text, "%s nothing played: no sounds for the slot", bank.c_str());
      break;
    case kOutcomeNotReady:
      std::snprintf(text, sizeof text, "nothing played: not ready, the host plays its own");
      break;
    case kOutcomeTooQuiet:
      std::snprintf(text, sizeof text, "%s nothing played: too quiet", bank.c_str());
      break;
    case kOutcomeNoChannel:
      std::snprintf(text, sizeof text, "%s nothing played: the library gave no channel",
                    bank.c_str());
      break;
  }
  // The line end is added after the formatting, so a line cut short by a long file name still ends
  // properly.
  return line + text + "\r\n";
}

}  // namespace tessaline
