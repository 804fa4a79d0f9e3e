// What the processor offers, for choosing kernels once at load.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

struct CpuFeatures {
  bool queried = false;  // false when the processor could not be asked
  bool sse2 = false;
  bool sse3 = false;
  bool ssse3 = false;
  bool sse41 = false;
  bool avx2 = false;
};

CpuFeatures QueryCpuFeatures();

// Bytes of the last-level data cache of the first processor (the kernel's
// cache description first, then the C library's), 0 when neither says.
size_t LastLevelCacheBytes();

// A cache size as the kernel writes it ("32768K", "8M", "512") in bytes; 0
// for anything else.
size_t ParseCacheSize(std::string_view text);

}  // namespace platform
