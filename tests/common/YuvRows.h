// Rows of packed 4:2:2 pairs for the conversion tests.
#pragma once

#include <cstdint>
#include <vector>

namespace testrows {

// 128 pairs Y0 Cb Y1 Cr whose lumas run through every value 0..255, all
// with the one chroma pair (cb, cr).
inline void FillEveryLuma(std::vector<uint8_t>* row, int cb, int cr) {
  row->resize(128 * 4);
  for (int p = 0; p < 128; ++p) {
    (*row)[4 * p] = static_cast<uint8_t>(2 * p);
    (*row)[4 * p + 1] = static_cast<uint8_t>(cb);
    (*row)[4 * p + 2] = static_cast<uint8_t>(2 * p + 1);
    (*row)[4 * p + 3] = static_cast<uint8_t>(cr);
  }
}

}  // namespace testrows
