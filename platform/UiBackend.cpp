#include "UiBackend.h"

#include <atomic>
#include <cstdio>

namespace platform {

int CloseAnswer(uint32_t type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    default:
      return IDOK;
  }
}

namespace {

class HeadlessBackend final : public UiBackend {
 public:
  int MessageBox(HWND, const std::string& text, const std::string& caption, uint32_t type) override {
    std::fprintf(stderr, "[message box] %s: %s\n", caption.c_str(), text.c_str());
    return CloseAnswer(type);
  }
  void MessageBeep(uint32_t) override {}
};

HeadlessBackend g_headless;
std::atomic<UiBackend*> g_backend{nullptr};

}  // namespace

UiBackend& Ui() {
  UiBackend* b = g_backend.load(std::memory_order_acquire);
  return b ? *b : g_headless;
}

void SetUiBackend(UiBackend* backend) { g_backend.store(backend, std::memory_order_release); }

}  // namespace platform
