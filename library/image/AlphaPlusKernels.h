// The plus composite's kernel, one row of Bgra8 pixels per call. The
// reference table (AlphaPlusKernelsReference.cpp) is the definition; faster
// tables must give the same bytes.
#pragma once

#include <cstdint>

struct AlphaPlusKernels {
  void (*plusBgra8)(const uint8_t* first, const uint8_t* second, uint8_t* dst, int width);
};

extern const AlphaPlusKernels kAlphaPlusKernelsReference;
#if defined(__x86_64__)
extern const AlphaPlusKernels kAlphaPlusKernelsAvx2;
#endif
