// The instruction-set levels the filter and colour kernels come in.
#pragma once

#include "platform/CpuFeatures.h"

// Reference: plain scalar code that reads like the formulas. Plain: the
// fast algorithms (running sums, cached rows) in portable C++. Avx2: the
// same algorithms with AVX2 inner loops.
enum class KernelLevel { Reference, Plain, Avx2 };

inline bool KernelLevelRuns(KernelLevel level, const platform::CpuFeatures& features) {
  switch (level) {
    case KernelLevel::Reference:
    case KernelLevel::Plain:
      return true;
    case KernelLevel::Avx2:
      return features.queried && features.avx2;
  }
  return false;
}
