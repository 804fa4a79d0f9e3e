// Every image operation of the library: free functions on CImageBuffer that
// return bool, sources first, then the destination, then parameters.
#pragma once

#include "ColorOps.h"
#include "CopyOps.h"
#include "FilterOps.h"
#include "MixOps.h"
