// Reference kernels of the YUV family: one pair at a time, every value
// looked up in the tables.
#include <cstring>

#include "YuvKernels.h"

namespace yuv {
namespace {
#include "YuvPairs.inc"

void ToBgraRow(const ColorTables& t, const uint8_t* yuv, uint8_t* bgra, int pairs) {
  for (int p = 0; p < pairs; ++p) Yuv422ToBgraPair(t, yuv + 4 * p, bgra + 8 * p);
}

void ToBgraAlphaRow(const ColorTables& t, const uint8_t* yuv, const uint8_t* alpha, uint8_t* bgra, int pairs) {
  for (int p = 0; p < pairs; ++p) Yuv422AlphaToBgraPair(t, yuv + 4 * p, alpha + 4 * p, bgra + 8 * p);
}

void ToYuvRow(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, int pairs) {
  for (int p = 0; p < pairs; ++p) BgraToYuv422Pair(t, bgra + 8 * p, yuv + 4 * p);
}

void ToYuvAlphaRow(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, uint8_t* alpha, int pairs) {
  for (int p = 0; p < pairs; ++p) BgraToYuv422AlphaPair(t, bgra + 8 * p, yuv + 4 * p, alpha + 4 * p);
}

}  // namespace

constinit const YuvKernels kYuvReference = {ToBgraRow, ToBgraAlphaRow, ToYuvRow, ToYuvAlphaRow};

}  // namespace yuv
