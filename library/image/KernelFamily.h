// One way to choose kernels, for every family of image kernels.
//
// A family is a table of function pointers. Its scalar reference table lives
// in a source of its own (FooKernelsReference.cpp) and reads like the
// operation's description; each faster table lives in one source per
// instruction set (FooKernelsSse41.cpp, FooKernelsAvx2.cpp), which the build
// compiles with that instruction set's flags. Those sources keep everything
// in an anonymous namespace and export only their table, so no inline code
// built for a wider instruction set can be picked by the linker for callers
// elsewhere. The operations call through `family()`; the tables are chosen
// once at load by BindKernelFamilies, and tests switch levels with
// ScopedKernelLevel to compare every level the machine runs with the
// reference.
#pragma once

#include <array>
#include <atomic>

#include "platform/CpuFeatures.h"

// Instruction-set levels, lowest first.
enum class KernelLevel : int { Reference = 0, Sse41 = 1, Avx2 = 2 };
inline constexpr int kKernelLevelCount = 3;
inline constexpr std::array<KernelLevel, kKernelLevelCount> kKernelLevels = {
    KernelLevel::Reference, KernelLevel::Sse41, KernelLevel::Avx2};

inline const char* KernelLevelName(KernelLevel level) {
  switch (level) {
    case KernelLevel::Reference:
      return "reference";
    case KernelLevel::Sse41:
      return "sse4.1";
    case KernelLevel::Avx2:
      return "avx2";
  }
  return "?";
}

inline bool KernelLevelRuns(KernelLevel level, const platform::CpuFeatures& f) {
  switch (level) {
    case KernelLevel::Reference:
      return true;
    case KernelLevel::Sse41:
      return f.queried && f.sse41;
    case KernelLevel::Avx2:
      return f.queried && f.sse41 && f.avx2;
  }
  return false;
}

// The highest level the processor runs.
inline KernelLevel BestKernelLevel(const platform::CpuFeatures& f) {
  KernelLevel best = KernelLevel::Reference;
  for (KernelLevel level : kKernelLevels)
    if (KernelLevelRuns(level, f)) best = level;
  return best;
}

class KernelFamilyBase {
 public:
  // Binds the highest level at or below `best` that the family has code for.
  virtual void Bind(KernelLevel best) = 0;
  virtual KernelLevel Bound() const = 0;
  virtual bool Has(KernelLevel level) const = 0;
  virtual const char* Name() const = 0;

  KernelFamilyBase* next = nullptr;

 protected:
  KernelFamilyBase() = default;
  ~KernelFamilyBase() = default;
};

// Every family of this module, each registered by its constructor. Per
// module: the symbol is hidden, so each shared library keeps its own list.
inline KernelFamilyBase*& KernelFamilyList() {
  static constinit KernelFamilyBase* head = nullptr;
  return head;
}

inline void BindKernelFamilies(KernelLevel best) {
  for (KernelFamilyBase* f = KernelFamilyList(); f; f = f->next) f->Bind(best);
}

// Families are built before any other static object of the module (and so
// before the load-time bind), whatever the link order.
#define LUMA_KERNEL_FAMILY_INIT __attribute__((init_priority(1000)))

template <class Table>
class KernelFamily final : public KernelFamilyBase {
 public:
  // `tables` by level; null where the family has no code for a level. The
  // reference table must be there.
  KernelFamily(const char* name, std::array<const Table*, kKernelLevelCount> tables)
      : name_(name), tables_(tables), active_(tables[0]) {
    next = KernelFamilyList();
    KernelFamilyList() = this;
  }
  KernelFamily(const KernelFamily&) = delete;
  KernelFamily& operator=(const KernelFamily&) = delete;

  const Table& operator()() const { return *active_.load(std::memory_order_relaxed); }

  // The table of `level` itself, or null.
  const Table* At(KernelLevel level) const { return tables_[static_cast<int>(level)]; }

  void Bind(KernelLevel best) override {
    for (int i = static_cast<int>(best); i >= 0; --i) {
      if (tables_[i]) {
        active_.store(tables_[i], std::memory_order_relaxed);
        bound_.store(static_cast<KernelLevel>(i), std::memory_order_relaxed);
        return;
      }
    }
  }
  KernelLevel Bound() const override { return bound_.load(std::memory_order_relaxed); }
  bool Has(KernelLevel level) const override { return At(level) != nullptr; }
  const char* Name() const override { return name_; }

 private:
  const char* name_;
  std::array<const Table*, kKernelLevelCount> tables_;
  std::atomic<const Table*> active_;
  std::atomic<KernelLevel> bound_{KernelLevel::Reference};
};

// Binds every family of the module to `level` (falling back per family to
// the next lower level it has) for a scope, then back to what was bound.
// For tests and benchmarks; not for use while other threads render.
class ScopedKernelLevel {
 public:
  explicit ScopedKernelLevel(KernelLevel level) {
    int n = 0;
    for (KernelFamilyBase* f = KernelFamilyList(); f && n < kMaxFamilies; f = f->next) saved_[n++] = {f, f->Bound()};
    count_ = n;
    BindKernelFamilies(level);
  }
  ~ScopedKernelLevel() {
    for (int i = 0; i < count_; ++i) saved_[i].family->Bind(saved_[i].level);
  }
  ScopedKernelLevel(const ScopedKernelLevel&) = delete;
  ScopedKernelLevel& operator=(const ScopedKernelLevel&) = delete;

 private:
  static constexpr int kMaxFamilies = 64;
  struct Saved {
    KernelFamilyBase* family;
    KernelLevel level;
  };
  Saved saved_[kMaxFamilies];
  int count_ = 0;
};
