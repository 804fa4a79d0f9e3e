// AVX2 kernels of the picture family: eight pairs at a time in 32-bit lanes,
// the fixed point sums and tie marks of PictureRows.inc (which also takes
// the rest of a row). The build compiles this file with the AVX2 flags; only
// the table leaves it.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "PictureKernels.h"
#include "plugin/HostInterfaces.h"

#if !defined(__AVX2__)
#error "PictureKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace host {
namespace {
#include "PicturePixels.inc"
#include "PictureRows.inc"

inline __m256i Set(int32_t v) { return _mm256_set1_epi32(v); }

// All ones in the lanes whose sum lies near a whole number (see NearTie).
template <int kShift>
inline __m256i NearTies(__m256i v) {
  const __m256i low = _mm256_and_si256(_mm256_add_epi32(v, Set(1 << (kShift - 12))), Set((1 << kShift) - 1));
  return _mm256_cmpgt_epi32(Set(2 << (kShift - 12)), low);
}

// One bit per pair from a lane mask.
inline unsigned PairBits(__m256i mask) { return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(mask))); }

template <bool kRgba>
void ToYuvRowAvx2(const uint8_t* bgra, int32_t width, uint8_t* yuv, uint16_t* alpha) {
  const int32_t groups = width / 16;
  const __m256i byte = Set(255);
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  for (int32_t k = 0; k < groups; ++k) {
    const uint8_t* in = bgra + 64 * static_cast<size_t>(k);
    // First pixels of pairs 0..3 then their second pixels, the same for 4..7.
    const __m256i a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), split);
    const __m256i b = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32)), split);
    const __m256i first = _mm256_permute2x128_si256(a, b, 0x20);
    const __m256i second = _mm256_permute2x128_si256(a, b, 0x31);
    constexpr int kR = kRedShift<kRgba>, kB = kBlueShift<kRgba>;
    const __m256i b0 = _mm256_and_si256(_mm256_srli_epi32(first, kB), byte);
    const __m256i g0 = _mm256_and_si256(_mm256_srli_epi32(first, 8), byte);
    const __m256i r0 = _mm256_and_si256(_mm256_srli_epi32(first, kR), byte);
    const __m256i b1 = _mm256_and_si256(_mm256_srli_epi32(second, kB), byte);
    const __m256i g1 = _mm256_and_si256(_mm256_srli_epi32(second, 8), byte);
    const __m256i r1 = _mm256_and_si256(_mm256_srli_epi32(second, kR), byte);
    auto luma = [](__m256i r, __m256i g, __m256i b) {
      return _mm256_add_epi32(_mm256_add_epi32(Set(kLumaOffset), _mm256_mullo_epi32(r, Set(kLumaR))),
                              _mm256_add_epi32(_mm256_mullo_epi32(g, Set(kLumaG)), _mm256_mullo_epi32(b, Set(kLumaB))));
    };
    const __m256i y0 = luma(r0, g0, b0), y1 = luma(r1, g1, b1);
    const __m256i r = _mm256_add_epi32(r0, r1), g = _mm256_add_epi32(g0, g1), bl = _mm256_add_epi32(b0, b1);
    const __m256i cb = _mm256_sub_epi32(
        _mm256_add_epi32(Set(kChromaOffset), _mm256_mullo_epi32(bl, Set(kCbB))),
        _mm256_add_epi32(_mm256_mullo_epi32(r, Set(kCbR)), _mm256_mullo_epi32(g, Set(kCbG))));
    const __m256i cr = _mm256_sub_epi32(
        _mm256_add_epi32(Set(kChromaOffset), _mm256_mullo_epi32(r, Set(kCrR))),
        _mm256_add_epi32(_mm256_mullo_epi32(g, Set(kCrG)), _mm256_mullo_epi32(bl, Set(kCrB))));
    // Every value fits its byte: no clamp is needed.
    const __m256i words = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi32(y0, kToYuvShift), _mm256_slli_epi32(_mm256_srli_epi32(cb, kToYuvShift), 8)),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(y1, kToYuvShift), 16),
                        _mm256_slli_epi32(_mm256_srli_epi32(cr, kToYuvShift), 24)));
    uint8_t* out = yuv + 32 * static_cast<size_t>(k);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), words);
    unsigned near = PairBits(_mm256_or_si256(_mm256_or_si256(NearTies<kToYuvShift>(y0), NearTies<kToYuvShift>(y1)),
                                             _mm256_or_si256(NearTies<kToYuvShift>(cb), NearTies<kToYuvShift>(cr))));
    for (; near; near &= near - 1) {
      const int p = std::countr_zero(near);
      PairToYuvIn<kRgba>(in + 8 * p, in + 8 * p + 4, out + 4 * p);
    }
  }
  const int32_t done = 16 * groups;
  FastToYuvRow<kRgba>(bgra + 4 * static_cast<size_t>(done), width - done, yuv + 2 * static_cast<size_t>(done),
               alpha ? alpha + done : nullptr);
  for (int32_t x = 0; alpha && x < done; ++x) {
    alpha[x] = static_cast<uint16_t>((bgra[4 * static_cast<size_t>(x) + 3] * 8192 + 255) / 510);
  }
}

template <bool kRgba>
void ToBgraRowAvx2(const uint8_t* yuv, const uint16_t* alpha, int32_t width, uint8_t* bgra) {
  const int32_t groups = width / 16;
  const __m256i byte = Set(255);
  // Per 128-bit lane: four Bs, four Gs, four Rs, four As to four B G R A.
  const __m256i gather = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                          9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  for (int32_t k = 0; k < groups; ++k) {
    const uint8_t* in = yuv + 32 * static_cast<size_t>(k);
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i luma0 = _mm256_sub_epi32(_mm256_and_si256(w, byte), Set(16));
    const __m256i luma1 = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(w, 16), byte), Set(16));
    const __m256i cb = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(w, 8), byte), Set(128));
    const __m256i cr = _mm256_sub_epi32(_mm256_srli_epi32(w, 24), Set(128));
    const __m256i l0 = _mm256_add_epi32(_mm256_mullo_epi32(luma0, Set(kLuma)), Set(kBgrHalf));
    const __m256i l1 = _mm256_add_epi32(_mm256_mullo_epi32(luma1, Set(kLuma)), Set(kBgrHalf));
    const __m256i bc = _mm256_mullo_epi32(cb, Set(kBlueCb));
    const __m256i gc = _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_add_epi32(_mm256_mullo_epi32(cb, Set(kGreenCb)),
                                                                                  _mm256_mullo_epi32(cr, Set(kGreenCr))));
    const __m256i rc = _mm256_mullo_epi32(cr, Set(kRedCr));
    const __m256i sb0 = _mm256_add_epi32(l0, bc), sg0 = _mm256_add_epi32(l0, gc), sr0 = _mm256_add_epi32(l0, rc);
    const __m256i sb1 = _mm256_add_epi32(l1, bc), sg1 = _mm256_add_epi32(l1, gc), sr1 = _mm256_add_epi32(l1, rc);
    // The sums lie in -277..535 once shifted: the saturating packs clamp them
    // to 0..255.
    auto pixels = [&](__m256i b, __m256i g, __m256i r) {
      const __m256i bg = _mm256_packs_epi32(_mm256_srai_epi32(b, kToBgrShift), _mm256_srai_epi32(g, kToBgrShift));
      const __m256i ra = _mm256_packs_epi32(_mm256_srai_epi32(r, kToBgrShift), byte);
      return _mm256_shuffle_epi8(_mm256_packus_epi16(bg, ra), gather);
    };
    // First pixels: pairs 0..3, then 4..7; then the second pixels.
    const __m256i x0 = kRgba ? pixels(sr0, sg0, sb0) : pixels(sb0, sg0, sr0);
    const __m256i x1 = kRgba ? pixels(sr1, sg1, sb1) : pixels(sb1, sg1, sr1);
    const __m256i lo = _mm256_unpacklo_epi32(x0, x1);  // pairs 0, 1 | 4, 5
    const __m256i hi = _mm256_unpackhi_epi32(x0, x1);  // pairs 2, 3 | 6, 7
    uint8_t* out = bgra + 64 * static_cast<size_t>(k);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
    const __m256i near0 = _mm256_or_si256(_mm256_or_si256(NearTies<kToBgrShift>(sb0), NearTies<kToBgrShift>(sg0)),
                                          NearTies<kToBgrShift>(sr0));
    const __m256i near1 = _mm256_or_si256(_mm256_or_si256(NearTies<kToBgrShift>(sb1), NearTies<kToBgrShift>(sg1)),
                                          NearTies<kToBgrShift>(sr1));
    for (unsigned near = PairBits(_mm256_or_si256(near0, near1)); near; near &= near - 1) {
      const int p = std::countr_zero(near);
      YuvToPixel<kRgba>(in[4 * p], in[4 * p + 1], in[4 * p + 3], out + 8 * p);
      YuvToPixel<kRgba>(in[4 * p + 2], in[4 * p + 1], in[4 * p + 3], out + 8 * p + 4);
    }
  }
  const int32_t done = 16 * groups;
  FastToBgraRow<kRgba>(yuv + 2 * static_cast<size_t>(done), alpha ? alpha + done : nullptr, width - done,
                bgra + 4 * static_cast<size_t>(done));
  for (int32_t x = 0; alpha && x < done; ++x) {
    const int32_t a = std::min<int32_t>(alpha[x], kHostAlphaOpaque);
    bgra[4 * static_cast<size_t>(x) + 3] = static_cast<uint8_t>((a * 255 + 2048) >> 12);
  }
}

}  // namespace

constinit const PictureKernels kPictureAvx2 = {ToYuvRowAvx2<false>, ToBgraRowAvx2<false>, ToYuvRowAvx2<true>,
                                               ToBgraRowAvx2<true>};

}  // namespace host
