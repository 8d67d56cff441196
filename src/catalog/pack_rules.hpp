// What a sound pack is held to: the figures the generator makes, import sets and the doctor
// checks, kept in one place so that the three agree.
#pragma once

#include <cstddef>

namespace tessaline {

// Every take's maximum momentary loudness, in LUFS.
constexpr double kPackLoudnessLufs = -27.0;
// A sample at or below this magnitude (-40 dBFS) counts as silence before the first sound.
constexpr double kSilenceDbfs = -40.0;
constexpr float kSilenceThreshold = 0.01f;
// A step that starts later than this after the file does is heard late.
constexpr double kLeadingSilenceLimitMs = 10.0;
// A take longer than this overlaps the next steps.
constexpr double kLengthLimitSeconds = 1.5;
// How far a take may stray from its bank's median level, and a bank from the pack's.
constexpr double kTakeSpreadDb = 3.0;
constexpr double kBankSpreadDb = 6.0;
// Fewer takes than this in a bank are heard as the same sound over and over.
constexpr size_t kFewTakes = 3;

}  // namespace tessaline
