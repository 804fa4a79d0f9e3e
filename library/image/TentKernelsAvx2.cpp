// The running-sum tent filters with AVX2. 8-bit columns go 32 at a time,
// their window sums in registers; rows go through a transposed copy of 32
// rows, filtered as columns and transposed back. Float images use the
// portable running sums.
#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "TentKernels.h"

namespace {
#include "TentKernelsFast.inc"

struct Quotient {
  explicit Quotient(int32_t divisor)
      : d(_mm256_set1_epi32(divisor)),
        negD(_mm256_set1_epi32(-divisor)),
        rcp(_mm256_set1_ps(1.0f / static_cast<float>(divisor))) {}
  __m256i d, negD;
  __m256 rcp;
};

// Eight window sums to their quotients, nearest with ties to even. The float
// estimate is off by far less than 1e-4; only when it lies that close to a
// half does the exact remainder decide.
inline __m256i Quotients8(__m256i sums, const Quotient& q) {
  const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(sums), q.rcp);
  __m256i n = _mm256_cvtps_epi32(t);
  const __m256 off = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(t, _mm256_cvtepi32_ps(n)));
  if (_mm256_movemask_ps(_mm256_cmp_ps(off, _mm256_set1_ps(0.4999f), _CMP_GT_OQ)) == 0) return n;
  const __m256i twice = _mm256_slli_epi32(_mm256_sub_epi32(sums, _mm256_mullo_epi32(n, q.d)), 1);
  const __m256i odd = _mm256_srai_epi32(_mm256_slli_epi32(n, 31), 31);
  const __m256i up =
      _mm256_or_si256(_mm256_cmpgt_epi32(twice, q.d), _mm256_and_si256(_mm256_cmpeq_epi32(twice, q.d), odd));
  const __m256i down =
      _mm256_or_si256(_mm256_cmpgt_epi32(q.negD, twice), _mm256_and_si256(_mm256_cmpeq_epi32(twice, q.negD), odd));
  n = _mm256_sub_epi32(n, up);
  return _mm256_add_epi32(n, down);
}

inline __m256i Widen8(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
inline __m256i Widen16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The column pass over 32 columns from `src` (rows of `srcStride` bytes,
// `h` of them) into `dst`.
void Columns32(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride, int h, int n, int anchor,
               const Quotient& q) {
  const int h1 = (n + 1) / 2, h2 = n + 1 - h1;
  auto row = [&](int i) { return src + static_cast<ptrdiff_t>(Clamp(i, 0, h - 1)) * srcStride; };
  const int start = anchor - n + 1;

  // trail = box at the window's start, lead = box h2 further on; the
  // window sum is the sum of the h2 boxes from the start.
  __m256i trail[4], lead[4], sums[4];
  for (int k = 0; k < 4; ++k) trail[k] = lead[k] = sums[k] = _mm256_setzero_si256();
  for (int u = 0; u < h1; ++u) {
    const uint8_t* a = row(start + u);
    const uint8_t* b = row(start + h2 + u);
    for (int k = 0; k < 4; ++k) {
      trail[k] = _mm256_add_epi32(trail[k], Widen8(a + 8 * k));
      lead[k] = _mm256_add_epi32(lead[k], Widen8(b + 8 * k));
    }
  }
  __m256i box[4] = {trail[0], trail[1], trail[2], trail[3]};
  for (int t = 0; t < h2; ++t) {
    const uint8_t* in = row(start + t + h1);
    const uint8_t* out = row(start + t);
    for (int k = 0; k < 4; ++k) {
      sums[k] = _mm256_add_epi32(sums[k], box[k]);
      box[k] = _mm256_add_epi32(box[k], _mm256_sub_epi32(Widen8(in + 8 * k), Widen8(out + 8 * k)));
    }
  }
  __m256i diff[4];
  for (int k = 0; k < 4; ++k) diff[k] = _mm256_sub_epi32(lead[k], trail[k]);

  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (int y = 0;; ++y) {
    const __m256i q0 = Quotients8(sums[0], q), q1 = Quotients8(sums[1], q);
    const __m256i q2 = Quotients8(sums[2], q), q3 = Quotients8(sums[3], q);
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + static_cast<ptrdiff_t>(y) * dstStride),
                        _mm256_permutevar8x32_epi32(packed, order));
    if (y + 1 == h) break;
    // The window moves down a row: each box gains its next row and loses
    // its first, and the difference of the two boxes changes by that much.
    const int s = start + y;
    const uint8_t* leadIn = row(s + h2 + h1);
    const uint8_t* leadOut = row(s + h2);
    const uint8_t* trailIn = row(s + h1);
    const uint8_t* trailOut = row(s);
    for (int half = 0; half < 2; ++half) {
      const int o = 16 * half;
      const __m256i change = _mm256_sub_epi16(_mm256_sub_epi16(Widen16(leadIn + o), Widen16(leadOut + o)),
                                              _mm256_sub_epi16(Widen16(trailIn + o), Widen16(trailOut + o)));
      const __m256i lo = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(change));
      const __m256i hi = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(change, 1));
      sums[2 * half] = _mm256_add_epi32(sums[2 * half], diff[2 * half]);
      sums[2 * half + 1] = _mm256_add_epi32(sums[2 * half + 1], diff[2 * half + 1]);
      diff[2 * half] = _mm256_add_epi32(diff[2 * half], lo);
      diff[2 * half + 1] = _mm256_add_epi32(diff[2 * half + 1], hi);
    }
  }
}

// 16 x 16 bytes: out row i = in column i.
void Transpose16(const uint8_t* in, ptrdiff_t inStride, uint8_t* out, ptrdiff_t outStride) {
  __m128i r[16], t[16];
  for (int i = 0; i < 16; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride));
  for (int i = 0; i < 8; ++i) {
    t[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
    t[i + 8] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
  }
  for (int i = 0; i < 4; ++i) {
    r[i] = _mm_unpacklo_epi16(t[2 * i], t[2 * i + 1]);
    r[i + 4] = _mm_unpackhi_epi16(t[2 * i], t[2 * i + 1]);
    r[i + 8] = _mm_unpacklo_epi16(t[8 + 2 * i], t[8 + 2 * i + 1]);
    r[i + 12] = _mm_unpackhi_epi16(t[8 + 2 * i], t[8 + 2 * i + 1]);
  }
  for (int g = 0; g < 4; ++g) {
    for (int i = 0; i < 2; ++i) {
      t[4 * g + i] = _mm_unpacklo_epi32(r[4 * g + 2 * i], r[4 * g + 2 * i + 1]);
      t[4 * g + 2 + i] = _mm_unpackhi_epi32(r[4 * g + 2 * i], r[4 * g + 2 * i + 1]);
    }
  }
  // t[4g] and t[4g + 1]: columns 4g, 4g + 1 over rows 0-7 and 8-15;
  // t[4g + 2] and t[4g + 3]: columns 4g + 2, 4g + 3 likewise.
  __m128i o[16];
  for (int g = 0; g < 4; ++g) {
    o[4 * g + 0] = _mm_unpacklo_epi64(t[4 * g], t[4 * g + 1]);
    o[4 * g + 1] = _mm_unpackhi_epi64(t[4 * g], t[4 * g + 1]);
    o[4 * g + 2] = _mm_unpacklo_epi64(t[4 * g + 2], t[4 * g + 3]);
    o[4 * g + 3] = _mm_unpackhi_epi64(t[4 * g + 2], t[4 * g + 3]);
  }
  for (int i = 0; i < 16; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * outStride), o[i]);
}

void Avx2Columns8(const TentJob8& job) {
  if (job.width < 32) return FastColumns8(job);
  const Quotient q(WeightSum(job.n));
  for (int x = 0;; x += 32) {
    const int at = Min(x, job.width - 32);  // the last strip overlaps the one before
    Columns32(job.src + at, job.srcStride, job.dst + at, job.dstStride, job.height, job.n, job.anchor, q);
    if (at == job.width - 32) break;
  }
}

void Avx2Rows8(const TentJob8& job) {
  if (job.height < 32 || job.width < 16) return FastRows8(job);
  const Quotient q(WeightSum(job.n));
  const int w = job.width;
  // Column x of the 32 rows becomes row x of `across` (32 bytes a row).
  uint8_t* across = static_cast<uint8_t*>(job.scratch);
  uint8_t* filtered = across + static_cast<ptrdiff_t>(w + 16) * 32;
  for (int y = 0;; y += 32) {
    const int top = Min(y, job.height - 32);
    const uint8_t* src = job.src + static_cast<ptrdiff_t>(top) * job.srcStride;
    uint8_t* dst = job.dst + static_cast<ptrdiff_t>(top) * job.dstStride;
    for (int x = 0;; x += 16) {
      const int at = Min(x, w - 16);
      Transpose16(src + at, job.srcStride, across + at * 32, 32);
      Transpose16(src + 16 * job.srcStride + at, job.srcStride, across + at * 32 + 16, 32);
      if (at == w - 16) break;
    }
    Columns32(across, 32, filtered, 32, w, job.n, job.anchor, q);
    for (int x = 0;; x += 16) {
      const int at = Min(x, w - 16);
      Transpose16(filtered + at * 32, 32, dst + at, job.dstStride);
      Transpose16(filtered + at * 32 + 16, 32, dst + 16 * job.dstStride + at, job.dstStride);
      if (at == w - 16) break;
    }
    if (top == job.height - 32) break;
  }
}

}  // namespace

const TentKernels kTentAvx2 = {Avx2Rows8, Avx2Columns8, FastRowsF, FastColumnsF};
