#include "PreviewSetting.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "common/strings/Settings.h"

int32_t ParsePreviewResolution(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > kMax + 1) value = kMax + 1;  // saturate, as the C reader does
  }
  if (negative) value = -value;
  if (value >= kMax || value <= kMin) return 0;
  return static_cast<int32_t>(value);
}

int32_t ReadStoredPreviewResolution() {
  if (const char* run = std::getenv(kPreviewResolutionEnvironment)) return ParsePreviewResolution(run);
  KWString text = ReadSetting(kCommonSection, kPreviewResolutionValue);
  if (text.IsEmpty()) return 0;
  return ParsePreviewResolution(text.GetBuffer());
}
