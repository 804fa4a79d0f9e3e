#include "StandInHost.h"

#include <algorithm>

namespace host {

StandInHost::StandInHost() : Counted(nullptr, false, 1) {
  OfferObject(IID_IHvpNotifier, &notifier_);
  OfferObject(IID_IHvpTransport, &transport_);
  OfferObject(IID_IHvpClipInfo, &clipInfo_);
}

void StandInHost::OfferService(const GUID& iid, ServiceProvider provider) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = std::find_if(services_.begin(), services_.end(), [&](const Service& s) { return s.iid == iid; });
  if (it != services_.end()) services_.erase(it);
  if (provider) services_.push_back({iid, std::move(provider)});
}

void StandInHost::OfferObject(const GUID& iid, IUnknown* object) {
  OfferService(iid, [object](IHvpPlugInRenderer*, HostContext, void** out) {
    object->AddRef();
    *out = object;
    return S_OK;
  });
}

std::vector<StandInHost::ServiceRequest> StandInHost::Requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

HRESULT StandInHost::GetService(IHvpPlugInRenderer* renderer, HostContext context, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    ServiceProvider provider;
    {
      std::lock_guard<std::mutex> hold(lock_);
      auto it = std::find_if(services_.begin(), services_.end(), [&](const Service& s) { return s.iid == iid; });
      requests_.push_back({iid, renderer, context, it != services_.end()});
      if (it == services_.end()) return E_NOINTERFACE;
      provider = it->provider;
    }
    return provider(renderer, context, out);
  } catch (...) {
    *out = nullptr;
    return E_FAIL;
  }
}

HRESULT StandInHost::CreateBlob(IHvpBlob** out) {
  if (!out) return E_POINTER;
  *out = HostBlob::Create();
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT StandInHost::CreateFrame(IHvpFormat* format, uint32_t flags, IHvpVideoFrame** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const FormatDesc* desc = DescOf(format);
  if (!desc || desc->width <= 0 || desc->height <= 0) return E_FAIL;
  // The plug-ins convert into their working frames before anything reads them.
  HostFrame* frame = HostFrame::CreateToFill(*desc, flags, rowAlignment_);
  if (!frame) return E_OUTOFMEMORY;
  *out = frame;
  return S_OK;
}

}  // namespace host
