#include "PlugInServices.h"

#include <algorithm>
#include <new>

namespace host {

// ---------------------------------------------------------------------------
// HostRegistrar
// ---------------------------------------------------------------------------

std::vector<IHvpPlugInInfo*> HostRegistrar::Registered() const {
  std::lock_guard<std::mutex> hold(lock_);
  return infos_;
}

int HostRegistrar::RegisterCalls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

void HostRegistrar::Clear() {
  std::vector<IHvpPlugInInfo*> infos;
  {
    std::lock_guard<std::mutex> hold(lock_);
    infos.swap(infos_);
  }
  for (IHvpPlugInInfo* info : infos) info->Release();
}

HRESULT HostRegistrar::Register(IHvpPlugInInfo* info) {
  std::lock_guard<std::mutex> hold(lock_);
  ++calls_;
  if (!info) return E_POINTER;
  try {
    infos_.push_back(info);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  info->AddRef();
  return S_OK;
}

// ---------------------------------------------------------------------------
// Render contexts
// ---------------------------------------------------------------------------

std::vector<RenderContextLog::Call> RenderContextLog::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return {calls_.begin(), calls_.end()};
}

std::vector<RenderContextLog::Made> RenderContextLog::Objects() const {
  std::lock_guard<std::mutex> hold(lock_);
  return {made_.begin(), made_.end()};
}

int RenderContextLog::Live() const {
  std::lock_guard<std::mutex> hold(lock_);
  return live_;
}

void RenderContextLog::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.clear();
  made_.clear();
  madeCount_ = 0;
}

int RenderContextLog::Add(IHvpPlugInRenderer* renderer, HostContext context) {
  std::lock_guard<std::mutex> hold(lock_);
  made_.push_back({renderer, context});
  if (made_.size() > kKeptObjects) made_.pop_front();
  ++live_;
  return madeCount_++;
}

void RenderContextLog::Record(const Call& call) {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back(call);
  if (calls_.size() > kKeptCalls) calls_.pop_front();
}

void RenderContextLog::Gone() {
  std::lock_guard<std::mutex> hold(lock_);
  --live_;
}

HostRenderContext::HostRenderContext(std::shared_ptr<RenderContextLog> log, int index)
    : Counted(&IID_IHvpRenderContext, true, 1), log_(std::move(log)), index_(index) {}

HostRenderContext::~HostRenderContext() { log_->Gone(); }

HostRenderContext* HostRenderContext::Create(std::shared_ptr<RenderContextLog> log, IHvpPlugInRenderer* renderer,
                                             HostContext context) {
  if (!log) return nullptr;
  try {
    int index = log->Add(renderer, context);
    try {
      return new HostRenderContext(log, index);
    } catch (...) {
      log->Gone();
      return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
}

HRESULT HostRenderContext::Begin(int32_t kind, int32_t a, int32_t b) {
  try {
    log_->Record({index_, RenderContextLog::Kind::Begin, {kind, a, b}});
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT HostRenderContext::FieldStep(int32_t* fieldIndex) {
  if (!fieldIndex) return E_POINTER;
  try {
    log_->Record({index_, RenderContextLog::Kind::FieldStep, {*fieldIndex, 0, 0}});
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ---------------------------------------------------------------------------
// HostFrameCopier
// ---------------------------------------------------------------------------

namespace {

bool InsideFrame(const RECT& r, const FormatDesc& desc) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= desc.width &&
         r.bottom <= desc.height;
}

}  // namespace

std::vector<HostFrameCopier::Call> HostFrameCopier::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

void HostFrameCopier::ClearCalls() {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.clear();
}

void HostFrameCopier::SetFieldCount(int32_t fields) {
  std::lock_guard<std::mutex> hold(lock_);
  try {
    if (fields == 1) {
      fieldCounts_.erase(std::this_thread::get_id());
    } else {
      fieldCounts_[std::this_thread::get_id()] = fields;
    }
  } catch (...) {
    // Without room for the entry the copier copies whole frames.
  }
}

int32_t HostFrameCopier::FieldCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = fieldCounts_.find(std::this_thread::get_id());
  return it == fieldCounts_.end() ? 1 : it->second;
}

HRESULT HostFrameCopier::CopyRect(IHvpVideoFrame* source, const RECT* sourceRect, IHvpVideoFrame* destination,
                                  const RECT* destinationRect, int32_t fieldIndex, int32_t mode) {
  HRESULT hr = Copy(source, sourceRect, destination, destinationRect, fieldIndex, mode);
  try {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back({sourceRect ? *sourceRect : RECT{}, destinationRect ? *destinationRect : RECT{}, fieldIndex,
                      mode, hr});
  } catch (...) {
    // The record is for tests; the copy itself is done.
  }
  return hr;
}

HRESULT HostFrameCopier::Copy(IHvpVideoFrame* source, const RECT* sourceRect, IHvpVideoFrame* destination,
                              const RECT* destinationRect, int32_t fieldIndex, int32_t mode) {
  if (!source || !destination || !sourceRect || !destinationRect) return E_POINTER;
  HostFrame* from = FrameOf(source);
  HostFrame* to = FrameOf(destination);
  if (!from || !to) return kInvalidArgument;
  if (from->Desc().bits != kYuv422Bits || to->Desc().bits != kYuv422Bits) return kInvalidArgument;
  if (mode < 1 || (mode & ~(kCopyPixels | kCopyAlpha)) != 0) return kInvalidArgument;
  const RECT s = *sourceRect;
  const RECT d = *destinationRect;
  if (!InsideFrame(s, from->Desc()) || !InsideFrame(d, to->Desc())) return kInvalidArgument;
  if (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top) return kInvalidArgument;

  const bool oneField = FieldCount() == 2 && (fieldIndex == 0 || fieldIndex == 1);
  const int32_t width = d.right - d.left;
  for (int32_t k = 0; k < d.bottom - d.top; ++k) {
    const int32_t dy = d.top + k;
    const int32_t sy = s.top + k;
    if (oneField && dy % 2 != fieldIndex) continue;
    if (mode & kCopyPixels) {
      const uint8_t* in = from->Row(sy);
      uint8_t* out = to->Row(dy);
      for (int32_t i = 0; i < width; ++i) {
        const int32_t sx = s.left + i;
        const int32_t dx = d.left + i;
        out[dx / 2 * 4 + (dx % 2) * 2] = in[sx / 2 * 4 + (sx % 2) * 2];
        // A pair's chroma comes with its first pixel inside the rectangle.
        if (dx % 2 == 0 || i == 0) {
          out[dx / 2 * 4 + 1] = in[sx / 2 * 4 + 1];
          out[dx / 2 * 4 + 3] = in[sx / 2 * 4 + 3];
        }
      }
    }
    if (mode & kCopyAlpha) {
      uint16_t* alphaOut = to->AlphaRow(dy);
      if (!alphaOut) continue;
      // A source without an alpha plane is opaque.
      const uint16_t* alphaIn = from->AlphaRow(sy);
      for (int32_t i = 0; i < width; ++i) {
        alphaOut[d.left + i] = alphaIn ? alphaIn[s.left + i] : kHostAlphaOpaque;
      }
    }
  }
  return S_OK;
}

}  // namespace host
