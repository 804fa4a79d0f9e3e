// The "plus" alpha composite: two layers added by their own alphas.
#pragma once

#include "ImageBuffer.h"

// Over the common area of three Bgra8 images (alpha in channel 3):
//   colour = min(255, floor((first c x first a + second c x second a) / 255)),
//   alpha  = min(255, first a + second a).
// Two layers whose alphas sum to 255 mix by those alphas; equal colours stay
// as they are. dst may be one of the sources. False, nothing written, for
// null data, an empty area or another layout.
bool AlphaCompositePlus(const CImageBuffer& first, const CImageBuffer& second, CImageBuffer& dst);
