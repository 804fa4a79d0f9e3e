// What the library knows about its pixel formats, in one place: which are
// float, how many channels and bytes they have, where each channel sits, and
// the clamps and conversions every kernel and effect uses.
//
// Every fact is forced inline. Kernel sources built for a wider instruction
// set include this header; an out-of-line copy made there (as -O0 makes one)
// could be the copy the linker keeps for callers on any processor.
#pragma once

#include <cstdint>

#include "library/core/LumaInterfaces.h"

#define LUMA_PIXEL_FACT [[gnu::always_inline]] constexpr

// The formats the library knows.
LUMA_PIXEL_FACT bool IsKnownFormat(int format) {
  return format == Bgra8 || format == Argb8 || format == Bgra32f || format == Argb32f || format == Gray8 ||
         format == Gray32f;
}
// Float samples: the two float four-channel formats and Gray32f.
LUMA_PIXEL_FACT bool IsFloatFormat(int format) { return format == Bgra32f || format == Argb32f || format == Gray32f; }
LUMA_PIXEL_FACT bool IsFourChannel8(int format) { return format == Bgra8 || format == Argb8; }
LUMA_PIXEL_FACT bool IsFourChannelFloat(int format) { return format == Bgra32f || format == Argb32f; }
LUMA_PIXEL_FACT bool IsFourChannel(int format) { return IsFourChannel8(format) || IsFourChannelFloat(format); }
LUMA_PIXEL_FACT bool IsOneChannel(int format) { return format == Gray8 || format == Gray32f; }
LUMA_PIXEL_FACT bool IsAlphaFirst(int format) { return format == Argb8 || format == Argb32f; }
// 4 for the 8-bit four-channel formats, 16 for the float ones, 1 for Gray8,
// 4 for Gray32f; 0 for a code the library does not know.
LUMA_PIXEL_FACT int BytesPerPixelOf(int format) {
  switch (format) {
    case Bgra8:
    case Argb8:
    case Gray32f:
      return 4;
    case Bgra32f:
    case Argb32f:
      return 16;
    case Gray8:
      return 1;
    default:
      return 0;
  }
}
LUMA_PIXEL_FACT int ChannelsOf(int format) { return IsFourChannel(format) ? 4 : (IsOneChannel(format) ? 1 : 0); }

// Where each role sits among a pixel's four channels.
struct ChannelRoles {
  int b, g, r, a;
};
inline constexpr ChannelRoles kBgraRoles{0, 1, 2, 3};
inline constexpr ChannelRoles kArgbRoles{3, 2, 1, 0};
LUMA_PIXEL_FACT ChannelRoles RolesOf(int format) { return IsAlphaFirst(format) ? kArgbRoles : kBgraRoles; }
// Channel 0 for the alpha-first formats, 3 otherwise.
LUMA_PIXEL_FACT int AlphaChannelOf(int format) { return RolesOf(format).a; }

// Channel positions as types, for kernels written once for both orders.
struct BgraOrder {
  static constexpr int B = 0, G = 1, R = 2, A = 3;
  static constexpr int FirstColor = 0;  // colours are FirstColor..FirstColor + 2
};
struct ArgbOrder {
  static constexpr int A = 0, R = 1, G = 2, B = 3;
  static constexpr int FirstColor = 1;
};

// The byte clamp: any integer saturated to 0..255.
LUMA_PIXEL_FACT uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
// The float clamp: [lo, hi], NaN giving lo.
LUMA_PIXEL_FACT float ClampFloat(float v, float lo = 0.0f, float hi = 1.0f) {
  v = v > lo ? v : lo;
  return v < hi ? v : hi;
}

// 8-bit to float: the byte times the single-precision constant 1/255.
inline constexpr float kByteToFloat = 1.0f / 255.0f;
LUMA_PIXEL_FACT float ByteToFloat(uint8_t v) { return static_cast<float>(v) * kByteToFloat; }
// Float to 8-bit: clamped to [0, 1] (NaN counts as 0), times 255, plus 0.5,
// truncated.
LUMA_PIXEL_FACT uint8_t FloatToByte(float v) {
  return static_cast<uint8_t>(static_cast<int>(ClampFloat(v) * 255.0f + 0.5f));
}

// The integer approximation of p / 255 of the compositing arithmetic; equal
// to floor(p / 255) for every p below 65535.
LUMA_PIXEL_FACT uint32_t Div255Approx(uint32_t p) { return (p + 1 + (p >> 8)) >> 8; }
