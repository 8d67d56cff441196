// The cuts of a recording as a page an author opens in a browser: the recording's waveform
// with each take's span on it, and per take its onset, length, gain and a player of the take
// as import writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/sound/onsets.hpp"

namespace tessaline::tools {

struct CutPageTake {
  TakeSpan span;              // in the recording's samples
  bool kept = true;           // false: left out, not a step
  double gainDb = 0.0;        // the gain import gives it
  double loudnessLufs = 0.0;  // as written (as recorded, for a take left out)
  std::vector<uint8_t> wav;   // the file as written; empty for a take left out
};

// A self-contained HTML page (the players' files inside it).
std::string CutPage(const std::string& title, const std::vector<float>& mono, int rateHz,
                    const std::vector<CutPageTake>& takes);

}  // namespace tessaline::tools
