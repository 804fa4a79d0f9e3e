// The demo's built-in test picture, generated: colour bars, grey and colour
// gradients, skin-like tones, fine detail and a diagonal edge.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// width x height Bgra8 pixels, top row first, stride width * 4, opaque.
std::vector<uint8_t> MakeTestPicture(int width, int height);

}  // namespace host
