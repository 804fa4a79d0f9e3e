// The frame every benchmark works on: 1920x1080 Bgra8, one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kWidth = 1920;
inline constexpr int kHeight = 1080;
inline constexpr int kStride = kWidth * 4;

// A frame of repeatable noise with some structure, so that no kernel gets
// an easy all-equal input.
inline std::vector<uint8_t> TestFrameBytes(int width = kWidth, int height = kHeight, int bytesPerPixel = 4) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * bytesPerPixel);
  uint32_t state = 12345;
  for (size_t i = 0; i < bytes.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>((state >> 24) ^ (i / 4 % 256));
  }
  return bytes;
}

// An effect's name on the compare lines: its display name without spaces
// ("Soft Focus" -> "SoftFocus").
inline std::string LineName(const char* displayName) {
  std::string name;
  for (const char* c = displayName; *c; ++c) {
    if (*c != ' ') name += *c;
  }
  return name;
}

}  // namespace bench
