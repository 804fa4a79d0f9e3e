// Critical sections and interlocked counts.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {

// Re-entrant, as a Windows critical section is.
class CriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

  // BasicLockable, for std::lock_guard.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex mutex_;
};

using RefCount = std::atomic<int32_t>;

inline int32_t InterlockedIncrement(RefCount& value) { return value.fetch_add(1, std::memory_order_acq_rel) + 1; }
inline int32_t InterlockedDecrement(RefCount& value) { return value.fetch_sub(1, std::memory_order_acq_rel) - 1; }

}  // namespace platform
