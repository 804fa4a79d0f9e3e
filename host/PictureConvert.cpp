#include "PictureConvert.h"

#include <algorithm>
#include <cmath>

#include "plugin/HostInterfaces.h"

namespace host {
namespace {

uint8_t RoundByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

struct Yuv {
  double y, cb, cr;
};

Yuv ToYuv(const uint8_t* bgra) {
  double b = bgra[0], g = bgra[1], r = bgra[2];
  return {16 + 0.257 * r + 0.504 * g + 0.098 * b, 128 - 0.148 * r - 0.291 * g + 0.439 * b,
          128 + 0.439 * r - 0.368 * g - 0.071 * b};
}

// Why the row forms give the reference's bytes: every coefficient is a whole
// number of thousandths, so each exact sum is a whole number of thousandths
// (of two thousandths for a pair's mean), and away from a tie it is at least
// 0.0005 from the nearest rounding boundary, far beyond the double
// arithmetic's error: there the reference rounds the exact sum. The fixed
// point sums below stay within 2e-4 of the exact ones (the coefficients
// rounded to 2^-22 or 2^-21, times at most 510), so their floor is that
// rounding unless they come within kNear of a boundary, which every tie does;
// those pixels take the reference form.
constexpr int32_t Fixed(double c, int shift) { return static_cast<int32_t>(c * (1 << shift) + 0.5); }

// True when a fixed point sum (rounding half already added) lies within
// 2^(shift-12), about 2.4e-4, of a whole number.
template <int kShift>
inline uint8_t NearTie(int32_t v) {
  constexpr uint32_t kMask = (uint32_t{1} << kShift) - 1;
  constexpr uint32_t kNear = uint32_t{1} << (kShift - 12);
  return ((static_cast<uint32_t>(v) + kNear) & kMask) < 2 * kNear;
}

// BGRA -> YUV at 2^22: the largest sum, a pair's chroma, stays under 2^30.
constexpr int kToYuvShift = 22;
constexpr int32_t kLumaR = Fixed(0.257, kToYuvShift);
constexpr int32_t kLumaG = Fixed(0.504, kToYuvShift);
constexpr int32_t kLumaB = Fixed(0.098, kToYuvShift);
constexpr int32_t kLumaOffset = Fixed(16.5, kToYuvShift);
// A pair's chroma from the sums of its two pixels: half the coefficients.
constexpr int32_t kCbR = Fixed(0.148 / 2, kToYuvShift);
constexpr int32_t kCbG = Fixed(0.291 / 2, kToYuvShift);
constexpr int32_t kCbB = Fixed(0.439 / 2, kToYuvShift);
constexpr int32_t kCrR = Fixed(0.439 / 2, kToYuvShift);
constexpr int32_t kCrG = Fixed(0.368 / 2, kToYuvShift);
constexpr int32_t kCrB = Fixed(0.071 / 2, kToYuvShift);
constexpr int32_t kChromaOffset = Fixed(128.5, kToYuvShift);

// YUV -> BGRA at 2^21: the sums reach about -277 and 535, within 2^31.
constexpr int kToBgrShift = 21;
constexpr int32_t kLuma = Fixed(1.164, kToBgrShift);
constexpr int32_t kBlueCb = Fixed(2.018, kToBgrShift);
constexpr int32_t kGreenCb = Fixed(0.391, kToBgrShift);
constexpr int32_t kGreenCr = Fixed(0.813, kToBgrShift);
constexpr int32_t kRedCr = Fixed(1.596, kToBgrShift);
constexpr int32_t kBgrHalf = int32_t{1} << (kToBgrShift - 1);

// Pairs per pass: the tie marks of one pass stay on the stack.
constexpr int kChunk = 256;

inline uint8_t ClampShifted(int32_t v) { return static_cast<uint8_t>(std::clamp(v >> kToBgrShift, 0, 255)); }

}  // namespace

void ReferencePairToYuv(const uint8_t* bgra0, const uint8_t* bgra1, uint8_t* yuv) {
  Yuv a = ToYuv(bgra0);
  Yuv b = ToYuv(bgra1);
  yuv[0] = RoundByte(a.y);
  yuv[1] = RoundByte((a.cb + b.cb) / 2);
  yuv[2] = RoundByte(b.y);
  yuv[3] = RoundByte((a.cr + b.cr) / 2);
}

void ReferenceYuvToBgr(int y, int cb, int cr, uint8_t* bgr) {
  double l = 1.164 * (y - 16);
  bgr[0] = RoundByte(l + 2.018 * (cb - 128));
  bgr[1] = RoundByte(l - 0.391 * (cb - 128) - 0.813 * (cr - 128));
  bgr[2] = RoundByte(l + 1.596 * (cr - 128));
}

uint16_t ReferenceAlphaToHost(uint8_t alpha) { return static_cast<uint16_t>(std::lround(alpha * 4096.0 / 255.0)); }

uint8_t ReferenceAlphaToByte(uint16_t alpha) {
  return RoundByte(std::min<int>(alpha, kHostAlphaOpaque) * 255.0 / 4096.0);
}

void BgraRowToYuv(const uint8_t* bgra, int32_t width, uint8_t* yuv, uint16_t* alpha) {
  const int32_t pairs = width / 2;
  uint8_t near[kChunk];
  for (int32_t start = 0; start < pairs; start += kChunk) {
    const int n = static_cast<int>(std::min<int32_t>(kChunk, pairs - start));
    const uint8_t* in = bgra + 8 * static_cast<size_t>(start);
    uint8_t* out = yuv + 4 * static_cast<size_t>(start);
    for (int p = 0; p < n; ++p) {
      const int32_t b0 = in[8 * p], g0 = in[8 * p + 1], r0 = in[8 * p + 2];
      const int32_t b1 = in[8 * p + 4], g1 = in[8 * p + 5], r1 = in[8 * p + 6];
      const int32_t y0 = kLumaOffset + kLumaR * r0 + kLumaG * g0 + kLumaB * b0;
      const int32_t y1 = kLumaOffset + kLumaR * r1 + kLumaG * g1 + kLumaB * b1;
      const int32_t r = r0 + r1, g = g0 + g1, b = b0 + b1;
      const int32_t cb = kChromaOffset - kCbR * r - kCbG * g + kCbB * b;
      const int32_t cr = kChromaOffset + kCrR * r - kCrG * g - kCrB * b;
      // Y stays in 16..235 and the chroma in 16..240: no clamp is needed.
      out[4 * p] = static_cast<uint8_t>(y0 >> kToYuvShift);
      out[4 * p + 1] = static_cast<uint8_t>(cb >> kToYuvShift);
      out[4 * p + 2] = static_cast<uint8_t>(y1 >> kToYuvShift);
      out[4 * p + 3] = static_cast<uint8_t>(cr >> kToYuvShift);
      near[p] = NearTie<kToYuvShift>(y0) | NearTie<kToYuvShift>(y1) | NearTie<kToYuvShift>(cb) |
                NearTie<kToYuvShift>(cr);
    }
    for (int p = 0; p < n; ++p) {
      if (near[p]) ReferencePairToYuv(in + 8 * p, in + 8 * p + 4, out + 4 * p);
    }
  }
  if (width % 2) {
    const uint8_t* last = bgra + 4 * static_cast<size_t>(width - 1);
    ReferencePairToYuv(last, last, yuv + 4 * static_cast<size_t>(pairs));
  }
  if (alpha) {
    // a * 4096 / 255 is never a tie (255 is odd), so rounding is exact.
    for (int32_t x = 0; x < width; ++x) {
      alpha[x] = static_cast<uint16_t>((bgra[4 * static_cast<size_t>(x) + 3] * 8192 + 255) / 510);
    }
  }
}

void YuvRowToBgra(const uint8_t* yuv, const uint16_t* alpha, int32_t width, uint8_t* bgra) {
  const int32_t pairs = width / 2;
  uint8_t near[kChunk];
  for (int32_t start = 0; start < pairs; start += kChunk) {
    const int n = static_cast<int>(std::min<int32_t>(kChunk, pairs - start));
    const uint8_t* in = yuv + 4 * static_cast<size_t>(start);
    uint8_t* out = bgra + 8 * static_cast<size_t>(start);
    for (int p = 0; p < n; ++p) {
      const int32_t l0 = kLuma * (in[4 * p] - 16) + kBgrHalf;
      const int32_t l1 = kLuma * (in[4 * p + 2] - 16) + kBgrHalf;
      const int32_t cb = in[4 * p + 1] - 128, cr = in[4 * p + 3] - 128;
      const int32_t bc = kBlueCb * cb;
      const int32_t gc = -kGreenCb * cb - kGreenCr * cr;
      const int32_t rc = kRedCr * cr;
      out[8 * p] = ClampShifted(l0 + bc);
      out[8 * p + 1] = ClampShifted(l0 + gc);
      out[8 * p + 2] = ClampShifted(l0 + rc);
      out[8 * p + 3] = 255;
      out[8 * p + 4] = ClampShifted(l1 + bc);
      out[8 * p + 5] = ClampShifted(l1 + gc);
      out[8 * p + 6] = ClampShifted(l1 + rc);
      out[8 * p + 7] = 255;
      near[p] = NearTie<kToBgrShift>(l0 + bc) | NearTie<kToBgrShift>(l0 + gc) | NearTie<kToBgrShift>(l0 + rc) |
                NearTie<kToBgrShift>(l1 + bc) | NearTie<kToBgrShift>(l1 + gc) | NearTie<kToBgrShift>(l1 + rc);
    }
    for (int p = 0; p < n; ++p) {
      if (!near[p]) continue;
      ReferenceYuvToBgr(in[4 * p], in[4 * p + 1], in[4 * p + 3], out + 8 * p);
      ReferenceYuvToBgr(in[4 * p + 2], in[4 * p + 1], in[4 * p + 3], out + 8 * p + 4);
    }
  }
  if (width % 2) {
    const uint8_t* pair = yuv + 4 * static_cast<size_t>(pairs);
    uint8_t* px = bgra + 8 * static_cast<size_t>(pairs);
    ReferenceYuvToBgr(pair[0], pair[1], pair[3], px);
    px[3] = 255;
  }
  if (alpha) {
    // min(a, 4096) * 255 / 4096 is exact in double; its ties round up.
    for (int32_t x = 0; x < width; ++x) {
      const int32_t a = std::min<int32_t>(alpha[x], kHostAlphaOpaque);
      bgra[4 * static_cast<size_t>(x) + 3] = static_cast<uint8_t>((a * 255 + 2048) >> 12);
    }
  }
}

}  // namespace host
