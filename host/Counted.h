// Reference counting for the stand-in host's objects, and a small owner of
// one reference.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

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

// Holds one reference and releases it.
template <typename T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller already owns.
  explicit Ref(T* object) : object_(object) {}
  ~Ref() { Reset(); }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  void Reset(T* object = nullptr) {
    if (object_) object_->Release();
    object_ = object;
  }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For out-parameters: releases what was held.
  T** Out() {
    Reset();
    return &object_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  T* Detach() { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};

}  // namespace host
