// The demo's built-in test picture, generated: colour bars, grey and colour
// gradients, skin-like tones, fine detail and a diagonal edge.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// width x height Bgra8 pixels, top row first, stride width * 4, opaque.
std::vector<uint8_t> MakeTestPicture(int width, int height);

// A second picture, for keyers to lay their result over: a diagonal
// blue-to-green gradient under a checkerboard of soft squares and a white
// grid, nothing like the test picture, so whatever a keyer leaves
// transparent shows. The same layout as MakeTestPicture.
std::vector<uint8_t> MakeBackdropPicture(int width, int height);

}  // namespace host
