// What the processor offers, for choosing kernels once at load.
#pragma once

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

}  // namespace platform
