// The staircase scans and the laying of the smoothed colour, pixel by
// pixel, as the steps read.
#include <algorithm>
#include <cstring>

#include "StaircaseKernels.h"

namespace {

struct Picture {
  const uint8_t* data;
  ptrdiff_t stride;
  uint32_t At(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, data + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * 4, 4);
    return v;
  }
};

// Colours compare on their three colour bytes from bit `shift` on.
struct ColourTest {
  int shift, t;
  bool Within(uint32_t a, uint32_t b, int k) const {
    const int d = static_cast<int>((a >> (shift + 8 * k)) & 0xFF) - static_cast<int>((b >> (shift + 8 * k)) & 0xFF);
    return (d < 0 ? -d : d) <= t;
  }
  // Every channel within the tolerance.
  bool Matches(uint32_t a, uint32_t b) const { return Within(a, b, 0) && Within(a, b, 1) && Within(a, b, 2); }
  // Every channel off by more than the tolerance.
  bool Far(uint32_t a, uint32_t b) const { return !Within(a, b, 0) && !Within(a, b, 1) && !Within(a, b, 2); }
};

class Scanner {
 public:
  explicit Scanner(const StaircaseScanJob& job)
      : job_(job), in_{job.src, job.srcStride}, test_{job.colourShift, job.threshold} {}

  void Scan() {
    for (int y = 0; y < job_.height; ++y)
      std::memset(job_.marks + static_cast<ptrdiff_t>(y) * job_.marksStride, 0, static_cast<size_t>(job_.width));
    const int w = job_.width, h = job_.height;
    if (w > 2 && h > 6) {
      for (int x = 1; x <= w - 2; ++x)
        for (int y = 3; y <= h - 4;) y = ColumnStep(x, y);
    }
    if (h > 2 && w > 6) {
      for (int y = 1; y <= h - 2; ++y)
        for (int x = 3; x <= w - 4;) x = RowStep(x, y);
    }
  }

 private:
  void Mark(int x, int y) { job_.marks[static_cast<ptrdiff_t>(y) * job_.marksStride + x] = 255; }

  // The block's runs: pixel(across, along) is on the neighbour line `across`
  // (-1, 0 the centre, 1), `along` positions from the step. A run counts the
  // consecutive positions where the centre keeps the colour and the
  // neighbour does not; the larger of the two neighbours' runs.
  template <class Pixel>
  int Run(Pixel pixel, uint32_t colour, int first, int direction) const {
    int best = 0;
    for (int n : {-1, 1}) {
      int count = 0;
      for (int k = 0; k < 3; ++k) {
        const int at = first + direction * k;
        if (!test_.Matches(pixel(0, at), colour) || test_.Matches(pixel(n, at), colour)) break;
        ++count;
      }
      best = std::max(best, count);
    }
    return best;
  }

  int ColumnStep(int x, int y) {
    const uint32_t p = in_.At(x, y);
    if (test_.Matches(p, ref_)) return y + 1;
    auto pixel = [&](int across, int along) { return in_.At(x + across, y + along); };
    const int back = Run(pixel, ref_, -1, -1), fwd = Run(pixel, p, 0, 1);
    if (back > 0 && fwd > 0) {
      for (int i = 1; i <= back; ++i) Mark(x, y - i);
      for (int i = 0; i < fwd; ++i) Mark(x, y + i);
      ref_ = in_.At(x, y + fwd - 1);
      return y + fwd + 1;
    }
    if (job_.soften && !test_.Matches(in_.At(x - 1, y), ref_) && !test_.Far(in_.At(x - 1, y - 1), ref_) &&
        !test_.Matches(in_.At(x + 1, y), ref_) && !test_.Far(in_.At(x + 1, y - 1), ref_)) {
      Mark(x - 1, y - 1);
      Mark(x, y - 1);
      Mark(x + 1, y - 1);
    }
    ref_ = p;
    return y + 1;
  }

  int RowStep(int x, int y) {
    const uint32_t p = in_.At(x, y);
    if (test_.Matches(p, ref_)) return x + 1;
    auto pixel = [&](int across, int along) { return in_.At(x + along, y + across); };
    const int back = Run(pixel, ref_, -1, -1), fwd = Run(pixel, p, 0, 1);
    if (back > 0 && fwd > 0) {
      for (int i = 1; i <= back; ++i) Mark(x - i, y);
      for (int i = 0; i < fwd; ++i) Mark(x + i, y);
      ref_ = in_.At(x + fwd - 1, y);
      return x + fwd + 1;
    }
    if (job_.soften && !test_.Matches(in_.At(x, y - 1), ref_) && !test_.Far(in_.At(x - 1, y - 1), ref_) &&
        !test_.Matches(in_.At(x, y + 1), ref_) && !test_.Far(in_.At(x - 1, y + 1), ref_)) {
      Mark(x - 1, y - 1);
      Mark(x - 1, y);
      Mark(x - 1, y + 1);
    }
    ref_ = p;
    return x + 1;
  }

  const StaircaseScanJob& job_;
  Picture in_;
  ColourTest test_;
  uint32_t ref_ = 0;  // black; carried from line to line and into the rows
};

void Scan8(const StaircaseScanJob& job) { Scanner(job).Scan(); }

void Apply8(const StaircaseApplyJob& job) {
  const Picture in{job.src, job.srcStride};
  const uint32_t alpha = 0xFFu << job.alphaShift;
  const int w = job.width, h = job.height;
  for (int y = 0; y < h; ++y) {
    const uint8_t* m = job.marks + static_cast<ptrdiff_t>(y) * job.marksStride;
    uint8_t* out = job.dst + static_cast<ptrdiff_t>(y) * job.dstStride;
    for (int x = 0; x < w; ++x) {
      const uint32_t s = in.At(x, y);
      uint32_t v = s;
      if (m[x]) {
        if (job.showChanged) {
          v = job.magenta;
        } else {
          v = 0;
          for (int c = 0; c < 4; ++c) {
            auto at = [&](int dx, int dy) {
              return static_cast<int>((in.At(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1)) >> (8 * c)) &
                                      0xFF);
            };
            auto across = [&](int dy) { return (at(-1, dy) + 2 * at(0, dy)) + at(1, dy); };
            const int sum = (across(-1) + 2 * across(0)) + across(1);
            v |= static_cast<uint32_t>((sum + 8) >> 4) << (8 * c);
          }
        }
        v = (v & ~alpha) | (s & alpha);
      }
      std::memcpy(out + 4 * static_cast<ptrdiff_t>(x), &v, 4);
    }
  }
}

}  // namespace

const StaircaseKernels kStaircaseReference = {Scan8, Apply8};
