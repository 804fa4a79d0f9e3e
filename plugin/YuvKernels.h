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
};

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
