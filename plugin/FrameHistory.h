// Recent source frames of the Flash Remover build, newest first, so that
// IVideoHost::GetFrame can hand out an earlier frame by time, position or
// frame number. Bounded to 2000 ms of clip time and 64 entries.
#pragma once

#include <cstdint>
#include <vector>

#include "library/core/LumaInterfaces.h"
#include "platform/Sync.h"

class CFrameHistory {
 public:
  static constexpr int32_t kKeepTimeMs = 2000;
  static constexpr size_t kMaxEntries = 64;

  CFrameHistory() = default;
  ~CFrameHistory();
  CFrameHistory(const CFrameHistory&) = delete;
  CFrameHistory& operator=(const CFrameHistory&) = delete;

  // A copy of the source with its timing in front; then the trim.
  void Store(IEffectLibrary* library, const FrameRecord* source, const RenderTiming* timing);
  // A copy of the best entry for the request into `out`; the caller gives
  // it back with Release.
  bool Fetch(const RenderTiming* request, FrameRecord* out, IEffectLibrary* library);
  // Frees a copy that Fetch handed out, found by the address of its rows;
  // false, nothing freed, for any other record or one changed since.
  bool Release(FrameRecord* frame, bool owned);
  void Clear();
  void ResetKeepTime() { keepTimeMs_ = kKeepTimeMs; }

  size_t Count() const;
  // Entry i's timing (newest first); for tests.
  RenderTiming TimingAt(size_t i) const;
  size_t HandedOut() const;

  // A record with a buffer of its own holding the frame's rows in the
  // frame's memory order; no data when the frame has none or memory runs out.
  static FrameRecord CopyFrameImage(const FrameRecord* frame, IEffectLibrary* library);
  static bool FreeFrameImage(FrameRecord* frame);

 private:
  struct Entry {
    FrameRecord frame;
    RenderTiming timing;
  };
  void Trim();

  int32_t keepTimeMs_ = kKeepTimeMs;
  std::vector<Entry> entries_;
  // Copies handed out by Fetch and not given back yet, as handed out.
  std::vector<FrameRecord> handedOut_;
  mutable platform::CriticalSection lock_;
};
