// The conversion tables (2^20 fixed point, BT.601 video range) and the
// plug-in's family of row kernels that use them, on the one kernel pattern
// of library/image/KernelFamily.h. The reference table
// (YuvKernelsReference.cpp) looks every value up as the tables state; the
// AVX2 table (YuvKernelsAvx2.cpp) computes the same bytes. The plug-in
// modules keep a family list of their own and bind it once when they load.
#pragma once

#include <cstdint>

#include "library/image/KernelFamily.h"

namespace yuv {

inline constexpr int kFixedShift = 20;
inline constexpr int32_t kFixedHalf = 1 << (kFixedShift - 1);

// table(n) = n * whole + ((n * fraction) >> 16) for the n a kernel can meet;
// found from the built table and checked against every entry of it.
struct LinearFit {
  int32_t whole = 0;
  int32_t fraction = 0;
};

struct ColorTables {
  // YUV -> BGRA
  int32_t yt[256];
  int32_t rv[256];
  int32_t gu[256];
  int32_t gv[256];
  int32_t bu[256];
  int32_t alpha12To8[4097];
  // BGRA -> YUV
  int32_t alpha8To12[256];
  int32_t yr[256];
  int32_t yg[256];
  int32_t yb[256];
  int32_t cbT[256 * 256];  // index B * 256 + Y
  int32_t crT[256 * 256];  // index R * 256 + Y

  // What the arithmetic kernels compute in place of the lookups; valid only
  // when `fitsExact`.
  bool fitsExact = false;
  LinearFit ytFit, rvFit, guFit, gvFit, buFit, yrFit, ygFit, ybFit;
  // The BGRA -> YUV forms below reproduce every entry (checked when the
  // tables are built).
  bool toYuvFormsExact = false;
};

// BGRA -> YUV without look-ups. With T = 257 R + 504 G + 98 B (504 G at most
// 128000), Y - 16 = floor((2 T + 999) / 2000) wherever 2 T + 1000 is not a
// multiple of 2000: the three truncations then never decide. Where it is,
// the entries decide (all three exact: up) and the look-ups are taken.
inline constexpr int32_t kLumaTwiceB = 196, kLumaTwiceG = 1008, kLumaTwiceR = 514;
inline constexpr int32_t kLumaTwiceGCap = 256000;
inline constexpr int32_t kLumaRounding = 999;
// Cb and Cr of a pair from its first pixel's B or R (c) and k = Y0 - 16:
// 128 + floor(f c) - floor(g k) - (fraction of f c < fraction of g k),
// clamped to 16..240. The quotients come from 16-bit high products, the
// fractions are compared as whole numbers:
//   Cb: f c = 99 c / 200, g k = 28809 k / 50000; the fraction of g k is
//       compared through w = floor(115.236 k) = 115 k + floor(0.236 k).
//   Cr: f c = 627 c / 1000, g k = 729828 k / 1000000; through
//       w = floor(729.828 k) = 729 k + floor(0.828 k) (16-bit wrap is fine).
inline constexpr uint16_t kCbQuotient = 32441;  // floor(99 c / 200) = hi(c * M)
inline constexpr uint16_t kCrQuotient = 41091;  // floor(627 c / 1000)
inline constexpr uint16_t kCbRemainderOf = 99, kCbUnit = 200;
inline constexpr uint16_t kCrRemainderOf = 627, kCrUnit = 1000;
inline constexpr uint16_t kCbLumaWhole = 115, kCbLumaPart = 15464;  // floor(0.236 k) = hi(k * M)
inline constexpr uint16_t kCrLumaWhole = 729, kCrLumaPart = 54261;  // floor(0.828 k)
inline constexpr uint16_t kCbLumaQuotient = 2622;   // floor(w / 200) = hi((w >> 3) * M)
inline constexpr uint16_t kCrLumaQuotient = 47824;  // floor(0.729828 k) = hi(k * M)
// Alpha: floor(a * 4096 / 255) = 16 a + hi(a * M).
inline constexpr uint16_t kAlphaTo12Part = 4113;

// Built on first use, exactly once per process.
const ColorTables& Tables();
// How many times the tables were built (1 once anything converted).
int TableBuildCount();

// Rows of `pairs` pixel pairs: packed Y0 Cb Y1 Cr, 8-bit B G R A, and the
// host's 16-bit alpha samples (0..4096, two per pair).
struct YuvKernels {
  void (*toBgra)(const ColorTables& t, const uint8_t* yuv, uint8_t* bgra, int pairs);
  void (*toBgraAlpha)(const ColorTables& t, const uint8_t* yuv, const uint8_t* alpha, uint8_t* bgra, int pairs);
  void (*toYuv)(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, int pairs);
  void (*toYuvAlpha)(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, uint8_t* alpha, int pairs);
};

extern const YuvKernels kYuvReference;
extern const YuvKernels kYuvAvx2;

// The family the conversions call through (YuvConvert.cpp).
extern KernelFamily<YuvKernels> g_yuv;

}  // namespace yuv
