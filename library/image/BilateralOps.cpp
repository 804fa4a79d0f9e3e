#include "BilateralOps.h"

#include <cmath>
#include <cstdint>

#include "KernelFamily.h"

KernelFamily<BilateralKernels> g_bilateral LUMA_KERNEL_FAMILY_INIT{"bilateral",
                                                                   {&kBilateralReference, nullptr, &kBilateralAvx2}};

namespace {

// round(32768 exp(-squared / (2 sigma2))), 32768 at the centre.
uint16_t GaussWeight(double squared, double sigma2) {
  if (squared == 0.0) return 32768;
  if (!(sigma2 > 0.0)) return 0;
  const double v = 32768.0 * std::exp(-squared / (2.0 * sigma2));
  return static_cast<uint16_t>(v + 0.5);
}

}  // namespace

BilateralFilterSpec::~BilateralFilterSpec() { AlignedFree(space_); }

bool BilateralFilterSpec::Init(int kx, int ky, float valSquareSigma, float posSquareSigma) {
  AlignedFree(space_);
  space_ = nullptr;
  weights_ = {};
  if (kx < 1 || ky < 1 || kx % 2 == 0 || ky % 2 == 0 || kx > kMaxBilateralSide || ky > kMaxBilateralSide) {
    return false;
  }
  space_ = static_cast<uint16_t*>(AlignedAlloc(static_cast<int64_t>(kx) * ky * sizeof(uint16_t)));
  if (!space_) return false;
  const int hx = kx / 2, hy = ky / 2;
  for (int j = 0; j < ky; ++j)
    for (int i = 0; i < kx; ++i)
      space_[j * kx + i] = GaussWeight(static_cast<double>((i - hx) * (i - hx) + (j - hy) * (j - hy)), posSquareSigma);
  for (int d = 0; d < 256; ++d) weights_.range[d] = GaussWeight(static_cast<double>(d * d), valSquareSigma);
  // The largest weight is 2^30 >> shift; a window of that many taps times
  // 255 must stay below 2^32.
  const uint64_t taps = static_cast<uint64_t>(kx) * ky;
  int shift = 16;
  while ((taps * 255u << (30 - shift)) >= (uint64_t{1} << 32)) ++shift;
  weights_.kx = kx;
  weights_.ky = ky;
  weights_.shift = shift;
  weights_.space = space_;
  return true;
}

bool FilterBilateral(const CImageBuffer& src, int x0, int y0, CImageBuffer& dst, int width, int height,
                     const BilateralFilterSpec& spec) {
  if (!spec.Ready() || !src.data || !dst.data || src.bytesPerPixel != 1 || dst.bytesPerPixel != 1) return false;
  if (width < 1 || height < 1 || dst.width < width || dst.height < height) return false;
  const BilateralWeights& t = spec.Weights();
  const int hx = t.kx / 2, hy = t.ky / 2;
  if (x0 < hx || y0 < hy || static_cast<int64_t>(x0) + width + hx > src.width ||
      static_cast<int64_t>(y0) + height + hy > src.height) {
    return false;
  }
  const BilateralJob job{
      src.data + static_cast<ptrdiff_t>(y0) * src.stride + x0, src.stride, dst.data, dst.stride, width, height, &t};
  g_bilateral().filter8(job);
  return true;
}
