// The run-time log's text: start-up facts and reload reports, and the line of each sound
// decision. Every Note* does nothing when engine.runtime is null.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_library.hpp"
#include "audio/sound_bank.hpp"
#include "audio/sound_decision.hpp"
#include "catalog/settings.hpp"
#include "host/code_patch.hpp"
#include "host/host_game.hpp"

namespace tessaline {

struct HandlerState;

// A listing of files (unread, refused) names this many, then counts the rest.
constexpr size_t kListedFilesMax = 20;

void NoteFact(HandlerState& engine, std::string text);
void NoteSettings(HandlerState& engine, const EngineSettings& settings,
                  const SettingsFromFile& fromFile, const GroundsFromFile& grounds,
                  const char* heading);
void NoteSurfaceCounts(HandlerState& engine);
// The files a load did not take, each with its reason (and its size when too large).
void NoteUnreadFiles(HandlerState& engine, const BankLoad& load);
// The files the audio library refused, with its error codes.
void NoteRefusedFiles(HandlerState& engine, const std::vector<RefusedSoundFile>& refused);
void NoteBankCounts(HandlerState& engine, const std::array<CategoryBanks, kCategoryCount>& banks,
                    const SoundBank& damage, const char* heading);
// A hook as attach left it: installed (the expected bytes), chained (another patch's jump,
// kept) or refused and why, with the bytes found.
void NoteHook(HandlerState& engine, const HookSite& site, const PatchResult& result);
// How binding the audio library went.
void NoteBinding(HandlerState& engine, const char* libraryName, const AudioBinding& binding);

// The text of one decision, as the log writes it.
std::string FormatDecision(const SoundDecision& decision, uint64_t startTick,
                           const std::string& file);
// "[   1234 ms] ": a tick as the log stamps its lines, from startTick.
std::string Stamp(uint64_t startTick, uint64_t tick);

}  // namespace tessaline
