// The SSE4.1 filter table: the fast algorithms with portable inner loops,
// which the compiler vectorises for SSE4.1, and the unsharp mix in 16-bit
// lanes.
#include <smmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "FilterKernels.h"
#include "PixelFacts.h"

namespace {

#include "FilterKernelsFast.inc"

// 16 bytes at a time in 16-bit lanes; the saturating pack is the clamp.
void Unsharp8Sse41(const UnsharpRow8& row) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i whole = _mm_set1_epi16(static_cast<int16_t>(row.whole));
  const __m128i fraction = _mm_set1_epi16(static_cast<int16_t>(row.fraction));
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFFu << (8 * row.alpha)));
  auto lift = [&](__m128i x) { return _mm_add_epi16(_mm_mullo_epi16(x, whole), _mm_mulhi_epu16(x, fraction)); };
  int j = 0;
  for (; j + 16 <= row.count; j += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.s + j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.b + j));
    const __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
    const __m128i bLo = _mm_unpacklo_epi8(b, zero), bHi = _mm_unpackhi_epi8(b, zero);
    const __m128i lo = _mm_sub_epi16(_mm_add_epi16(sLo, lift(sLo)), lift(bLo));
    const __m128i hi = _mm_sub_epi16(_mm_add_epi16(sHi, lift(sHi)), lift(bHi));
    const __m128i mixed = _mm_blendv_epi8(_mm_packus_epi16(lo, hi), s, alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.out + j), mixed);
  }
  if (j < row.count) {
    UnsharpRow8 tail = row;
    tail.s += j, tail.b += j, tail.out += j, tail.count -= j;
    Unsharp8Plain(tail);
  }
}

constexpr FilterInnerKernels kSse41Inner = [] {
  FilterInnerKernels inner = kPlainInner;
  inner.unsharp8 = Unsharp8Sse41;
  return inner;
}();

}  // namespace

extern const FilterKernels kFilterSse41 = FastFilterKernels<kSse41Inner, kPlainResizeRows>();
