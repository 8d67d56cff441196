// Any bytes as a surface file: no crash, no read outside the text, and the explained run
// agrees with the quiet one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "catalog/sound_categories.hpp"
#include "catalog/surface_file.hpp"

using namespace tessaline;

// Parses the input twice, without and with a line callback, and aborts once a report or the
// resulting maps break a rule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  SurfaceMap quiet;
  // The fill marks entries the parser leaves alone; the last loop looks for it.
  quiet.fill(0xEE);
  ParseSurfaceText(quiet, text, size);

  SurfaceMap heard;
  heard.fill(0xEE);
  int nextId = 0;
  size_t lastLine = 0;
  ParseSurfaceText(heard, text, size, [&](const SurfaceLineReport& r) {
    if (r.lineNumber != lastLine + 1) std::abort();
    lastLine = r.lineNumber;
    if (r.line.data() < text || r.line.data() + r.line.size() > text + size) std::abort();
    if (r.outcome == SurfaceLineOutcome::kStored) {
      // Ids must run from 0 without gaps, so nextId ends as the number of stored lines.
      if (r.surfaceId != nextId++ || r.category >= kCategoryCount) std::abort();
      if (r.name.empty()) std::abort();
    } else if (r.surfaceId != -1) {
      std::abort();
    }
  });
  if (quiet != heard) std::abort();
  // After three stored lines, ids 0 to 2 must hold a category and the rest still 0xEE.
  for (int id = 0; id < kSurfaceIdCount; ++id) {
    bool written = id < nextId;
    if (written ? quiet[id] >= kCategoryCount : quiet[id] != 0xEE) std::abort();
  }
  return 0;
}
