#include "FrameHistory.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

using Hold = std::lock_guard<platform::CriticalSection>;

// Bytes of the rows, in 64 bits: a large frame never wraps the size.
uint64_t BufferBytes(const FrameRecord& frame) {
  return static_cast<uint64_t>(frame.height) * static_cast<uint64_t>(std::llabs(static_cast<long long>(frame.stride)));
}

uint8_t* BufferStart(const FrameRecord& frame) {
  if (frame.stride >= 0) return frame.data;
  return frame.data + static_cast<int64_t>(frame.height - 1) * frame.stride;
}

// The same rows, whichever end the record describes them from.
bool SameRecord(const FrameRecord& a, const FrameRecord& b) {
  return BufferStart(a) == BufferStart(b) && a.width == b.width && a.height == b.height &&
         std::llabs(static_cast<long long>(a.stride)) == std::llabs(static_cast<long long>(b.stride)) &&
         a.bytesPerPixel == b.bytesPerPixel && a.format == b.format;
}

}  // namespace

CFrameHistory::~CFrameHistory() {
  Clear();
  Hold hold(lock_);
  for (FrameRecord& f : handedOut_) FreeFrameImage(&f);
  handedOut_.clear();
}

FrameRecord CFrameHistory::CopyFrameImage(const FrameRecord* frame, IEffectLibrary* library) {
  FrameRecord copy = *frame;
  if (!frame->data || frame->height <= 0 || frame->stride == 0) return copy;
  copy.data = nullptr;
  const uint64_t bytes = BufferBytes(*frame);
  if (!library || bytes == 0 || bytes > SIZE_MAX) return copy;
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (!buffer) return copy;
  copy.data = frame->stride >= 0 ? buffer : buffer + static_cast<int64_t>(frame->height - 1) * -frame->stride;
  IFrameProcessor* processor = library->CreateFrameProcessor();
  const bool copied = processor && processor->Copy(frame, &copy);
  if (processor) processor->Release();
  if (!copied) {
    std::free(buffer);
    copy.data = nullptr;
  }
  return copy;
}

bool CFrameHistory::FreeFrameImage(FrameRecord* frame) {
  if (frame && frame->data) {
    std::free(BufferStart(*frame));
    frame->data = nullptr;
  }
  return true;
}

void CFrameHistory::Store(IEffectLibrary* library, const FrameRecord* source, const RenderTiming* timing) {
  Hold hold(lock_);
  if (!source || source->height <= 0 || source->stride == 0 || !timing || !library) return;
  FrameRecord copy = CopyFrameImage(source, library);
  if (!copy.data) return;
  try {
    entries_.insert(entries_.begin(), Entry{copy, *timing});
  } catch (...) {
    FreeFrameImage(&copy);
    return;
  }
  Trim();
}

void CFrameHistory::Trim() {
  if (entries_.size() < 2) return;
  const float newest = static_cast<float>(entries_[0].timing.time);
  const float keep = static_cast<float>(keepTimeMs_) / 1000.0f;
  for (size_t i = entries_.size() - 1; i >= 1; --i) {
    const float age = newest - static_cast<float>(entries_[i].timing.time);
    if (age <= keep && age > 0.0f && entries_.size() <= kMaxEntries) break;
    FreeFrameImage(&entries_[i].frame);
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
  }
}

bool CFrameHistory::Fetch(const RenderTiming* request, FrameRecord* out, IEffectLibrary* library) {
  Hold hold(lock_);
  if (!request || !out || !library || entries_.empty()) return false;
  size_t best = 0;
  float bestDiff = 2.1333334f;
  int32_t bestFrames = 64;
  if (entries_.size() > 1) {
    for (size_t i = 1; i < entries_.size(); ++i) {
      const RenderTiming& t = entries_[i].timing;
      if (request->flags & RenderTimingTime) {
        const float d = static_cast<float>(request->time) - static_cast<float>(t.time);
        if (std::fabs(d) < 0.0001f) {
          best = i;
          break;
        }
        if (d > 0.0f && d < bestDiff) best = i, bestDiff = d;
      } else if (request->flags & RenderTimingPosition) {
        const float d = static_cast<float>(request->position) - static_cast<float>(t.position);
        if (std::fabs(d) < 0.0001f) {
          best = i;
          break;
        }
        if (d > 0.0f && d < bestDiff) best = i, bestDiff = d;
      } else if (request->flags & RenderTimingFrameNumber) {
        if (request->frameNumber == t.frameNumber) {
          best = i;
          break;
        }
        const int64_t d = static_cast<int64_t>(request->frameNumber) - t.frameNumber;
        if (d > 0 && d < bestFrames) best = i, bestFrames = static_cast<int32_t>(d);
      }
    }
  }
  FrameRecord copy = CopyFrameImage(&entries_[best].frame, library);
  if (!copy.data) return false;
  try {
    handedOut_.push_back(copy);
  } catch (...) {
    FreeFrameImage(&copy);
    return false;
  }
  *out = copy;
  return true;
}

bool CFrameHistory::Release(FrameRecord* frame, bool owned) {
  Hold hold(lock_);
  if (!owned || !frame) return true;
  for (size_t i = 0; i < handedOut_.size(); ++i) {
    if (!frame->data || BufferStart(handedOut_[i]) != BufferStart(*frame)) continue;
    if (!SameRecord(handedOut_[i], *frame)) return false;
    FreeFrameImage(&handedOut_[i]);
    handedOut_.erase(handedOut_.begin() + static_cast<ptrdiff_t>(i));
    frame->data = nullptr;
    return true;
  }
  return false;
}

void CFrameHistory::Clear() {
  Hold hold(lock_);
  for (Entry& e : entries_) FreeFrameImage(&e.frame);
  entries_.clear();
}

size_t CFrameHistory::Count() const {
  Hold hold(lock_);
  return entries_.size();
}

RenderTiming CFrameHistory::TimingAt(size_t i) const {
  Hold hold(lock_);
  return i < entries_.size() ? entries_[i].timing : RenderTiming{};
}

size_t CFrameHistory::HandedOut() const {
  Hold hold(lock_);
  return handedOut_.size();
}
