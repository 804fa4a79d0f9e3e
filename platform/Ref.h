// Holds one reference to a counted object (anything with AddRef and
// Release) and gives it back when the holder goes, however the scope ends.
// The one holder of the pack: interfaces, host frames, formats, effects.
#pragma once

#include <cstddef>
#include <utility>

namespace platform {

template <typename T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller already owns: what a Create, a
  // CreateEffect or an out-parameter handed out.
  explicit Ref(T* owned) noexcept : object_(owned) {}
  // A reference of its own to an object somebody else holds.
  static Ref Share(T* object) noexcept {
    if (object) object->AddRef();
    return Ref(object);
  }

  ~Ref() { Reset(); }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  // Gives back what was held and takes over `owned`.
  void Reset(T* owned = nullptr) noexcept {
    T* old = std::exchange(object_, owned);
    if (old) old->Release();
  }

  T* Get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  friend bool operator==(const Ref& ref, std::nullptr_t) noexcept { return ref.object_ == nullptr; }

  // The standard smart pointers' spellings, so that code written against
  // them reads the same.
  T* get() const noexcept { return object_; }
  void reset(T* owned = nullptr) noexcept { Reset(owned); }

  // For out-parameters: gives back what was held first.
  T** Out() noexcept {
    Reset();
    return &object_;
  }
  // For out-parameters typed void** (services asked for by interface id).
  void** OutVoid() noexcept { return reinterpret_cast<void**>(Out()); }
  // Hands the reference to the caller.
  [[nodiscard]] T* Detach() noexcept { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};

}  // namespace platform
