// The bilateral filter of 8-bit one-channel planes: Gaussian weights of
// distance and of value difference over an odd window.
#pragma once

#include "BilateralKernels.h"
#include "ImageBuffer.h"

// The weight tables of one window size and pair of squared sigmas, made
// once and shared by every plane filtered with them.
class BilateralFilterSpec {
 public:
  BilateralFilterSpec() = default;
  ~BilateralFilterSpec();
  BilateralFilterSpec(const BilateralFilterSpec&) = delete;
  BilateralFilterSpec& operator=(const BilateralFilterSpec&) = delete;

  // False (and nothing usable) for sides that are even, below 1 or above
  // kMaxBilateralSide, or when memory runs out. A squared sigma that is not
  // positive (or NaN) leaves weight on the centre only; an infinite one
  // weighs every pixel alike.
  bool Init(int kx, int ky, float valSquareSigma, float posSquareSigma);
  bool Ready() const { return weights_.space != nullptr; }
  const BilateralWeights& Weights() const { return weights_; }

 private:
  BilateralWeights weights_{};
  uint16_t* space_ = nullptr;
};

// Filters the width x height region of `src` from (x0, y0) into `dst` from
// (0, 0): out(p) = sum of w(q) in(q) / sum of w(q) rounded, w(q) =
// exp(-(in(q) - in(p))^2 / (2 valSquareSigma)) exp(-(i^2 + j^2) / (2
// posSquareSigma)) as the tables hold it, q = p + (i, j) over the window
// centred on p. Both images one byte per pixel; the window around every
// pixel of the region must lie inside `src`. False otherwise.
bool FilterBilateral(const CImageBuffer& src, int x0, int y0, CImageBuffer& dst, int width, int height,
                     const BilateralFilterSpec& spec);
