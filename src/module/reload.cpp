#include "module/reload.hpp"

#include <new>
#include <string>

#include "events/handler_state.hpp"
#include "module/facts.hpp"
#include "module/runtime_state.hpp"
#include "module/sound_load.hpp"

namespace tessaline {

namespace {

uint64_t Mix(uint64_t hash, uint64_t value) {
  for (int i = 0; i < 8; ++i) hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * 1099511628211ull;
  return hash;
}

uint64_t StampOf(HandlerState& engine, const std::string& path) {
  uint64_t size = 0, time = 0;
  if (!engine.platform->FileStampOf(path, &size, &time)) return 1;
  return Mix(Mix(14695981039346656037ull, size), time);
}

// Names, sizes and times of every .wav in the folders the banks read.
uint64_t SoundsStamp(HandlerState& engine) {
  uint64_t hash = 14695981039346656037ull;
  auto folder = [&](const std::string& directory) {
    engine.platform->FindFiles(directory + "*.wav", [&](const char* name) {
      for (const char* c = name; *c != '\0'; ++c) hash = Mix(hash, static_cast<uint8_t>(*c));
      hash = Mix(hash, StampOf(engine, directory + name));
    });
  };
  for (int c = 0; c < kCategoryCount; ++c) {
    folder(engine.modDir + "\\sounds\\" + SoundCategoryTable[c].name + "\\");
  }
  folder(engine.modDir + "\\sounds\\damage\\");
  return hash;
}

void FreeSamples(BassSampleFreeFn sampleFree, std::array<CategoryBanks, kCategoryCount>& banks,
                 SoundBank& damage) {
  for (CategoryBanks& category : banks) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      SoundBank& bank = BankAt(category, slot);
      for (const Take& take : bank.takes) sampleFree(take.sample);
      std::vector<Take>().swap(bank.takes);
    }
  }
  for (const Take& take : damage.takes) sampleFree(take.sample);
  std::vector<Take>().swap(damage.takes);
}

std::string IniPath(const HandlerState& engine) {
  return engine.modDir + "\\Tessaline.ini";
}

}  // namespace

bool ReloadSettings(HandlerState& engine, uint64_t stamp) {
  RuntimeState* state = RuntimeOf(engine);
  if (state == nullptr) return false;
  EngineSettings* fresh = new (std::nothrow) EngineSettings;
  if (fresh == nullptr) return false;
  SettingsFromFile fromFile{};
  GroundsFromFile grounds{};
  // As a fresh start reads the file: from the defaults, so a removed key is its default again.
  // Each key is a read of its own: a save between two of them would mix two files.
  std::string path = IniPath(engine);
  uint64_t before = StampOf(engine, path);
  ReadSettingsInto(*engine.platform, path, *fresh, &fromFile, &grounds);
  if (StampOf(engine, path) != before || (stamp != 0 && before != stamp)) {
    delete fresh;
    NoteFact(engine,
             "Tessaline.ini changed while it was read: not applied, read again once "
             "it stays the same");
    return false;
  }
  const EngineSettings* old = state->liveSettings.exchange(fresh);
  WaitForReaders(*state, *engine.platform);
  delete old;
  state->settingsReloads.fetch_add(1, std::memory_order_relaxed);
  NoteSettings(engine, *fresh, fromFile, grounds, "Tessaline.ini changed; settings now:");
  return true;
}

bool ReloadSounds(HandlerState& engine) {
  RuntimeState* state = RuntimeOf(engine);
  if (state == nullptr || !state->audioBound.load()) return false;
  BassSampleFreeFn sampleFree = state->sampleFree.load();
  if (sampleFree == nullptr) {
    if (!state->told) {
      NoteFact(engine, "sounds changed: not reloaded, bass.dll has no BASS_SampleFree");
      state->told = true;
    }
    return false;
  }
  BankSet* fresh = new (std::nothrow) BankSet;
  if (fresh == nullptr) return false;
  NoteFact(engine, "sounds changed: loading them again");
  BankSetLoad load = LoadBankSet(engine, fresh->categoryBanks, fresh->damageBank,
                                 [&]() -> const AudioLibrary* { return &engine.audio; });
  if (!load.ready) {
    // The module needs concrete running steps to fall back on: keep what plays now.
    FreeSamples(sampleFree, fresh->categoryBanks, fresh->damageBank);
    delete fresh;
    NoteFact(engine, "sounds not swapped: concrete has no run_l take; the old sounds stay");
    return false;
  }
  BankSet* old = state->liveBanks.exchange(fresh);
  WaitForReaders(*state, *engine.platform);
  // Channels of the old takes may still be playing: free them a little later.
  state->retired.push_back({old, engine.platform->TickMs() + kSampleFreeDelayMs});
  state->soundReloads.fetch_add(1, std::memory_order_relaxed);
  NoteBankCounts(engine, fresh->categoryBanks, fresh->damageBank, "sounds swapped; takes now:");
  return true;
}

void FreeRetiredBanks(HandlerState& engine, bool everything) {
  RuntimeState* state = RuntimeOf(engine);
  if (state == nullptr) return;
  BassSampleFreeFn sampleFree = state->sampleFree.load();
  uint64_t now = engine.platform->TickMs();
  for (size_t i = 0; i < state->retired.size();) {
    RuntimeState::Retired entry = state->retired[i];
    if (!everything && now < entry.freeAt) {
      ++i;
      continue;
    }
    if (entry.banks == nullptr) {
      if (sampleFree != nullptr) FreeSamples(sampleFree, engine.categoryBanks, engine.damageBank);
    } else {
      if (sampleFree != nullptr) {
        FreeSamples(sampleFree, entry.banks->categoryBanks, entry.banks->damageBank);
      }
      delete entry.banks;
    }
    state->retired.erase(state->retired.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

namespace {

// A changed ini is read once a second look finds it unchanged, so a save caught between its
// truncation and its last write is never applied; a read the file changed under is retried.
void WatchIni(HandlerState& engine, RuntimeState& state, uint64_t now) {
  uint64_t ini = StampOf(engine, IniPath(engine));
  if (ini == state.iniStamp) {
    state.iniPending = false;
    return;
  }
  if (state.iniPending && ini == state.iniSeen && ReloadSettings(engine, ini)) {
    state.iniStamp = ini;
    state.iniPending = false;
    return;
  }
  state.iniSeen = ini;
  state.iniPending = true;
  state.iniLookAt = now + kIniSettleMs;
}

}  // namespace

void WatchFiles(HandlerState& engine, uint64_t now) {
  RuntimeState* state = RuntimeOf(engine);
  if (state == nullptr || (state->options & kOptionLiveReload) == 0) return;
  bool regular = now >= state->nextWatch;
  if (!regular && !(state->iniPending && now >= state->iniLookAt)) return;
  if (state->iniStamp == 0) {  // the first look: what start-up read
    state->nextWatch = now + kWatchPeriodMs;
    state->iniStamp = StampOf(engine, IniPath(engine));
    state->soundsStamp = SoundsStamp(engine);
    return;
  }
  WatchIni(engine, *state, now);
  if (!regular) return;
  state->nextWatch = now + kWatchPeriodMs;
  uint64_t sounds = SoundsStamp(engine);
  if (sounds != state->soundsStamp && state->audioBound.load()) {
    // A failed reload (no BASS_SampleFree, or concrete emptied) waits for the next change.
    state->soundsStamp = sounds;
    ReloadSounds(engine);
    uint32_t gap = state->longestMonitorGap.exchange(0, std::memory_order_relaxed);
    if (gap > state->longestMonitorGapEver) state->longestMonitorGapEver = gap;
    NoteFact(engine, "monitor: longest interval between passes since the last reload " +
                         std::to_string(gap) + " ms");
  }
  FreeRetiredBanks(engine, false);
}

}  // namespace tessaline
