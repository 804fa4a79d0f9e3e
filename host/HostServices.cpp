#include "HostServices.h"

#include <algorithm>

namespace host {

// ---------------------------------------------------------------------------
// HostNotifier
// ---------------------------------------------------------------------------

int HostNotifier::Notify(uint32_t code) {
  std::vector<Subscription> targets;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Subscription& s : subscriptions_) {
      if (s.mask & code) targets.push_back(s);
    }
  }
  // Called without the lock: a callback may call back into the notifier.
  for (const Subscription& s : targets) s.callback(code, 0, 0, s.cookie);
  return static_cast<int>(targets.size());
}

std::vector<HostNotifier::RefreshCall> HostNotifier::Refreshes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return refreshes_;
}

std::vector<HostNotifier::Modified> HostNotifier::ModifiedCalls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return modified_;
}

std::vector<HostNotifier::Subscription> HostNotifier::Subscriptions() const {
  std::lock_guard<std::mutex> hold(lock_);
  return subscriptions_;
}

int HostNotifier::UnsubscribeCalls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return unsubscribeCalls_;
}

HRESULT HostNotifier::Refresh(HostContext context, IHvpPlugInRenderer* renderer) {
  try {
    std::lock_guard<std::mutex> hold(lock_);
    refreshes_.push_back({context, renderer});
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT HostNotifier::SetModified(IHvpPlugInRenderer* renderer, bool modified) {
  try {
    std::lock_guard<std::mutex> hold(lock_);
    modified_.push_back({renderer, modified});
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT HostNotifier::Subscribe(uint32_t mask, IHvpPlugInRenderer* renderer, HostContext context,
                                HvpNotifyCallback callback, void* cookie) {
  if (!callback) return E_POINTER;
  try {
    std::lock_guard<std::mutex> hold(lock_);
    subscriptions_.push_back({mask, renderer, context, callback, cookie});
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT HostNotifier::Unsubscribe(uint32_t mask, IHvpPlugInRenderer* renderer, HostContext context,
                                  HvpNotifyCallback callback, void* cookie) {
  std::lock_guard<std::mutex> hold(lock_);
  ++unsubscribeCalls_;
  auto match = [&](const Subscription& s) {
    return s.mask == mask && s.renderer == renderer && s.context == context && s.callback == callback &&
           s.cookie == cookie;
  };
  auto it = std::find_if(subscriptions_.begin(), subscriptions_.end(), match);
  if (it == subscriptions_.end()) return E_FAIL;
  subscriptions_.erase(it);
  return S_OK;
}

// ---------------------------------------------------------------------------
// HostTransport
// ---------------------------------------------------------------------------

HRESULT HostTransport::Stop(int32_t mode) {
  std::lock_guard<std::mutex> hold(lock_);
  try {
    stopModes_.push_back(mode);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  playing_ = false;
  return S_OK;
}

HRESULT HostTransport::Play() {
  std::lock_guard<std::mutex> hold(lock_);
  ++plays_;
  playing_ = true;
  return S_OK;
}

int32_t HostTransport::GetPosition(int32_t kind) {
  std::lock_guard<std::mutex> hold(lock_);
  return kind == kPositionFrames ? current_ : 0;
}

HRESULT HostTransport::SetPosition(int32_t kind, int32_t frame, int32_t) {
  if (kind != kPositionFrames) return E_FAIL;
  std::lock_guard<std::mutex> hold(lock_);
  try {
    moves_.push_back(frame);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  current_ = frame;
  return S_OK;
}

// ---------------------------------------------------------------------------
// HostClipInfo
// ---------------------------------------------------------------------------

const FormatDesc* HostClipInfo::FormatOfKind(int32_t kind) const {
  if (kind == kClipKindVideo || kind == kClipKindStill) return &clip_.video;
  if (kind == kClipKindPreview) return &clip_.preview;
  return nullptr;
}

HRESULT HostClipInfo::GetRange(int32_t kind, int32_t* in, int32_t* out) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!in || !out) return E_POINTER;
  if (kind != kPositionFrames) return E_FAIL;
  *in = clip_.in;
  *out = clip_.out;
  return S_OK;
}

void HostClipInfo::Record(int32_t frame, int32_t kind, bool prepare) {
  try {
    frameRequests_.push_back({frame, kind, prepare});
  } catch (...) {
    // The record is for tests; a frame is still given.
  }
}

HRESULT HostClipInfo::Fill(int32_t frame, HostFrame* target) const {
  if (clip_.pictures.empty()) return S_OK;  // a black clip: the frame stays as made
  int64_t index = std::clamp<int64_t>(static_cast<int64_t>(frame) - clip_.in, 0,
                                      static_cast<int64_t>(clip_.pictures.size()) - 1);
  return ImageToFrame(clip_.pictures[static_cast<size_t>(index)], target) ? S_OK : E_FAIL;
}

HRESULT HostClipInfo::PrepareVideoFrame(int32_t frame, int32_t kind, IHvpVideoFrame* target) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Record(frame, kind, true);
  HostFrame* ours = FrameOf(target);
  if (!ours) return E_FAIL;
  return Fill(frame, ours);
}

HRESULT HostClipInfo::GetVideoFrame(int32_t frame, int32_t kind, int32_t, IHvpVideoFrame** out) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!out) return E_POINTER;
  *out = nullptr;
  Record(frame, kind, false);
  const FormatDesc* desc = FormatOfKind(kind);
  if (!desc) return E_FAIL;
  FormatDesc made = *desc;
  if (made.bits != kBgraBits) made.bits = kYuv422Bits;
  HostFrame* frameMade = HostFrame::Create(made);
  if (!frameMade) return E_OUTOFMEMORY;
  HRESULT hr = Fill(frame, frameMade);
  if (Failed(hr)) {
    frameMade->Release();
    return hr;
  }
  *out = frameMade;
  return S_OK;
}

HRESULT HostClipInfo::GetFormat(int32_t kind, IHvpFormat** out) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!out) return E_POINTER;
  *out = nullptr;
  const FormatDesc* desc = FormatOfKind(kind);
  if (!desc) return E_FAIL;
  *out = HostFormat::Create(*desc);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace host
