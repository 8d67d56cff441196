#include "catalog/surface_file.hpp"

#include <optional>
#include <vector>

#include "catalog/builtin_surfaces.hpp"
#include "catalog/sound_categories.hpp"
#include "platform/os.hpp"

namespace tessaline {

namespace {

// The C locale's whitespace; a line never holds a line feed.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

enum class FlagRead { kOk, kMissing, kNotNumber, kOutOfRange };

// One signed decimal integer from line[pos...]: skips whitespace, an optional sign, then
// every digit that follows; pos ends after the last character used. The value is built
// negatively so that -2147483648 fits and any overflow is seen before it happens.
FlagRead ReadFlag(std::string_view line, size_t& pos, int32_t& value) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos == line.size()) return FlagRead::kMissing;
  bool negative = false;
  if (line[pos] == '+' || line[pos] == '-') {
    negative = line[pos] == '-';
    ++pos;
  }
  if (pos == line.size() || !IsDigit(line[pos])) return FlagRead::kNotNumber;
  constexpr int64_t kLimit = 2147483648;  // magnitude of INT32_MIN
  int64_t magnitude = 0;
  bool overflow = false;
  for (; pos < line.size() && IsDigit(line[pos]); ++pos) {
    if (!overflow) {
      magnitude = magnitude * 10 + (line[pos] - '0');
      if (magnitude > kLimit) overflow = true;
    }
  }
  if (overflow || (!negative && magnitude == kLimit)) return FlagRead::kOutOfRange;
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return FlagRead::kOk;
}

// Works out one line that is not a comment or blank; fills everything but lineNumber/line.
void ReadDataLine(std::string_view line, SurfaceLineReport& report) {
  size_t pos = 0;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  size_t nameStart = pos;
  while (pos < line.size() && !IsBlank(line[pos])) ++pos;
  if (pos == nameStart) {
    report.outcome = SurfaceLineOutcome::kNoName;
    return;
  }
  report.name = line.substr(nameStart, pos - nameStart);

  int32_t flags[kSurfaceFlagCount] = {};
  for (int column = 1; column <= kSurfaceFlagCount; ++column) {
    FlagRead read = ReadFlag(line, pos, flags[column - 1]);
    if (read == FlagRead::kOk) continue;
    report.flagColumn = column;
    report.outcome = read == FlagRead::kMissing     ? SurfaceLineOutcome::kFlagMissing
                     : read == FlagRead::kNotNumber ? SurfaceLineOutcome::kFlagNotNumber
                                                    : SurfaceLineOutcome::kFlagOutOfRange;
    return;
  }

  report.outcome = SurfaceLineOutcome::kStored;
  if (std::optional<uint8_t> builtIn = FindBuiltInSurface(report.name)) {
    report.reason = SurfaceCategoryReason::kBuiltInName;
    report.category = *builtIn;
    return;
  }
  report.category = kGroundConcrete;
  report.reason = SurfaceCategoryReason::kDefault;
  for (int column = 1; column <= kSurfaceFlagCount; ++column) {
    if (flags[column - 1] != 0) {
      report.category = SurfaceFlagCategories[column - 1];
      report.reason = SurfaceCategoryReason::kFlagColumn;
      report.flagColumn = column;
      break;
    }
  }
}

}  // namespace

void ParseSurfaceText(SurfaceMap& map, const char* text, size_t length,
                      const SurfaceLineObserver& onLine) {
  std::string_view rest = text == nullptr ? std::string_view() : std::string_view(text, length);
  int surfaceId = 0;
  size_t lineNumber = 0;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }

    SurfaceLineReport report;
    report.lineNumber = ++lineNumber;
    report.line = line;
    // The limit is tested only once a line has been read, so that line is dropped unseen.
    if (surfaceId >= kSurfaceIdCount) {
      report.outcome = SurfaceLineOutcome::kPastLimit;
      if (onLine) onLine(report);
      return;
    }
    if (line.empty()) {
      report.outcome = SurfaceLineOutcome::kBlank;
    } else if (line.front() == '#') {
      report.outcome = SurfaceLineOutcome::kComment;
    } else {
      ReadDataLine(line, report);
      if (report.outcome == SurfaceLineOutcome::kStored) {
        report.surfaceId = surfaceId;
        map[surfaceId++] = report.category;
      }
    }
    if (onLine) onLine(report);
  }
}

FileRead ReadSurfaceFile(Platform& platform, const std::string& path, SurfaceMap& map,
                         const SurfaceLineObserver& onLine) {
  std::vector<uint8_t> bytes;
  // The size is asked before anything is read: a file over the cap costs no memory.
  FileRead read = platform.ReadFileAtMost(path, kMaxSurfaceFileBytes, bytes);
  if (read != FileRead::ok) return read;
  ParseSurfaceText(map, reinterpret_cast<const char*>(bytes.data()), bytes.size(), onLine);
  return FileRead::ok;
}

}  // namespace tessaline
