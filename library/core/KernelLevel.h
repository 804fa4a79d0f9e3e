// The instruction-set levels the filter and colour kernels come in.
#pragma once

#include "platform/CpuFeatures.h"

enum class KernelLevel { Reference, Avx2 };

inline bool KernelLevelRuns(KernelLevel level, const platform::CpuFeatures& features) {
  switch (level) {
    case KernelLevel::Reference:
      return true;
    case KernelLevel::Avx2:
      return features.queried && features.avx2;
  }
  return false;
}
