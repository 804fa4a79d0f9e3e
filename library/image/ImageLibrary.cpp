#include "ImageLibrary.h"

#include <atomic>
#include <mutex>

#include "platform/UiBackend.h"

namespace {
std::atomic<int> g_codePath{kPathGeneric};
std::once_flag g_initOnce;
}  // namespace

int ChooseCodePath(const platform::CpuFeatures& f) {
  if (!f.queried) return kPathGeneric;
  if (f.sse41) return kPathSse41;
  if (f.ssse3) return kPathSsse3;
  if (f.sse3) return kPathSse3;
  if (f.sse2) return kPathSse2;
  return kPathGeneric;
}

void InitImageLibrary() {
  std::call_once(g_initOnce, [] {
    platform::CpuFeatures features = platform::QueryCpuFeatures();
    for (int path = ChooseCodePath(features); path >= kPathGeneric; --path) {
      if (BindImageKernels(path, features)) {
        g_codePath.store(path, std::memory_order_release);
        return;
      }
    }
    platform::Ui().MessageBeep(platform::MB_ICONERROR);
    platform::Ui().MessageBox(nullptr, " No IPP matching to examined CPU was found during the Waterfall procedure",
                              "Set IPP library error", platform::MB_ICONERROR);
  });
}

int ImageLibraryCodePath() { return g_codePath.load(std::memory_order_acquire); }
