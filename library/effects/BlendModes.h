// Gradient Tint's blend modes: how the tint gradient is combined with the
// picture, at a strength that runs from the first tint's Blend to the
// second's across the band; and the layer mixing the effect builds on.
#pragma once

#include <cstdint>

#include "library/core/LumaInterfaces.h"
#include "library/image/ImageBuffer.h"

// Items of the "Blend Mode" pop-up, by stored index.
enum BlendMode : int {
  kBlendNormal = 0,
  kBlendPop = 1,
  kBlendScreen = 2,
  kBlendMultiply = 3,
  kBlendLighten = 4,
  kBlendDarken = 5,
  kBlendColorDodge = 6,
  kBlendColorBurn = 7,
  kBlendNegation = 8,
  kBlendHue = 9,
};

// result := the picture with the gradient applied by `mode`, at the strength
// map made from the ramp (1 on the first tint's side: blend1; 0: blend2).
// All images share the working size; picture, gradient and result are
// four-channel images of one format, ramp and scratch one-channel images of
// its depth. The ramp becomes the strength map and the gradient holds
// intermediate values; modes 0 to 8 also write the picture's alpha (1 -
// strength). False for null images, a mode outside 0..9 or a failing step.
bool ApplyBlendMode(int mode, CImageBuffer* picture, CImageBuffer* gradient, CImageBuffer* result, CImageBuffer* ramp,
                    CImageBuffer* scratch, float blend1, float blend2);

// Per-channel functions of modes 1 to 8: a is the picture's channel, b the
// gradient's.
int BlendPop8u(int a, int b);
int BlendScreen8u(int a, int b);
int BlendMultiply8u(int a, int b);
int BlendLighten8u(int a, int b);
int BlendDarken8u(int a, int b);
int BlendColorDodge8u(int a, int b);
int BlendColorBurn8u(int a, int b);
int BlendNegation8u(int a, int b);
float BlendPop32f(float a, float b);
float BlendScreen32f(float a, float b);
float BlendMultiply32f(float a, float b);
float BlendLighten32f(float a, float b);
float BlendDarken32f(float a, float b);
float BlendColorDodge32f(float a, float b);
float BlendColorBurn32f(float a, float b);
float BlendNegation32f(float a, float b);

// In place: v := v blend1 + (1 - v) blend2 (8-bit: weights of 1/256,
// shifted right by 8). Gray8 or Gray32f.
bool MapBlendAmount(CImageBuffer* image, float blend1, float blend2);
// out := a m + b (1 - m) over the common area (8-bit: shifted right by 8).
bool MixByMask(const CImageBuffer* a, const CImageBuffer* b, const CImageBuffer* mask, CImageBuffer* out);

// first x first alpha + second x second alpha: the plus composite for Bgra8;
// for formats 1, 3 and 4 the opaque composite with first over second; other
// formats the over composite (not premultiplied).
bool CompositePlus(const FrameRecord* first, const FrameRecord* second, const FrameRecord* destination);
bool CompositePlusImages(CImageBuffer* destination, const CImageBuffer* first, const CImageBuffer* second);
// destination := first x ramp + second x (1 - ramp), alpha full; the ramp
// goes into first's alpha and its inverse (through scratch) into second's.
bool MixLayersByRamp(const CImageBuffer* ramp, CImageBuffer* first, CImageBuffer* second, CImageBuffer* destination,
                     CImageBuffer* scratch);
