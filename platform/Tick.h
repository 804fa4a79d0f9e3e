// Millisecond tick count of a monotonic clock, wrapping at 32 bits.
#pragma once

#include <cstdint>

namespace platform {

uint32_t GetTickCount();

// Tests replace the clock; null restores the real one.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

}  // namespace platform
