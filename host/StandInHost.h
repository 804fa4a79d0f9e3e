// The stand-in host editor: it answers a plug-in's service requests by
// interface id, makes blobs and frames, and keeps the notification, transport
// and clip-information services. More services are offered through
// OfferService.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "Counted.h"
#include "HostFrame.h"
#include "HostServices.h"
#include "plugin/HostInterfaces.h"

namespace host {

class StandInHost final : public Counted<IHvpHost> {
 public:
  // Makes the object one service request asks for, with one reference.
  using ServiceProvider = std::function<HRESULT(IHvpPlugInRenderer* renderer, HostContext context, void** out)>;

  struct ServiceRequest {
    GUID iid;
    IHvpPlugInRenderer* renderer;
    HostContext context;
    bool answered;
  };

  // Offers the notifier, the transport and the clip information.
  StandInHost();
  ~StandInHost() override = default;

  HostNotifier& Notifier() { return notifier_; }
  HostTransport& Transport() { return transport_; }
  HostClipInfo& ClipInfo() { return clipInfo_; }

  // Replaces what answers `iid`; a null provider withdraws the service.
  void OfferService(const GUID& iid, ServiceProvider provider);
  // Answers `iid` with `object`, one added reference per request.
  void OfferObject(const GUID& iid, IUnknown* object);
  void WithdrawService(const GUID& iid) { OfferService(iid, nullptr); }

  std::vector<ServiceRequest> Requests() const;
  // Row alignment of the frames CreateFrame makes.
  void SetRowAlignment(int32_t bytes) { rowAlignment_ = bytes; }

  HRESULT GetService(IHvpPlugInRenderer* renderer, HostContext context, REFIID iid, void** out) override;
  HRESULT HostSlot4() override { return E_NOTIMPL; }
  HRESULT CreateBlob(IHvpBlob** out) override;
  HRESULT HostSlot6() override { return E_NOTIMPL; }
  HRESULT HostSlot7() override { return E_NOTIMPL; }
  HRESULT CreateFrame(IHvpFormat* format, uint32_t flags, IHvpVideoFrame** out) override;

 private:
  struct Service {
    GUID iid;
    ServiceProvider provider;
  };

  mutable std::mutex lock_;
  std::vector<Service> services_;
  std::vector<ServiceRequest> requests_;
  int32_t rowAlignment_ = 1;
  HostNotifier notifier_;
  HostTransport transport_;
  HostClipInfo clipInfo_;
};

}  // namespace host
