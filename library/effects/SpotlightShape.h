// The spot of the Spotlight effect: the Center and Angle points and the size
// turned into a rotated ellipse, drawn as a one-channel mask (Gray8 with
// full value 255 or Gray32f with 1.0, not bottom-up) in frame pixel
// coordinates. Angles go through two small sine and cosine tables.
#pragma once

#include "library/image/ImageBuffer.h"

// (cx, cy) the Center, (ax, ay) the Angle point, fractions of the frame;
// s = 0.6 x Size; f the feather in pixels; field: the mask holds one field,
// the second one when secondField. False for a missing mask or one of
// another format.
bool BuildSpotlightMask(CImageBuffer* mask, float cx, float cy, float ax, float ay, float s, float f, bool field,
                        bool secondField);

// Clears the mask and fills the ellipse of semi-axes W x A and H x B pixels
// (W, H the frame's size), turned by `angle`, centred on (cx, cy).
bool FillShapeMask(CImageBuffer* mask, float cx, float cy, float A, float B, float angle, float f, bool field,
                   bool secondField);

// Table look-ups at steps of 0.01 radian; angles outside [0, 2 pi] are
// brought into it first.
float LookupCos(float angle);
float LookupSin(float angle);
