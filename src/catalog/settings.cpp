#include "catalog/settings.hpp"

#include <cstdlib>
#include <cstring>

#include "platform/os.hpp"

namespace tessaline {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// atof of the longest prefix of text that is a decimal number: blanks, optional sign, digits
// with an optional fraction, optional exponent. The C libraries also read hexadecimal, "inf"
// and "nan" (glibc) or a 'd' exponent (msvcrt), so the two builds would disagree on such a
// value; handing atof only the decimal prefix keeps them both to the plain number.
double DecimalPrefix(const char* text, bool* isNumber = nullptr) {
  size_t i = 0;
  while (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')) ++i;
  size_t start = i;
  if (text[i] == '+' || text[i] == '-') ++i;
  size_t digits = 0;
  while (IsDigit(text[i])) ++i, ++digits;
  if (text[i] == '.') {
    ++i;
    while (IsDigit(text[i])) ++i, ++digits;
  }
  if (isNumber != nullptr) *isNumber = digits != 0;
  if (digits == 0) return 0.0;
  if (text[i] == 'e' || text[i] == 'E') {
    size_t j = i + 1;
    if (text[j] == '+' || text[j] == '-') ++j;
    if (IsDigit(text[j])) {
      while (IsDigit(text[j])) ++j;
      i = j;
    }
  }
  char number[32];
  size_t length = i - start;
  if (length >= sizeof number) length = sizeof number - 1;
  std::memcpy(number, text + start, length);
  number[length] = '\0';
  return std::atof(number);
}

}  // namespace

void ReadSettingsInto(Platform& platform, const std::string& path, EngineSettings& settings,
                      SettingsFromFile* fromFile, GroundsFromFile* grounds) {
  for (int i = 0; i < kSettingCount; ++i) {
    float value = SettingAt(settings, i);
    char buffer[32] = {};
    platform.ReadProfileString("Tessaline", kSettings[i].key, "", buffer, sizeof buffer,
                               path.c_str());
    buffer[sizeof buffer - 1] = '\0';  // whatever a substituted platform did
    if (buffer[0] != '\0') value = static_cast<float>(DecimalPrefix(buffer));
    SettingAt(settings, i) = value;
    if (fromFile != nullptr) (*fromFile)[i] = buffer[0] != '\0';
  }
  for (int c = 0; c < kCategoryCount; ++c) {
    char buffer[32] = {};
    platform.ReadProfileString(kGroundsSetting.section, SoundCategoryTable[c].name, "", buffer,
                               sizeof buffer, path.c_str());
    buffer[sizeof buffer - 1] = '\0';
    GroundValue source = GroundValue::kBuiltIn;
    if (buffer[0] != '\0') {
      bool isNumber = false;
      float value = static_cast<float>(DecimalPrefix(buffer, &isNumber));
      // Written so that anything not within the range (NaN too) lands on a limit.
      if (!(value >= kGroundsSetting.low)) value = kGroundsSetting.low;
      if (value > kGroundsSetting.high) value = kGroundsSetting.high;
      if (value == 0.0f) value = 0.0f;  // "-0" is 0, as the log and the doctor show it
      settings.Grounds[c] = value;
      source = isNumber ? GroundValue::kFromFile : GroundValue::kNotANumber;
    }
    if (grounds != nullptr) (*grounds)[c] = source;
  }
}

float ReadSettingKey(Platform& platform, const std::string& path, const char* key) {
  char buffer[32] = {};
  platform.ReadProfileString("Tessaline", key, "", buffer, sizeof buffer, path.c_str());
  buffer[sizeof buffer - 1] = '\0';
  return buffer[0] != '\0' ? static_cast<float>(DecimalPrefix(buffer)) : 0.0f;
}

RuntimeOptions ReadRuntimeOptions(Platform& platform, const std::string& path) {
  RuntimeOptions options;
  float log = ReadSettingKey(platform, path, kLogKey);
  options.logLevel = log >= 2.0f ? 2u : log >= 1.0f ? 1u : 0u;  // NaN fails both
  options.liveReload = ReadSettingKey(platform, path, kLiveReloadKey) >= 1.0f;
  return options;
}

uint32_t OptionBits(const RuntimeOptions& options) {
  uint32_t bits = 0;
  if (options.logLevel >= 1) bits |= kOptionLogFailures;
  if (options.logLevel >= 2) bits |= kOptionLogSounds;
  if (options.liveReload) bits |= kOptionLiveReload;
  return bits;
}

}  // namespace tessaline
