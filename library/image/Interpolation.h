// Interpolation codes of the geometric operations (rotation, resizing with
// a shift), with the values the effects' tables have always stored.
#pragma once

#include <cstdint>

inline constexpr uint32_t kInterLinear = 2;
inline constexpr uint32_t kInterCubic = 4;
// Pixels along the edges of the mapped source are blended with what the
// destination holds, by how much of them the source covers.
inline constexpr uint32_t kInterSmoothEdge = 0x80000000u;
