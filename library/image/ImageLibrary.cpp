#include "ImageLibrary.h"

#include <mutex>

#include "CopyKernels.h"
#include "KernelFamily.h"
#include "platform/UiBackend.h"

namespace {
std::once_flag g_initOnce;

// A family fits when it has code at or below the level it was asked for;
// every family has its reference, so this fails only for a family built
// without one.
bool EveryFamilyBound() {
  for (KernelFamilyBase* f = KernelFamilyList(); f; f = f->next) {
    if (!f->Has(f->Bound())) return false;
  }
  return true;
}
}  // namespace

void InitImageLibrary() {
  std::call_once(g_initOnce, [] {
    const platform::CpuFeatures features = platform::QueryCpuFeatures();
    BindKernelFamilies(BestKernelLevel(features));
    kernels::StreamingThresholdBytes();  // the cache size is read now, not in the first large copy
    if (EveryFamilyBound()) return;
    platform::Ui().MessageBeep(platform::MB_ICONERROR);
    platform::Ui().MessageBox(nullptr, " No IPP matching to examined CPU was found during the Waterfall procedure",
                              "Set IPP library error", platform::MB_ICONERROR);
  });
}
