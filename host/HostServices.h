// The services the stand-in host offers by interface id: notifications, the
// transport and the clip information. Each is kept by the host for its whole
// life and only counts its references. They record what they were asked.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Counted.h"
#include "HostFrame.h"
#include "HostImage.h"
#include "plugin/HostInterfaces.h"

namespace host {

class HostNotifier final : public Counted<IHvpNotifier> {
 public:
  struct RefreshCall {
    HostContext context;
    IHvpPlugInRenderer* renderer;
  };
  struct Modified {
    IHvpPlugInRenderer* renderer;
    bool modified;
  };
  struct Subscription {
    uint32_t mask;
    IHvpPlugInRenderer* renderer;
    HostContext context;
    HvpNotifyCallback callback;
    void* cookie;
  };

  HostNotifier() : Counted(&IID_IHvpNotifier, false, 0) {}

  // Sends a code to every subscription whose mask holds it; the number sent.
  int Notify(uint32_t code);

  std::vector<RefreshCall> Refreshes() const;
  std::vector<Modified> ModifiedCalls() const;
  std::vector<Subscription> Subscriptions() const;
  int UnsubscribeCalls() const;

  HRESULT Refresh(HostContext context, IHvpPlugInRenderer* renderer) override;
  HRESULT NotifierSlot4() override { return E_NOTIMPL; }
  HRESULT SetModified(IHvpPlugInRenderer* renderer, bool modified) override;
  HRESULT NotifierSlot6() override { return E_NOTIMPL; }
  HRESULT NotifierSlot7() override { return E_NOTIMPL; }
  HRESULT Subscribe(uint32_t mask, IHvpPlugInRenderer* renderer, HostContext context, HvpNotifyCallback callback,
                    void* cookie) override;
  HRESULT Unsubscribe(uint32_t mask, IHvpPlugInRenderer* renderer, HostContext context,
                      HvpNotifyCallback callback, void* cookie) override;

 private:
  mutable std::mutex lock_;
  std::vector<RefreshCall> refreshes_;
  std::vector<Modified> modified_;
  std::vector<Subscription> subscriptions_;
  int unsubscribeCalls_ = 0;
};

// A host editor's transport: a current frame, moved by the user or by a
// plug-in, and playback that is started and stopped. Slot 4 stops, slot 6
// plays.
class HostTransport final : public Counted<IHvpTransport> {
 public:
  HostTransport() : Counted(&IID_IHvpTransport, false, 0) {}

  // Shared by every instance of a session, whose renders may run at once.
  void SetCurrentFrame(int32_t frame) {
    std::lock_guard<std::mutex> hold(lock_);
    current_ = frame;
  }
  int32_t CurrentFrame() const {
    std::lock_guard<std::mutex> hold(lock_);
    return current_;
  }
  bool Playing() const {
    std::lock_guard<std::mutex> hold(lock_);
    return playing_;
  }
  int StopCalls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(stopModes_.size());
  }
  // The value each Stop was given, in order.
  std::vector<int32_t> StopModes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return stopModes_;
  }
  int PlayCalls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return plays_;
  }
  // The frames SetPosition moved to, in order.
  std::vector<int32_t> Moves() const {
    std::lock_guard<std::mutex> hold(lock_);
    return moves_;
  }

  HRESULT TransportSlot3() override { return E_NOTIMPL; }
  HRESULT Stop(int32_t mode) override;
  HRESULT TransportSlot5() override { return E_NOTIMPL; }
  HRESULT Play() override;
  int32_t GetPosition(int32_t kind) override;
  HRESULT SetPosition(int32_t kind, int32_t frame, int32_t flags) override;

 private:
  mutable std::mutex lock_;
  int32_t current_ = 0;
  bool playing_ = false;
  std::vector<int32_t> stopModes_;
  int plays_ = 0;
  std::vector<int32_t> moves_;
};

// One clip: its range, its formats and its pictures. Frames are numbered as
// the host numbers them: the clip runs from its first frame `in` to `out`.
struct ClipDesc {
  int32_t in = 0;
  int32_t out = 0;
  // The frames of a kind come in its format's depth: packed YUV (16 bits)
  // or B, G, R, A (32 bits), which a settings window can show as it stands.
  FormatDesc video;    // kinds 8 and 32
  FormatDesc preview;  // kind 16
  // Frame f shows pictures[f - in], the first one before the clip, the last
  // one past its end; none: black.
  std::vector<BgraImage> pictures;
};

class HostClipInfo final : public Counted<IHvpClipInfo> {
 public:
  // One frame a plug-in asked for (slot 11) or had filled (slot 10).
  struct FrameRequest {
    int32_t frame;
    int32_t kind;
    bool prepare;  // slot 10
  };

  HostClipInfo() : Counted(&IID_IHvpClipInfo, false, 0) {}

  // Shared by every instance of a session, whose renders may run at once.
  void SetClip(ClipDesc clip) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    clip_ = std::move(clip);
  }
  ClipDesc Clip() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return clip_;
  }
  std::vector<FrameRequest> FrameRequests() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return frameRequests_;
  }

  HRESULT ClipSlot3() override { return E_NOTIMPL; }
  HRESULT ClipSlot4() override { return E_NOTIMPL; }
  HRESULT ClipSlot5() override { return E_NOTIMPL; }
  HRESULT ClipSlot6() override { return E_NOTIMPL; }
  HRESULT ClipSlot7() override { return E_NOTIMPL; }
  HRESULT ClipSlot8() override { return E_NOTIMPL; }
  HRESULT GetRange(int32_t kind, int32_t* in, int32_t* out) override;
  HRESULT PrepareVideoFrame(int32_t frame, int32_t kind, IHvpVideoFrame* target) override;
  HRESULT GetVideoFrame(int32_t frame, int32_t kind, int32_t reserved, IHvpVideoFrame** out) override;
  HRESULT ClipSlot12() override { return E_NOTIMPL; }
  HRESULT ClipSlot13() override { return E_NOTIMPL; }
  HRESULT GetFormat(int32_t kind, IHvpFormat** out) override;

 private:
  const FormatDesc* FormatOfKind(int32_t kind) const;
  HRESULT Fill(int32_t frame, HostFrame* target) const;
  void Record(int32_t frame, int32_t kind, bool prepare);

  mutable std::recursive_mutex lock_;
  ClipDesc clip_;
  std::vector<FrameRequest> frameRequests_;
};

}  // namespace host
