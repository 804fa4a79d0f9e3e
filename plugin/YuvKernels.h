// The conversion tables (2^20 fixed point, BT.601 video range) and the row
// kernels that use them. A scalar kernel always exists; the AVX2 kernels give
// the same bytes and are chosen once, when the tables are built.
#pragma once

#include <cstdint>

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

using ToBgraRow = void (*)(const ColorTables& t, const uint8_t* yuv, uint8_t* bgra, int pairs);
using ToBgraAlphaRow = void (*)(const ColorTables& t, const uint8_t* yuv, const uint8_t* alpha, uint8_t* bgra,
                                int pairs);
using ToYuvRow = void (*)(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, int pairs);
using ToYuvAlphaRow = void (*)(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, uint8_t* alpha,
                               int pairs);

struct RowKernels {
  const char* name;
  ToBgraRow toBgra;
  ToBgraAlphaRow toBgraAlpha;
  ToYuvRow toYuv;
  ToYuvAlphaRow toYuvAlpha;
};

const RowKernels& ScalarKernels();
// Null when the processor or the tables do not allow them.
const RowKernels* Avx2Kernels();
// The kernels every conversion uses, chosen with the tables.
const RowKernels& ActiveKernels();

// The AVX2 row kernels; call only when Avx2Kernels() is not null.
void Yuv422ToBgraRowAvx2(const ColorTables& t, const uint8_t* yuv, uint8_t* bgra, int pairs);
void Yuv422AlphaToBgraRowAvx2(const ColorTables& t, const uint8_t* yuv, const uint8_t* alpha, uint8_t* bgra,
                              int pairs);
void BgraToYuv422RowAvx2(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, int pairs);
void BgraToYuv422AlphaRowAvx2(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, uint8_t* alpha, int pairs);

// One pair of the scalar kernels, for the tails of the fast ones.
void Yuv422ToBgraPair(const ColorTables& t, const uint8_t* yuv, uint8_t* bgra);
void Yuv422AlphaToBgraPair(const ColorTables& t, const uint8_t* yuv, const uint8_t* alpha, uint8_t* bgra);
void BgraToYuv422Pair(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv);
void BgraToYuv422AlphaPair(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, uint8_t* alpha);

}  // namespace yuv
