// Row helpers of the keyers: one channel of a row of four-channel pixels
// set from a one-channel row, from a constant or from another row, in the
// shapes the compiler turns into vector code.
#pragma once

#include <cstdint>
#include <cstring>

namespace keyer_rows {

// Channel Order::A of each 8-bit pixel := values[x].
template <class Order>
void PutChannel(uint8_t* pixels, const uint8_t* values, int w) {
  constexpr int shift = 8 * Order::A;
  for (int x = 0; x < w; ++x) {
    uint32_t p;
    std::memcpy(&p, pixels + 4 * x, 4);
    p = (p & ~(0xFFu << shift)) | (uint32_t{values[x]} << shift);
    std::memcpy(pixels + 4 * x, &p, 4);
  }
}
template <class Order>
void PutChannel(float* pixels, const float* values, int w) {
  for (int x = 0; x < w; ++x) pixels[4 * x + Order::A] = values[x];
}

// Channel Order::A of each pixel := the same channel of from[x].
template <class Order>
void CopyAlpha(uint8_t* pixels, const uint8_t* from, int w) {
  constexpr uint32_t alpha = 0xFFu << (8 * Order::A);
  for (int x = 0; x < w; ++x) {
    uint32_t p, f;
    std::memcpy(&p, pixels + 4 * x, 4);
    std::memcpy(&f, from + 4 * x, 4);
    p = (p & ~alpha) | (f & alpha);
    std::memcpy(pixels + 4 * x, &p, 4);
  }
}
template <class Order>
void CopyAlpha(float* pixels, const float* from, int w) {
  for (int x = 0; x < w; ++x) pixels[4 * x + Order::A] = from[4 * x + Order::A];
}

// Channel Order::A of each pixel := full (255 or 1.0).
template <class Order>
void FillAlpha(uint8_t* pixels, int w) {
  constexpr uint32_t alpha = 0xFFu << (8 * Order::A);
  for (int x = 0; x < w; ++x) {
    uint32_t p;
    std::memcpy(&p, pixels + 4 * x, 4);
    p |= alpha;
    std::memcpy(pixels + 4 * x, &p, 4);
  }
}
template <class Order>
void FillAlpha(float* pixels, int w) {
  for (int x = 0; x < w; ++x) pixels[4 * x + Order::A] = 1.0f;
}

}  // namespace keyer_rows
