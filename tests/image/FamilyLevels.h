// The kernel levels above the reference that this processor runs, for the
// tests that hold every level of a family to its reference.
#pragma once

#include <vector>

#include "library/image/KernelFamily.h"
#include "platform/CpuFeatures.h"

inline std::vector<KernelLevel> FastLevelsHere() {
  const platform::CpuFeatures features = platform::QueryCpuFeatures();
  std::vector<KernelLevel> levels;
  for (KernelLevel level : kKernelLevels) {
    if (level != KernelLevel::Reference && KernelLevelRuns(level, features)) levels.push_back(level);
  }
  return levels;
}
