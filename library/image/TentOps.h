// Tent filters of one-channel images along rows and along columns, with the
// picture's edge pixels repeated beyond it: what replicating the border and
// running FilterRow or FilterColumn with a tent kernel gives, in a time per
// pixel that does not grow with the kernel.
#pragma once

#include "ImageBuffer.h"
#include "TentKernels.h"

// Along rows: dst(x, y) = sum over j < n of w[j] src(clamp(x + anchor - j), y)
// divided by the sum of the weights w = 1, 2, .., (n + 1) / 2, .., 2, 1;
// Gray8 results rounded to the nearest integer (ties to even), Gray32f ones
// computed in double. Along columns the same down each column. Over the
// common area; source and destination both Gray8 or both Gray32f, distinct
// buffers; 1 <= n <= kMaxTentTaps and 0 <= anchor < n. False otherwise.
bool TentFilterRows(const CImageBuffer& src, CImageBuffer& dst, int n, int anchor);
bool TentFilterColumns(const CImageBuffer& src, CImageBuffer& dst, int n, int anchor);
