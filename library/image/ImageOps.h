// Every image operation of the library: free functions on CImageBuffer that
// return bool, sources first, then the destination, then parameters.
#pragma once

#include "AlphaPlusOps.h"
#include "BoxFilterOps.h"
#include "ColorOps.h"
#include "CopyOps.h"
#include "FilterOps.h"
#include "MixOps.h"
#include "ResizeShiftOps.h"
#include "RotateOps.h"
