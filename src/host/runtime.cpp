/*
 * Gathers the sound engine's facts and decisions into a log file and swaps settings and sounds
 * while they may be in use. Callers leave text facts in a locked list and sound decisions in a
 * lock-free ring, and a background pass drains both into the file in time order. That pass also
 * stamps the ini and sound folders, and on a change builds a fresh set, exchanges the live pointer
 * and waits until scopes that could hold the old one have ended. Nearly everything hangs on
 * engine.runtime: while it is null, the noting and reload calls return without effect.
 */
#include "host/runtime.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "audio/audio_library.hpp"
#include "audio/sound_bank.hpp"
#include "host/step_engine.hpp"
#include "surfaces/sound_categories.hpp"

namespace tessaline {

// ---------------------------------------------------------------- the ring

DecisionRing::DecisionRing(uint32_t capacity, uint32_t firstPosition)
    : cells_(new Cell[capacity]),
      mask_(capacity - 1),
      enqueue_(firstPosition),
      dequeue_(firstPosition) {
  // Cell i first awaits the producer of position i (counted from firstPosition).
  for (uint32_t i = 0; i < capacity; ++i) {
    // The mask picks the cell, so capacity must be a power of two for the positions to reach every
    // cell. With capacity 4 and firstPosition 6, positions 6, 7, 8 and 9 land in cells 2, 3, 0 and
    // 1.
    uint32_t position = firstPosition + i;
    cells_[position & mask_].sequence.store(position, std::memory_order_relaxed);
  }
}

// Several threads may push at once, and a full ring refuses the decision instead of blocking. A
// cell's sequence says whose turn it is: equal to the position means free for that producer,
// position + 1 means filled. With capacity 4, cell 0 goes from 0 to 1 on the first push, to 4 on
// its pop, and then awaits position 4.
bool DecisionRing::Push(const SoundDecision& decision) noexcept {
  uint32_t position = enqueue_.load(std::memory_order_relaxed);
  Cell* cell;
  for (;;) {
    cell = &cells_[position & mask_];
    uint32_t sequence = cell->sequence.load(std::memory_order_acquire);
    // Subtracting unsigned and reading the result as signed keeps the comparison right when
    // positions wrap past 2^32: sequence 1 against position 0xFFFFFFFF gives 2, not a huge
    // negative number.
    int32_t difference = static_cast<int32_t>(sequence - position);
    if (difference == 0) {
      // The winner owns the cell until it stores the sequence. A failed exchange puts the current
      // enqueue_ value into position, so the loop goes on without another load.
      if (enqueue_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (difference < 0) {
      dropped_.fetch_add(1, std::memory_order_relaxed);  // full: the consumer is a lap behind
      return false;
    } else {
      // Another producer has already taken this position, so start again from the newest one.
      position = enqueue_.load(std::memory_order_relaxed);
    }
  }
  cell->data = decision;
  // The release store publishes the data to Pop's acquire load. Stored any earlier, it would let
  // the consumer copy a half-written decision.
  cell->sequence.store(position + 1, std::memory_order_release);
  return true;
}

// For a single consumer, since dequeue_ moves on without a compare-exchange. It returns false on
// an empty ring, and also when the next position is claimed but not yet filled, so later filled
// cells wait behind it and order is kept.
bool DecisionRing::Pop(SoundDecision& out) noexcept {
  Cell& cell = cells_[dequeue_ & mask_];
  uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
  if (static_cast<int32_t>(sequence - (dequeue_ + 1)) < 0) return false;
  out = cell.data;
  // Hands the cell to the producer one lap ahead: position 5 in a ring of 8 leaves sequence 13.
  // The data must be copied out before this, because a producer may overwrite it at once.
  cell.sequence.store(dequeue_ + mask_ + 1, std::memory_order_release);
  ++dequeue_;
  return true;
}

// ---------------------------------------------------------------- the file

LogFile::LogFile(Platform& platform, std::string path, uint64_t cap)
    : platform_(platform), path_(std::move(path)), cap_(cap) {}

// Moves the log of an earlier run to ".1", replacing what was there, so that Write starts from an
// empty file with its count at zero.
void LogFile::Begin() {
  uint64_t size = 0;
  if (platform_.FileStampOf(path_, &size, nullptr))
    platform_.MoveFileReplacing(path_, path_ + ".1");
  size_ = 0;
}

void LogFile::Write(const std::string& text) {
  if (text.empty()) return;
  // Rotation comes before the append, so a text is not split over two files. With a cap of 100 and
  // 90 bytes written, a text of 20 goes to a new file. The test for size_ > 0 lets a text longer
  // than the cap go whole into an empty file instead of rotating an empty one.
  if (size_ > 0 && size_ + text.size() > cap_) {
    platform_.MoveFileReplacing(path_, path_ + ".1");
    size_ = 0;
  }
  // Only a successful append counts towards the cap, so size_ follows what was reported as
  // written.
  if (platform_.AppendToFile(path_, text.data(), text.size())) size_ += text.size();
}

// ---------------------------------------------------------------- state

RuntimeState::RuntimeState(Platform& platform, uint32_t optionBits,
                           const std::string& moduleDirectory, uint32_t ringCapacity)
    : options(optionBits),
      startTick(platform.TickMs()),
      ring(ringCapacity),
      log(platform, moduleDirectory + "\\Tessaline.log", kLogFileCap) {}

// Creates the runtime state only when an option bit is set. The state is made before the bits are
// stored, so a failed allocation leaves engine.options as it was, and before the first NoteFact,
// which would otherwise drop its text.
void SetUpRuntime(StepEngine& engine, const std::string& moduleDirectory) {
  RuntimeOptions options =
      ReadRuntimeOptions(*engine.platform, moduleDirectory + "\\Tessaline.ini");
  uint32_t bits = OptionBits(options);
  if (bits == 0) return;
  try {
    engine.runtime = new RuntimeState(*engine.platform, bits, moduleDirectory);
  } catch (...) {
    return;  // without its state the module runs as with both keys off
  }
  engine.options.store(bits, std::memory_order_relaxed);
  char text[96];
  std::snprintf(text, sizeof text, "Tessaline: Log=%u LiveReload=%u", options.logLevel,
                options.liveReload ? 1u : 0u);
  NoteFact(engine, text);
}

void DeleteRuntime(StepEngine& engine) {
  RuntimeState* state = engine.runtime;
  if (state == nullptr) return;
  // Memory only: at the process's end the audio library may already be gone, and its
  // samples go with the process anyway.
  for (const RuntimeState::Retired& entry : state->retired) delete entry.banks;
  // Either pointer is null until the first reload of its kind, and deleting null does nothing. The
  // start-up settings and banks are members of the engine and are not deleted here.
  delete state->liveSettings.load();
  delete state->liveBanks.load();
  delete state;
  engine.runtime = nullptr;
}

// ---------------------------------------------------------------- facts

namespace {

// Time since start, held at zero if the tick lies before it: a start of 1000 and a tick of 3500
// give 2500 ms. Without the test the unsigned subtraction would wrap to a huge number.
std::string Stamp(const RuntimeState& state, uint64_t tick) {
  char text[32];
  std::snprintf(
      text, sizeof text, "[%7llu ms] ",
      static_cast<unsigned long long>(tick >= state.startTick ? tick - state.startTick : 0));
  return text;
}

const char* SlotName(int slot) {
  static const char* const kNames[8] = {"walk_l",   "walk_r",   "run_l", "run_r",
                                        "sprint_l", "sprint_r", "jump",  "land"};
  return slot >= 0 && slot < 8 ? kNames[slot] : "?";
}

}  // namespace

// Queues one finished line for WriteLog; the file itself is not touched here. The tick is kept
// beside the text because WriteLog merges by it. If memory runs out the fact is lost and the
// caller goes on.
void NoteFact(StepEngine& engine, std::string text) {
  RuntimeState* state = engine.runtime;
  if (state == nullptr) return;
  try {
    uint64_t tick = engine.platform->TickMs();
    std::string line = Stamp(*state, tick) + text + "\r\n";
    std::lock_guard<std::mutex> hold(state->factsLock);
    state->facts.emplace_back(tick, std::move(line));
  } catch (...) {
  }
}

// fromFile must hold 11 flags in the order of kSettingKeys. The whole table is noted as one fact,
// so lines from other threads cannot fall between its rows.
void NoteSettings(StepEngine& engine, const EngineSettings& settings, const bool* fromFile,
                  const char* heading) {
  if (engine.runtime == nullptr) return;
  std::string text = heading;
  EngineSettings copy = settings;
  for (int i = 0; i < 11; ++i) {
    char item[96];
    std::snprintf(item, sizeof item, "\r\n    %-16s %-10g %s", kSettingKeys[i],
                  static_cast<double>(SettingAt(copy, i)),
                  fromFile[i] ? "from Tessaline.ini" : "default");
    text += item;
  }
  NoteFact(engine, text);
}

void NoteSurfaceCounts(StepEngine& engine) {
  if (engine.runtime == nullptr) return;
  int counts[kCategoryCount] = {};
  // A category outside the table is counted under 0, which keeps the index within counts and the
  // total equal to the number of map entries.
  for (uint8_t category : engine.surfaceMap) counts[category < kCategoryCount ? category : 0]++;
  std::string text = "surfaces per ground (of 256 ids):";
  for (int c = 0; c < kCategoryCount; ++c) {
    char item[48];
    std::snprintf(item, sizeof item, " %s=%d", SoundCategoryTable[c].name, counts[c]);
    text += item;
  }
  NoteFact(engine, text);
}

void NoteUnreadFile(StepEngine& engine, const std::string& path) {
  NoteFact(engine,
           "file not read (missing, empty or unreadable): " + NameBelowSounds(engine, path));
}

void NoteRefusedFile(StepEngine& engine, const std::string& name, int32_t errorCode) {
  NoteFact(engine, "refused by the audio library: " + name + " (BASS_ErrorGetCode " +
                       std::to_string(errorCode) + ")");
}

// Counts without a lock or an allocation; WriteLog turns the count into one line, so a run of
// failures does not flood the log.
void NoteRefusedChannel(StepEngine& engine) noexcept {
  if (engine.runtime != nullptr) {
    engine.runtime->refusedChannels.fetch_add(1, std::memory_order_relaxed);
  }
}

void NoteBankCounts(StepEngine& engine, const std::array<CategoryBanks, 13>& banks,
                    const SoundBank& damage, const char* heading) {
  if (engine.runtime == nullptr) return;
  std::string text = heading;
  for (int c = 0; c < kCategoryCount; ++c) {
    char item[48];
    std::snprintf(item, sizeof item, "\r\n    %s:", SoundCategoryTable[c].name);
    text += item;
    bool any = false;
    for (int slot = 0; slot < 8; ++slot) {
      size_t n = BankAt(banks[c], slot).samples.size();
      if (n == 0) continue;
      std::snprintf(item, sizeof item, " %s=%u", SlotName(slot), static_cast<unsigned>(n));
      text += item;
      any = true;
    }
    if (!any) text += " none";
  }
  char item[48];
  std::snprintf(item, sizeof item, "\r\n    damage: land=%u",
                static_cast<unsigned>(damage.samples.size()));
  text += item;
  NoteFact(engine, text);
}

// Both found and expected must hold at least length bytes. An accepted hook whose found bytes
// differ from the expected ones is reported as chained, since that is the other way a hook is
// accepted.
void NoteHook(StepEngine& engine, const char* name, uint32_t site, const uint8_t* found,
              const uint8_t* expected, size_t length, bool accepted) {
  if (engine.runtime == nullptr) return;
  std::string bytes;
  for (size_t i = 0; i < length; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", found[i]);
    bytes += hex;
  }
  const char* state = !accepted                                   ? "refused"
                      : std::memcmp(found, expected, length) == 0 ? "installed"
                                                                  : "chained after another patch";
  char text[96];
  std::snprintf(text, sizeof text, "hook %s at 0x%X: %s; bytes found:", name, site, state);
  // The bytes are joined on as a string, so their number is not limited by the fixed buffer above.
  NoteFact(engine, text + bytes);
}

// Keeps the longest time between two passes. The first pass has no predecessor and records
// nothing, and a clock that went back is ignored, as its unsigned gap would be enormous.
void NoteMonitorPass(StepEngine& engine, uint64_t now) noexcept {
  RuntimeState* state = engine.runtime;
  if (state == nullptr) return;
  uint64_t last = state->lastMonitorPass.exchange(now, std::memory_order_relaxed);
  if (last == 0 || now < last) return;
  uint32_t gap = static_cast<uint32_t>(now - last);
  uint32_t longest = state->longestMonitorGap.load(std::memory_order_relaxed);
  // Raises the maximum without a lock. A failed exchange reloads longest, so the loop ends once
  // another thread has stored a value at least as large, and a concurrent reset is seen too.
  while (gap > longest &&
         !state->longestMonitorGap.compare_exchange_weak(longest, gap, std::memory_order_relaxed)) {
  }
}

// Shortens a path for the log: modDir\sounds\a\b.wav becomes a\b.wav. A path elsewhere is returned
// whole.
std::string NameBelowSounds(const StepEngine& engine, const std::string& path) {
  std::string prefix = engine.modDir + "\\sounds\\";
  return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

void NameTake(SoundDecision& decision, const SoundBank& bank, size_t index) noexcept {
  decision.file = index < bank.sampleNames.size() ? bank.sampleNames[index] : 0;
}

// Gives a name a small number so that a SoundDecision can carry it without a string. Ids are the
// list index plus one, leaving 0 for "no name". Names are not removed here, so an id waiting in
// the ring still resolves later.
uint16_t InternName(StepEngine& engine, const std::string& name) {
  RuntimeState* state = engine.runtime;
  if (state == nullptr) return 0;
  try {
    std::lock_guard<std::mutex> hold(state->namesLock);
    for (size_t i = 0; i < state->names.size(); ++i) {
      if (state->names[i] == name) return static_cast<uint16_t>(i + 1);
    }
    // The 65535th name gets id 65535, the largest a uint16_t holds; one more would wrap to 0, so
    // further names go unnamed.
    if (state->names.size() >= 0xFFFF) return 0;
    state->names.push_back(name);
    return static_cast<uint16_t>(state->names.size());
  } catch (...) {
    return 0;
  }
}

std::string NameOf(StepEngine& engine, uint16_t id) {
  RuntimeState* state = engine.runtime;
  if (state == nullptr || id == 0) return "?";
  // The name is copied out under the lock, because InternName's push_back may move the strings
  // while another thread reads them.
  std::lock_guard<std::mutex> hold(state->namesLock);
  return id <= state->names.size() ? state->names[id - 1u] : std::string("?");
}

// Completes the decision and offers it to the ring. The tick is taken here, at the outcome, and is
// the one WriteLog sorts by. A full ring drops the decision, so the calling thread does not wait
// for the log.
void CommitDecision(const TracedPath& path, uint8_t outcome) noexcept {
  SoundDecision* decision = path.decision;
  RuntimeState* state = path.engine.runtime;
  if (decision == nullptr || state == nullptr || (path.options & kOptionLogSounds) == 0) return;
  decision->outcome = outcome;
  decision->tickMs = path.engine.platform->TickMs();
  state->ring.Push(*decision);
}

std::string FormatDecision(const SoundDecision& d, uint64_t startTick, const std::string& file) {
  static const char* const kEvents[5] = {"step", "sprint step", "landing", "hard landing", "jump"};
  char text[320];
  char where[160];
  const char* event = d.event < 5 ? kEvents[d.event] : "?";
  const char* category = d.category == kDamageCategory ? "damage"
                         : d.category < kCategoryCount ? SoundCategoryTable[d.category].name
                                                       : "?";
  // Before a sound is chosen (not ready, in water) no surface has been used yet.
  bool chosen = d.outcome != kOutcomeInWater && d.outcome != kOutcomeNotReady;
  // Stays empty when no surface was used, so the line reads "surface 12"; with surface 5 used it
  // reads "surface 12 used 5", and with no surface given "surface - used 5".
  char used[24] = "";
  if (chosen) std::snprintf(used, sizeof used, " used %u", d.surfaceUsed);
  if (d.surfaceGiven >= 0) {
    std::snprintf(where, sizeof where, "surface %d%s", d.surfaceGiven, used);
  } else {
    std::snprintf(where, sizeof where, "surface -%s", used);
  }
  int n = std::snprintf(
      text, sizeof text, "[%7llu ms] %s %s %s: ",
      static_cast<unsigned long long>(d.tickMs >= startTick ? d.tickMs - startTick : 0),
      d.isPlayer ? "player" : "other", event, where);
  // The head is copied out because text is filled again below. It fits the buffer, as where holds
  // at most 159 characters, so n is also the number of characters really written.
  std::string line(text, n > 0 ? static_cast<size_t>(n) : 0);
  std::string bank = std::string(category) + " " + SlotName(d.slot);
  switch (d.outcome) {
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
    default:
      std::snprintf(text, sizeof text, "%s nothing played: the library gave no channel",
                    bank.c_str());
  }
  // The line end is added after the formatting, so a long file name cut short by snprintf still
  // leaves a complete line.
  return line + text + "\r\n";
}

// ---------------------------------------------------------------- the readers' scope

TracedScope::TracedScope(StepEngine& engine, uint32_t options, SoundDecision* decision) noexcept
    : path_{engine, &engine.settings, &engine.categoryBanks, &engine.damageBank, options, decision},
      parity_(2) {
  RuntimeState* state = engine.runtime;
  // Without live reload the path keeps pointing at the engine's own settings and banks. parity_
  // stays 2, which tells the destructor that nothing was counted.
  if ((options & kOptionLiveReload) == 0 || state == nullptr) return;
  // Counted under a generation that was still current after the count: a reload that
  // retires what this scope reads then waits for it (see WaitForReaders).
  for (;;) {
    uint32_t g = state->generation.load();
    state->inflight[g & 1].fetch_add(1);
    // If the generation moved between the load and the count, the reload may already have looked
    // at this counter and found it zero. Example: loaded 6, counted in inflight[0], now 7; the
    // count is taken back and made again in inflight[1].
    if (state->generation.load() == g) {
      parity_ = g & 1;
      break;
    }
    state->inflight[g & 1].fetch_sub(1);
  }
  // The live pointers are read only after the count stands, since otherwise a reload could delete
  // the object between the load and its use. Null means no reload has happened yet, and the
  // start-up values stay.
  if (const EngineSettings* settings = state->liveSettings.load()) path_.settings = settings;
  if (BankSet* banks = state->liveBanks.load()) {
    path_.banks = &banks->categoryBanks;
    path_.damage = &banks->damageBank;
  }
}

TracedScope::~TracedScope() {
  // The release makes this scope's reads happen before WaitForReaders sees the lowered count, and
  // so before the old object is deleted.
  if (parity_ < 2) path_.engine.runtime->inflight[parity_].fetch_sub(1, std::memory_order_release);
}

// ---------------------------------------------------------------- reload

namespace {

// After a swap: no scope still reads what was swapped out once this returns.
void WaitForReaders(StepEngine& engine) {
  RuntimeState& state = *engine.runtime;
  // Call this after the pointer exchange. Moving the generation sends new scopes to the other
  // counter, so the old one drains even under steady traffic. With two counters, reloads must not
  // overlap: a second one would wait on the other counter and miss scopes from before the first.
  uint32_t g = state.generation.fetch_add(1);
  // Sequentially consistent, like the scopes' count and re-check: with a weaker load the
  // swap could miss a scope that counted itself just before the generation moved.
  for (uint32_t spins = 0; state.inflight[g & 1].load() != 0; ++spins) {
    // Mostly yields, since scopes are expected to be brief, but sleeps on every 64th round so a
    // delayed reader does not keep this thread spinning.
    if (spins % 64 == 63) {
      engine.platform->SleepMs(1);
    } else {
      std::this_thread::yield();
    }
  }
}

// Folds the value in one byte at a time, lowest first. The multiplication after each xor makes the
// result depend on order, so swapping size and time gives a different stamp.
uint64_t Mix(uint64_t hash, uint64_t value) {
  for (int i = 0; i < 8; ++i) hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * 1099511628211ull;
  return hash;
}

uint64_t StampOf(StepEngine& engine, const std::string& path) {
  uint64_t size = 0, time = 0;
  // A missing file has a stamp of its own, so deleting or creating the file counts as a change. It
  // is not 0, which Watch takes to mean that it has not looked yet.
  if (!engine.platform->FileStampOf(path, &size, &time)) return 1;
  return Mix(Mix(14695981039346656037ull, size), time);
}

// Names, sizes and times of every .wav in the folders the banks read.
uint64_t SoundsStamp(StepEngine& engine) {
  uint64_t hash = 14695981039346656037ull;
  auto folder = [&](const std::string& directory) {
    // Names are mixed in the order FindFiles reports them, so the stamp stays equal only while
    // that order does.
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

void FreeSamples(BassSampleFreeFn sampleFree, std::array<CategoryBanks, 13>& banks,
                 SoundBank& damage) {
  for (CategoryBanks& category : banks) {
    for (int slot = 0; slot < 8; ++slot) {
      SoundBank& bank = BankAt(category, slot);
      for (uint32_t sample : bank.samples) sampleFree(sample);
      // Swapping with an empty vector releases the storage, which clear() need not do. It also
      // leaves no handles behind, so a second call on the same bank frees nothing twice.
      std::vector<uint32_t>().swap(bank.samples);
      std::vector<uint16_t>().swap(bank.sampleNames);
    }
  }
  for (uint32_t sample : damage.samples) sampleFree(sample);
  std::vector<uint32_t>().swap(damage.samples);
  std::vector<uint16_t>().swap(damage.sampleNames);
}

std::string IniPath(const StepEngine& engine) {
  return engine.modDir + "\\Tessaline.ini";
}

}  // namespace

void ReloadSettings(StepEngine& engine) {
  RuntimeState* state = engine.runtime;
  if (state == nullptr) return;
  EngineSettings* fresh = new (std::nothrow) EngineSettings;
  if (fresh == nullptr) return;
  bool fromFile[11] = {};
  // As a fresh start reads the file: from the defaults, so a removed key is its default again.
  ReadSettingsInto(*engine.platform, IniPath(engine), *fresh, fromFile);
  // The order matters: exchange so that new scopes see the fresh settings, wait for the older
  // scopes, then delete. On the first reload old is null and the engine's start-up settings
  // remain.
  const EngineSettings* old = state->liveSettings.exchange(fresh);
  WaitForReaders(engine);
  delete old;
  state->settingsReloads.fetch_add(1, std::memory_order_relaxed);
  NoteSettings(engine, *fresh, fromFile, "Tessaline.ini changed; settings now:");
}

bool ReloadSounds(StepEngine& engine) {
  RuntimeState* state = engine.runtime;
  if (state == nullptr || !state->audioBound.load()) return false;
  BassSampleFreeFn sampleFree = state->sampleFree.load();
  if (sampleFree == nullptr) {
    // The message is given once, although each later change to the sounds comes back here.
    if (!state->told) {
      NoteFact(engine, "sounds changed: not reloaded, bass.dll has no BASS_SampleFree");
      state->told = true;
    }
    return false;
  }
  BankSet* fresh = new (std::nothrow) BankSet;
  if (fresh == nullptr) return false;
  NoteFact(engine, "sounds changed: loading them again");
  LoadBanksInto(engine, fresh->categoryBanks, fresh->damageBank);
  CreateSamplesOf(engine, fresh->categoryBanks, fresh->damageBank);
  // Checked before the exchange, while no scope can reach the fresh set, so its samples can be
  // freed at once without waiting.
  if (BankAt(fresh->categoryBanks[0], kRunLeft).samples.empty()) {
    // The module needs concrete running steps to fall back on: keep what plays now.
    FreeSamples(sampleFree, fresh->categoryBanks, fresh->damageBank);
    delete fresh;
    NoteFact(engine, "sounds not swapped: concrete has no run_l take; the old sounds stay");
    return false;
  }
  // On the first reload old is null; the retired entry then stands for the start-up banks inside
  // the engine, as FreeRetiredBanks reads it. The wait covers scopes still choosing a take, while
  // the delay covers channels already playing one.
  BankSet* old = state->liveBanks.exchange(fresh);
  WaitForReaders(engine);
  // Channels of the old takes may still be playing: free them a little later.
  state->retired.push_back({old, engine.platform->TickMs() + kSampleFreeDelayMs});
  state->soundReloads.fetch_add(1, std::memory_order_relaxed);
  NoteBankCounts(engine, fresh->categoryBanks, fresh->damageBank, "sounds swapped; takes now:");
  return true;
}

// Frees the sets whose delay has passed, or the whole list when everything is true. It changes
// retired without a lock, so it must not run alongside ReloadSounds.
void FreeRetiredBanks(StepEngine& engine, bool everything) {
  RuntimeState* state = engine.runtime;
  if (state == nullptr) return;
  BassSampleFreeFn sampleFree = state->sampleFree.load();
  uint64_t now = engine.platform->TickMs();
  for (size_t i = 0; i < state->retired.size();) {
    RuntimeState::Retired entry = state->retired[i];
    if (!everything && now < entry.freeAt) {
      ++i;
      continue;
    }
    // The start-up banks are members of the engine: their samples are freed and their vectors
    // emptied, but there is no object to delete.
    if (entry.banks == nullptr) {
      if (sampleFree != nullptr) FreeSamples(sampleFree, engine.categoryBanks, engine.damageBank);
    } else {
      if (sampleFree != nullptr) {
        FreeSamples(sampleFree, entry.banks->categoryBanks, entry.banks->damageBank);
      }
      delete entry.banks;
    }
    // Erasing moves the next entry into place i, so i is not advanced here.
    state->retired.erase(state->retired.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// ---------------------------------------------------------------- the thread

namespace {

void WriteLog(StepEngine& engine, RuntimeState& state, uint64_t now) {
  if ((state.options & (kOptionLogFailures | kOptionLogSounds)) == 0) {
    std::lock_guard<std::mutex> hold(state.factsLock);
    state.facts.clear();  // LiveReload alone writes no file
    return;
  }
  std::string text;
  std::vector<std::pair<uint64_t, std::string>> facts;
  {
    std::lock_guard<std::mutex> hold(state.factsLock);
    // Taking the whole list by swap keeps the lock short; formatting and file writes then run
    // without holding up NoteFact.
    facts.swap(state.facts);
  }
  // Facts and decisions interleaved by time, so the file reads in the order things happened.
  size_t nextFact = 0;
  SoundDecision decision;
  while (state.ring.Pop(decision)) {
    // Facts up to and including the decision's tick go first. With facts at 100 and 300 and a
    // decision at 200, the file gets 100, 200, 300.
    while (nextFact < facts.size() && facts[nextFact].first <= decision.tickMs) {
      text += facts[nextFact++].second;
    }
    text += FormatDecision(decision, state.startTick, NameOf(engine, decision.file));
    // Writes in parts of a little over 64 KiB, so a full ring does not build one very large
    // string.
    if (text.size() > 64 * 1024) {
      state.log.Write(text);
      text.clear();
    }
  }
  while (nextFact < facts.size()) text += facts[nextFact++].second;
  if (uint32_t dropped = state.ring.TakeDropped()) {
    text += Stamp(state, now) + std::to_string(dropped) +
            " sound decisions dropped: the log's ring was full\r\n";
  }
  // lastChannelReport moves only when something was reported. After a quiet second a new refusal
  // is therefore told on the next pass, while a steady run is summed into about one line a second.
  if (now >= state.lastChannelReport + 1000) {
    if (uint32_t refused = state.refusedChannels.exchange(0, std::memory_order_relaxed)) {
      text += Stamp(state, now) + "the audio library gave no channel " + std::to_string(refused) +
              " time(s) since the last report\r\n";
      state.lastChannelReport = now;
    }
  }
  // LogFile::Write returns at once on an empty text, so an idle pass leaves the file alone.
  state.log.Write(text);
}

void Watch(StepEngine& engine, RuntimeState& state, uint64_t now) {
  if ((state.options & kOptionLiveReload) == 0 || now < state.nextWatch) return;
  state.nextWatch = now + kWatchPeriodMs;
  uint64_t ini = StampOf(engine, IniPath(engine));
  uint64_t sounds = SoundsStamp(engine);
  if (state.iniStamp == 0) {  // the first look: what start-up read
    state.iniStamp = ini;
    state.soundsStamp = sounds;
    return;
  }
  if (ini != state.iniStamp) {
    // Stored before the reload, so a reload that gives up is not tried again until the file
    // changes once more.
    state.iniStamp = ini;
    ReloadSettings(engine);
  }
  // While audio is not bound the old stamp is kept, so a change made in that time is still seen as
  // one when audio becomes available.
  if (sounds != state.soundsStamp && state.audioBound.load()) {
    // A failed reload (no BASS_SampleFree, or concrete emptied) waits for the next change.
    state.soundsStamp = sounds;
    ReloadSounds(engine);
    // Reading and resetting in one step starts a new measurement for the next reload and loses no
    // gap stored in between. The figure includes passes delayed by the reload just done.
    uint32_t gap = state.longestMonitorGap.exchange(0, std::memory_order_relaxed);
    if (gap > state.longestMonitorGapEver) state.longestMonitorGapEver = gap;
    NoteFact(engine, "monitor: longest interval between passes since the last reload " +
                         std::to_string(gap) + " ms");
  }
  // Reached once per watch period, so a retired set goes at the first look after its delay has
  // passed, not at that exact moment.
  FreeRetiredBanks(engine, false);
}

// Does not return, so the engine passed as argument must outlive the thread.
uint32_t RuntimeThread(void* argument) {
  StepEngine& engine = *static_cast<StepEngine*>(argument);
  for (;;) {
    RuntimePass(engine);
    engine.platform->SleepMs(100);
  }
}

}  // namespace

void RuntimePass(StepEngine& engine) noexcept {
  try {
    RuntimeState* state = engine.runtime;
    if (state == nullptr) return;
    uint64_t now = engine.platform->TickMs();
    // Watch runs before WriteLog so that the facts a reload notes reach the file in the same pass.
    Watch(engine, *state, now);
    WriteLog(engine, *state, now);
  } catch (...) {
    // The runtime thread must not end by an exception: that would end the host.
  }
}

void StartRuntime(StepEngine& engine) {
  if (engine.runtime == nullptr) return;
  if ((engine.runtime->options & (kOptionLogFailures | kOptionLogSounds)) != 0) {
    // Must come before the thread starts, or a first write could land in the earlier log and be
    // moved away with it. With live reload alone no log is written, and an existing one is left
    // where it is.
    engine.runtime->log.Begin();
  }
  StartDetachedThread(RuntimeThread, &engine);
}

}  // namespace tessaline
