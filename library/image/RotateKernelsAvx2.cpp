// The rotation's kernels for processors with AVX2: eight destination pixels
// a step wherever all eight read whole neighbourhoods inside the source (the
// bulk of a turned picture), with the reference's integer arithmetic on the
// same 1/128 grid; pixels near the source's edges, and the float formats,
// take the reference code itself.
#include <immintrin.h>

#include <cstdint>

#include "PixelFacts.h"
#include "RotateKernels.h"

#if !defined(__AVX2__)
#error "RotateKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace {
#include "RotateKernelsScalar.inc"

// Byte offsets into the source must fit the gathers' 32-bit indices.
bool OffsetsFit(const RotateSource& src) {
  return static_cast<int64_t>(src.stride) * src.height < (int64_t{1} << 31) - 64;
}

// The grid positions of pixels X .. X + 7, computed as the reference does
// (the point, times 128, plus a half, rounded down); points far outside
// come out as INT_MIN and fail every range test.
void GridPositions(const RotateRow& row, int X, __m256i* qx, __m256i* qy) {
  const __m256d k128 = _mm256_set1_pd(kSub), half = _mm256_set1_pd(0.5);
  const __m256d x0 = _mm256_setr_pd(X, X + 1.0, X + 2.0, X + 3.0);
  const __m256d x1 = _mm256_add_pd(x0, _mm256_set1_pd(4.0));
  auto grid = [&](double base, double step, __m256d xs) {
    const __m256d v = _mm256_add_pd(_mm256_set1_pd(base), _mm256_mul_pd(xs, _mm256_set1_pd(step)));
    return _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(v, k128), half)));
  };
  *qx = _mm256_set_m128i(grid(row.bx, row.c, x1), grid(row.bx, row.c, x0));
  *qy = _mm256_set_m128i(grid(row.by, row.s, x1), grid(row.by, row.s, x0));
}

// All eight lanes within [lo, hi).
bool AllWithin(__m256i q, int lo, int hi) {
  const __m256i below = _mm256_cmpgt_epi32(_mm256_set1_epi32(lo), q);
  const __m256i above = _mm256_cmpgt_epi32(q, _mm256_set1_epi32(hi - 1));
  return _mm256_testz_si256(_mm256_or_si256(below, above), _mm256_set1_epi32(-1)) != 0;
}

// The weight pairs (128 - f, f) of each lane as two 16-bit halves.
__m256i WeightPairs(__m256i f) {
  return _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(kSub), f), _mm256_slli_epi32(f, 16));
}

// The eight 32-bit results (0..255) as eight bytes.
void StoreEightBytes(__m256i v, uint8_t* out) {
  const __m256i words = _mm256_packus_epi32(v, v);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}

void Linear8C1(const RotateSource& src, const RotateRow& row) {
  const int w = src.width, h = src.height;
  int X = row.x0;
  if (w >= 2 && h >= 2 && OffsetsFit(src)) {
    const __m256i stride = _mm256_set1_epi32(static_cast<int32_t>(src.stride));
    const __m256i low7 = _mm256_set1_epi32(kSub - 1), lowByte = _mm256_set1_epi32(0xFF);
    const __m256i round = _mm256_set1_epi32(8192);
    const int* base = reinterpret_cast<const int*>(src.data);
    for (; X + 8 <= row.x1; X += 8) {
      __m256i qx, qy;
      GridPositions(row, X, &qx, &qy);
      // Whole 2 x 2 neighbourhoods; a gather reads four bytes, so a
      // neighbourhood on the last row must end three bytes before its end.
      bool fast = AllWithin(qx, 0, (w - 1) * kSub) && AllWithin(qy, 0, (h - 1) * kSub);
      if (fast && !AllWithin(qy, 0, (h - 2) * kSub)) fast = AllWithin(qx, 0, (w - 3) * kSub);
      if (!fast) {
        for (int i = 0; i < 8; ++i) Linear8Pixel<1>(src, row, X + i);
        continue;
      }
      const __m256i x0 = _mm256_srai_epi32(qx, kSubBits), y0 = _mm256_srai_epi32(qy, kSubBits);
      const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(y0, stride), x0);
      const __m256i top = _mm256_i32gather_epi32(base, offset, 1);
      const __m256i bottom = _mm256_i32gather_epi32(base, _mm256_add_epi32(offset, stride), 1);
      // (left, right) pairs of 16 bits.
      auto pairs = [&](__m256i t) {
        return _mm256_or_si256(_mm256_and_si256(t, lowByte), _mm256_slli_epi32(_mm256_and_si256(t, _mm256_set1_epi32(0xFF00)), 8));
      };
      const __m256i wx = WeightPairs(_mm256_and_si256(qx, low7)), wy = WeightPairs(_mm256_and_si256(qy, low7));
      const __m256i t = _mm256_madd_epi16(pairs(top), wx), b = _mm256_madd_epi16(pairs(bottom), wx);
      const __m256i v = _mm256_madd_epi16(_mm256_or_si256(t, _mm256_slli_epi32(b, 16)), wy);
      StoreEightBytes(_mm256_srai_epi32(_mm256_add_epi32(v, round), 14), row.dst + X);
    }
  }
  for (; X < row.x1; ++X) Linear8Pixel<1>(src, row, X);
}

// Two pixels' four channels of one source row, as (left, right) 16-bit
// pairs, from a gathered lane of eight bytes (left pixel, right pixel).
__m256i ChannelPairs(__m128i twoLanes) {
  const __m128i interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  return _mm256_cvtepu8_epi16(_mm_shuffle_epi8(twoLanes, interleave));
}

void Linear8C4(const RotateSource& src, const RotateRow& row) {
  const int w = src.width, h = src.height;
  int X = row.x0;
  if (w >= 2 && h >= 2 && OffsetsFit(src)) {
    const __m256i stride = _mm256_set1_epi32(static_cast<int32_t>(src.stride));
    const __m256i low7 = _mm256_set1_epi32(kSub - 1), round = _mm256_set1_epi32(8192);
    const long long* base = reinterpret_cast<const long long*>(src.data);
    for (; X + 8 <= row.x1; X += 8) {
      __m256i qx, qy;
      GridPositions(row, X, &qx, &qy);
      if (!AllWithin(qx, 0, (w - 1) * kSub) || !AllWithin(qy, 0, (h - 1) * kSub)) {
        for (int i = 0; i < 8; ++i) Linear8Pixel<4>(src, row, X + i);
        continue;
      }
      const __m256i x0 = _mm256_srai_epi32(qx, kSubBits), y0 = _mm256_srai_epi32(qy, kSubBits);
      const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(y0, stride), _mm256_slli_epi32(x0, 2));
      const __m256i below = _mm256_add_epi32(offset, stride);
      const __m256i wx = WeightPairs(_mm256_and_si256(qx, low7)), wy = WeightPairs(_mm256_and_si256(qy, low7));
      __m256i result[4];
      for (int half = 0; half < 2; ++half) {
        const __m128i o = half ? _mm256_extracti128_si256(offset, 1) : _mm256_castsi256_si128(offset);
        const __m128i ob = half ? _mm256_extracti128_si256(below, 1) : _mm256_castsi256_si128(below);
        const __m256i top = _mm256_i32gather_epi64(base, o, 1);
        const __m256i bottom = _mm256_i32gather_epi64(base, ob, 1);
        for (int pair = 0; pair < 2; ++pair) {
          // Pixels 4 half + 2 pair and the next: one in each 128-bit lane.
          const int p = 4 * half + 2 * pair;
          const __m256i spread = _mm256_setr_epi32(p, p, p, p, p + 1, p + 1, p + 1, p + 1);
          const __m256i pwx = _mm256_permutevar8x32_epi32(wx, spread), pwy = _mm256_permutevar8x32_epi32(wy, spread);
          const __m128i t2 = pair ? _mm256_extracti128_si256(top, 1) : _mm256_castsi256_si128(top);
          const __m128i b2 = pair ? _mm256_extracti128_si256(bottom, 1) : _mm256_castsi256_si128(bottom);
          const __m256i t = _mm256_madd_epi16(ChannelPairs(t2), pwx);
          const __m256i b = _mm256_madd_epi16(ChannelPairs(b2), pwx);
          const __m256i v = _mm256_madd_epi16(_mm256_or_si256(t, _mm256_slli_epi32(b, 16)), pwy);
          result[2 * half + pair] = _mm256_srai_epi32(_mm256_add_epi32(v, round), 14);
        }
      }
      // Lanes hold pixels (0 | 1), (2 | 3), (4 | 5), (6 | 7): packed, the
      // dwords come as 0 2 4 6 1 3 5 7.
      const __m256i words01 = _mm256_packus_epi32(result[0], result[1]);
      const __m256i words23 = _mm256_packus_epi32(result[2], result[3]);
      const __m256i bytes = _mm256_packus_epi16(words01, words23);
      const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.dst + 4 * static_cast<ptrdiff_t>(X)), ordered);
    }
  }
  for (; X < row.x1; ++X) Linear8Pixel<4>(src, row, X);
}

void Cubic8C1(const RotateSource& src, const RotateRow& row) {
  const int w = src.width, h = src.height;
  int X = row.x0;
  if (w >= 4 && h >= 4 && OffsetsFit(src)) {
    const __m256i stride = _mm256_set1_epi32(static_cast<int32_t>(src.stride));
    const __m256i low7 = _mm256_set1_epi32(kSub - 1), evenBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i lowWord = _mm256_set1_epi32(0xFFFF), highWord = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
    const __m256i round = _mm256_set1_epi32(1 << 19);
    const int* base = reinterpret_cast<const int*>(src.data);
    const int* weights = reinterpret_cast<const int*>(kCubicWeights8.w);
    for (; X + 8 <= row.x1; X += 8) {
      __m256i qx, qy;
      GridPositions(row, X, &qx, &qy);
      // Whole 4 x 4 neighbourhoods.
      if (!AllWithin(qx, kSub, (w - 2) * kSub) || !AllWithin(qy, kSub, (h - 2) * kSub)) {
        for (int i = 0; i < 8; ++i) Cubic8Pixel<1>(src, row, X + i);
        continue;
      }
      const __m256i x0 = _mm256_srai_epi32(qx, kSubBits), y0 = _mm256_srai_epi32(qy, kSubBits);
      // Each weight row is four 16-bit taps: as dwords (w0 | w1), (w2 | w3).
      const __m256i fx4 = _mm256_slli_epi32(_mm256_and_si256(qx, low7), 1);  // dword index of the row
      const __m256i fy4 = _mm256_slli_epi32(_mm256_and_si256(qy, low7), 1);
      const __m256i x01 = _mm256_i32gather_epi32(weights, fx4, 4);
      const __m256i x23 = _mm256_i32gather_epi32(weights, _mm256_add_epi32(fx4, _mm256_set1_epi32(1)), 4);
      // (w0, w2) against the samples (p0, p2), (w1, w3) against (p1, p3).
      const __m256i wEven = _mm256_or_si256(_mm256_and_si256(x01, lowWord), _mm256_slli_epi32(x23, 16));
      const __m256i wOdd = _mm256_or_si256(_mm256_srli_epi32(x01, 16), _mm256_and_si256(x23, highWord));
      const __m256i y01 = _mm256_i32gather_epi32(weights, fy4, 4);
      const __m256i y23 = _mm256_i32gather_epi32(weights, _mm256_add_epi32(fy4, _mm256_set1_epi32(1)), 4);
      const __m256i wy[4] = {_mm256_srai_epi32(_mm256_slli_epi32(y01, 16), 16), _mm256_srai_epi32(y01, 16),
                             _mm256_srai_epi32(_mm256_slli_epi32(y23, 16), 16), _mm256_srai_epi32(y23, 16)};
      __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(y0, _mm256_set1_epi32(1)), stride),
                                        _mm256_sub_epi32(x0, _mm256_set1_epi32(1)));
      __m256i v = _mm256_setzero_si256();
      for (int j = 0; j < 4; ++j, offset = _mm256_add_epi32(offset, stride)) {
        const __m256i p = _mm256_i32gather_epi32(base, offset, 1);
        const __m256i hsum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(p, evenBytes), wEven),
                                              _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(p, 8), evenBytes), wOdd));
        v = _mm256_add_epi32(v, _mm256_mullo_epi32(hsum, wy[j]));
      }
      const __m256i r = _mm256_srai_epi32(_mm256_add_epi32(v, round), 20);
      StoreEightBytes(_mm256_min_epi32(_mm256_max_epi32(r, _mm256_setzero_si256()), _mm256_set1_epi32(255)),
                      row.dst + X);
    }
  }
  for (; X < row.x1; ++X) Cubic8Pixel<1>(src, row, X);
}

}  // namespace

constinit const RotateKernels kRotateAvx2 = {
    Linear8C1,     Linear8C4,     LinearFloatRow<1>, LinearFloatRow<4>,
    Cubic8C1,      Cubic8Row<4>,  CubicFloatRow<1>,  CubicFloatRow<4>,
};
