// The fill as a scan of runs: the seed's run is filled, then every run of
// the seed's value that touches a filled run from above or below is filled
// in turn. A pixel is filled once, so the result is the set of pixels
// 4-connected to the seed through the seed's value.
#include <initializer_list>

#include "FloodFillKernels.h"

namespace {

template <typename T>
T* RowAt(const FloodJob<T>& job, int y) {
  return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(job.data) + y * job.stride);
}

template <typename T>
bool Fill(const FloodJob<T>& job) {
  const T old = RowAt(job, job.seedY)[job.seedX];
  size_t capacity = 0, count = 0;
  FloodSpan* stack = job.grow(job.owner, nullptr, 0, &capacity);
  if (!stack) return false;
  // Fills the run through (x, y) and returns its last column, or -1 when
  // the stack could not grow.
  auto fillRun = [&](int y, int x) -> int {
    T* row = RowAt(job, y);
    int left = x, right = x;
    while (left > 0 && row[left - 1] == old) --left;
    while (right + 1 < job.width && row[right + 1] == old) ++right;
    for (int i = left; i <= right; ++i) row[i] = job.value;
    if (count == capacity) {
      FloodSpan* grown = job.grow(job.owner, stack, count, &capacity);
      if (!grown) return -1;
      stack = grown;
    }
    stack[count++] = {y, left, right};
    return right;
  };
  if (fillRun(job.seedY, job.seedX) < 0) return false;
  while (count > 0) {
    const FloodSpan s = stack[--count];
    for (int y : {s.y - 1, s.y + 1}) {
      if (y < 0 || y >= job.height) continue;
      const T* row = RowAt(job, y);
      for (int x = s.left; x <= s.right; ++x) {
        if (row[x] != old) continue;
        x = fillRun(y, x);  // the run is filled now; go on after it
        if (x < 0) return false;
      }
    }
  }
  return true;
}

bool Fill8(const FloodJob8& job) { return Fill(job); }
bool FillF(const FloodJobF& job) { return Fill(job); }

}  // namespace

const FloodFillKernels kFloodFillReference = {Fill8, FillF};
