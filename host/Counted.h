// Reference counting for the stand-in host's objects.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/WinTypes.h"

namespace host {

// Implements IUnknown for one interface. Objects the host hands out for good
// delete themselves at zero; services the host keeps for its whole life only
// count, so a test can see that every reference it handed out came back.
template <typename Interface>
class Counted : public Interface {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || (iid_ && iid == *iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(count_.fetch_add(1, std::memory_order_acq_rel) + 1); }
  uint32_t Release() override {
    int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0 && deleteAtZero_) delete this;
    return static_cast<uint32_t>(left);
  }

  int32_t RefCount() const { return count_.load(std::memory_order_acquire); }

 protected:
  // `iid` may be null for objects asked for by no id.
  Counted(const GUID* iid, bool deleteAtZero, int32_t initialCount)
      : iid_(iid), deleteAtZero_(deleteAtZero), count_(initialCount) {}
  virtual ~Counted() = default;
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

 private:
  const GUID* iid_;
  bool deleteAtZero_;
  std::atomic<int32_t> count_;
};

}  // namespace host
