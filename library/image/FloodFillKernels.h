// 4-connected flood fill of one-channel images, by spans.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KernelFamily.h"

// One filled run of a row, waiting for its neighbours above and below to be
// looked at.
struct FloodSpan {
  int32_t y, left, right;  // inclusive
};

// Grows the stack of spans: returns the new storage (the old contents
// moved) or null when memory runs out. Supplied by the operation.
using FloodGrow = FloodSpan* (*)(void* owner, FloodSpan* old, size_t count, size_t* capacity);

template <typename T>
struct FloodJob {
  T* data;
  ptrdiff_t stride;  // bytes
  int width, height;
  int seedX, seedY;  // inside the image
  T value;           // differs from the seed's value
  void* owner;
  FloodGrow grow;
};
using FloodJob8 = FloodJob<uint8_t>;
using FloodJobF = FloodJob<float>;

struct FloodFillKernels {
  // False when the span stack could not grow (the fill stops part way).
  bool (*fill8)(const FloodJob8& job);
  bool (*fillF)(const FloodJobF& job);
};

extern const FloodFillKernels kFloodFillReference;

// The family the operations call through; defined with them.
extern KernelFamily<FloodFillKernels> g_floodFill;
