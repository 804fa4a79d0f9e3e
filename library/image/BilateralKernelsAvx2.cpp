// The bilateral filter with AVX2, 32 pixels of a row at a time. The range
// weight is looked up with byte shuffles, 16 table entries per shuffle and
// as many shuffles as the table has non-zero rows of 16; times the space
// weight it gives a 16-bit weight, and pairs of window pixels go through one
// multiply-add into 32-bit sums. Integer sums make the result the
// reference's exactly, whatever the order.
#include <immintrin.h>


#include "BilateralKernels.h"
#include "ImageBuffer.h"

namespace {

void ScalarFilter8(const BilateralJob& job, int x0, int x1) {
  const BilateralWeights& t = *job.weights;
  const int hx = t.kx / 2, hy = t.ky / 2;
  for (int y = 0; y < job.height; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint8_t* centre = job.src + y * job.srcStride + x;
      const int c = *centre;
      uint64_t n = 0, d = 0;
      for (int j = 0; j < t.ky; ++j) {
        const uint8_t* row = centre + (j - hy) * job.srcStride - hx;
        for (int i = 0; i < t.kx; ++i) {
          const int q = row[i];
          const uint32_t w = (static_cast<uint32_t>(t.space[j * t.kx + i]) * t.range[q > c ? q - c : c - q]) >> t.shift;
          n += static_cast<uint64_t>(w) * static_cast<uint64_t>(q);
          d += w;
        }
      }
      job.dst[y * job.dstStride + x] = static_cast<uint8_t>((2 * n + d) / (2 * d));
    }
  }
}

struct Tap {
  ptrdiff_t offset;  // from the centre
  uint16_t space;
};

struct RangeTable {
  __m256i lo[16], hi[16];  // bytes of the 16-bit weights, 16 entries a row
  int rows;
};

// The 16-bit range weight of 32 differences: row r answers the
// differences 16 r .. 16 r + 15; the index plus 0x70 with unsigned
// saturation sets the top bit (a zero answer) for every other difference.
template <int Rows>
inline void RangeOf(__m256i d, const RangeTable& t, __m256i& lo, __m256i& hi) {
  const __m256i k70 = _mm256_set1_epi8(0x70), k16 = _mm256_set1_epi8(16);
  __m256i index = _mm256_adds_epu8(d, k70);
  lo = _mm256_shuffle_epi8(t.lo[0], index);
  hi = _mm256_shuffle_epi8(t.hi[0], index);
  __m256i rest = d;
  for (int r = 1; r < Rows; ++r) {
    rest = _mm256_sub_epi8(rest, k16);
    index = _mm256_adds_epu8(rest, k70);
    lo = _mm256_or_si256(lo, _mm256_shuffle_epi8(t.lo[r], index));
    hi = _mm256_or_si256(hi, _mm256_shuffle_epi8(t.hi[r], index));
  }
}

// The weights of one window pixel for the 32 centres: two vectors of 16
// 16-bit weights, pixels 0-7 and 16-23, then 8-15 and 24-31.
template <int Rows>
inline void WeightsOf(__m256i q, __m256i c, const RangeTable& t, __m256i space, __m128i extraShift, __m256i& w0,
                      __m256i& w1) {
  const __m256i d = _mm256_or_si256(_mm256_subs_epu8(q, c), _mm256_subs_epu8(c, q));
  __m256i lo, hi;
  RangeOf<Rows>(d, t, lo, hi);
  w0 = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(lo, hi), space), extraShift);
  w1 = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(lo, hi), space), extraShift);
}

// floor((2 n + d) / (2 d)) of eight unsigned sums, in double precision,
// which is exact here: the sums stay below 2^32 and a quotient that is not
// a whole number stays at least 1 / (2 d) away from the next one.
inline __m128i Quotient4(__m128i n, __m128i d) {
  const __m256d bias = _mm256_set1_pd(2147483648.0);
  const __m256d nd = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(n, _mm_set1_epi32(INT32_MIN))), bias);
  const __m256d dd = _mm256_cvtepi32_pd(d);
  const __m256d q = _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(nd, nd), dd), _mm256_add_pd(dd, dd));
  return _mm256_cvttpd_epi32(_mm256_floor_pd(q));
}
inline __m256i Quotients8(__m256i n, __m256i d) {
  const __m128i lo = Quotient4(_mm256_castsi256_si128(n), _mm256_castsi256_si128(d));
  const __m128i hi = Quotient4(_mm256_extracti128_si256(n, 1), _mm256_extracti128_si256(d, 1));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

template <int Rows>
void Block32(const uint8_t* centre, uint8_t* out, const Tap* taps, int count, const RangeTable& table,
             __m128i extraShift) {
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(1);
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre));
  __m256i n[4] = {zero, zero, zero, zero}, d[4] = {zero, zero, zero, zero};
  for (int k = 0; k < count; k += 2) {
    // A lone last pixel goes with a partner of weight 0.
    const bool pair = k + 1 < count;
    const Tap& a = taps[k];
    const Tap& b = taps[pair ? k + 1 : k];
    const __m256i qa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + a.offset));
    const __m256i qb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + b.offset));
    __m256i wa0, wa1, wb0, wb1;
    WeightsOf<Rows>(qa, c, table, _mm256_set1_epi16(static_cast<short>(a.space)), extraShift, wa0, wa1);
    WeightsOf<Rows>(qb, c, table, _mm256_set1_epi16(static_cast<short>(pair ? b.space : 0)), extraShift, wb0, wb1);
    // 32-bit lanes of (weight a, weight b) and (value a, value b) per centre.
    const __m256i w[4] = {_mm256_unpacklo_epi16(wa0, wb0), _mm256_unpackhi_epi16(wa0, wb0),
                          _mm256_unpacklo_epi16(wa1, wb1), _mm256_unpackhi_epi16(wa1, wb1)};
    const __m256i qlo = _mm256_unpacklo_epi8(qa, qb), qhi = _mm256_unpackhi_epi8(qa, qb);
    const __m256i v[4] = {_mm256_unpacklo_epi8(qlo, zero), _mm256_unpackhi_epi8(qlo, zero),
                          _mm256_unpacklo_epi8(qhi, zero), _mm256_unpackhi_epi8(qhi, zero)};
    for (int i = 0; i < 4; ++i) {
      n[i] = _mm256_add_epi32(n[i], _mm256_madd_epi16(w[i], v[i]));
      d[i] = _mm256_add_epi32(d[i], _mm256_madd_epi16(w[i], ones));
    }
  }
  // n[0] holds centres 0-3 and 16-19, n[1] 4-7 and 20-23, n[2] 8-11 and
  // 24-27, n[3] 12-15 and 28-31; the two packs put them back in order.
  const __m256i q0 = Quotients8(n[0], d[0]), q1 = Quotients8(n[1], d[1]);
  const __m256i q2 = Quotients8(n[2], d[2]), q3 = Quotients8(n[3], d[3]);
  const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
}

// Every row of the region, with the table's row count fixed so that its
// lookups unroll.
template <int N>
void Rows(const BilateralJob& job, const Tap* list, int count, const RangeTable& table, __m128i extraShift) {
  for (int y = 0; y < job.height; ++y) {
    const uint8_t* row = job.src + y * job.srcStride;
    uint8_t* out = job.dst + y * job.dstStride;
    for (int x = 0;; x += 32) {
      const int at = x + 32 <= job.width ? x : job.width - 32;  // the last block overlaps the one before
      Block32<N>(row + at, out + at, list, count, table, extraShift);
      if (at + 32 >= job.width) break;
    }
  }
}

void Filter8(const BilateralJob& job) {
  const BilateralWeights& t = *job.weights;
  const int taps = t.kx * t.ky;
  Tap* list = job.width >= 32 ? static_cast<Tap*>(AlignedAlloc(static_cast<int64_t>(taps) * sizeof(Tap))) : nullptr;
  if (!list) return ScalarFilter8(job, 0, job.width);

  RangeTable table;
  int zeroFrom = 256;
  while (zeroFrom > 0 && t.range[zeroFrom - 1] == 0) --zeroFrom;
  table.rows = zeroFrom == 0 ? 1 : (zeroFrom + 15) / 16;
  for (int r = 0; r < table.rows; ++r) {
    alignas(16) uint8_t lo[16], hi[16];
    for (int i = 0; i < 16; ++i) {
      lo[i] = static_cast<uint8_t>(t.range[16 * r + i] & 0xFF);
      hi[i] = static_cast<uint8_t>(t.range[16 * r + i] >> 8);
    }
    table.lo[r] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lo)));
    table.hi[r] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(hi)));
  }
  // Window pixels of space weight 0 weigh nothing at any difference.
  int count = 0;
  const int hx = t.kx / 2, hy = t.ky / 2;
  for (int j = 0; j < t.ky; ++j)
    for (int i = 0; i < t.kx; ++i) {
      const uint16_t s = t.space[j * t.kx + i];
      if (s == 0) continue;
      list[count++] = {static_cast<ptrdiff_t>(j - hy) * job.srcStride + (i - hx), s};
    }
  const __m128i extraShift = _mm_cvtsi32_si128(t.shift - 16);
  switch (table.rows) {
#define LUMA_ROWS(n)                              \
  case n:                                         \
    Rows<n>(job, list, count, table, extraShift); \
    break;
    LUMA_ROWS(1)
    LUMA_ROWS(2) LUMA_ROWS(3) LUMA_ROWS(4) LUMA_ROWS(5) LUMA_ROWS(6) LUMA_ROWS(7) LUMA_ROWS(8) LUMA_ROWS(9)
        LUMA_ROWS(10) LUMA_ROWS(11) LUMA_ROWS(12) LUMA_ROWS(13) LUMA_ROWS(14) LUMA_ROWS(15) default
        : Rows<16>(job, list, count, table, extraShift);
    break;
#undef LUMA_ROWS
  }
  AlignedFree(list);
}

}  // namespace

const BilateralKernels kBilateralAvx2 = {Filter8};
