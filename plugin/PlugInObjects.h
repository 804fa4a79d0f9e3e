// The objects the host knows a plug-in by: one class per kind (filter,
// keyer, transition), each answering the information and renderer
// interfaces and its kind's render interface, and the settings blob the host
// stores for every instance.
#pragma once

#include <atomic>
#include <cstdint>

#include "HostInterfaces.h"
#include "PluginBuild.h"
#include "SettingsBlobCodec.h"
#include "VHost.h"

inline constexpr uint32_t kRendererFlags = 0x11;

// Shared by the three kinds. An information-only object answers IUnknown
// and IHvpPlugInInfo alone; a full one also renders and keeps settings.
class CPlugInObject : public IHvpPlugInInfo, public IHvpPlugInRenderer {
 public:
  CPlugInObject(const CPlugInObject&) = delete;
  CPlugInObject& operator=(const CPlugInObject&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // IHvpPlugInInfo
  int32_t GetPlugInType() override = 0;
  const char16_t* GetName() override;
  const char16_t* GetShortName() override;
  const char16_t* GetFolder() override;
  const char16_t* GetDescription() override;
  const char16_t* GetVendor() override;
  uint32_t GetVersion() override;
  HRESULT QueryInfo(uint32_t what) override;
  HRESULT CreateInstance(IHvpBlob* stored, HostContext context, IHvpPlugInRenderer** out) override;
  // The information interface's last slot.
  virtual ~CPlugInObject();

  // IHvpPlugInRenderer
  HRESULT ShowSettings(HWND parent) override;
  HRESULT ShowModalSettings(bool flag) override;
  HRESULT CloseSettings() override;
  HRESULT RendererSlot6() override;
  HRESULT SaveSettings(IHvpBlob** out) override;
  uint32_t GetRendererFlags() override;
  bool IsSettingsClosed() override;

  // Restores what a stored blob holds that fits this build; the rest keeps
  // its defaults.
  void RestoreSettings(IHvpBlob* stored);

  VHost& Host() { return host_; }
  HostContext Context() const { return hostContext_; }
  bool Full() const { return full_; }

 protected:
  CPlugInObject(const PluginBuild& build, HostContext hostContext, bool infoOnly);

  // The kind's render interface and its id.
  virtual IUnknown* RenderInterface() = 0;
  virtual const GUID& RenderInterfaceId() const = 0;
  // A new object of the same kind with one reference, or null.
  virtual CPlugInObject* CreateSameKind(HostContext context, bool infoOnly) = 0;
  virtual uint32_t BlobKind() const = 0;

  const PluginBuild& build_;
  VHost host_;
  std::atomic<int32_t> count_{0};
  HostContext hostContext_;
  bool full_;
};

class CEffectBase final : public CPlugInObject, public IHvpPlugInVideoFilter {
 public:
  // A new object with one reference, or null; also null before a build was
  // set.
  static CEffectBase* Create(HostContext context, bool infoOnly);

  HRESULT QueryInterface(REFIID iid, void** out) override { return CPlugInObject::QueryInterface(iid, out); }
  uint32_t AddRef() override { return CPlugInObject::AddRef(); }
  uint32_t Release() override { return CPlugInObject::Release(); }

  int32_t GetPlugInType() override { return kPlugInTypeFilter; }

  HRESULT BeginRender(int32_t a, int32_t b, RenderContext** out) override;
  HRESULT FilterSlot4(int32_t a, int32_t b) override;
  HRESULT Render(IHvpVideoFrame* source, IHvpVideoFrame* destination, const RECT* rect, int32_t clipLength,
                 int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount, uint32_t modeWord,
                 RenderContext* context) override;
  HRESULT EndRender(RenderContext* context) override;

 private:
  using CPlugInObject::CPlugInObject;
  IUnknown* RenderInterface() override { return static_cast<IHvpPlugInVideoFilter*>(this); }
  const GUID& RenderInterfaceId() const override { return IID_IHvpPlugInVideoFilter; }
  CPlugInObject* CreateSameKind(HostContext context, bool infoOnly) override { return Create(context, infoOnly); }
  uint32_t BlobKind() const override { return kBlobKindFilter; }
};

// Keyers: the first frame of Render is the background, the second the source.
class CKeyerBase final : public CPlugInObject, public IHvpPlugInVideoMixer {
 public:
  static CKeyerBase* Create(HostContext context, bool infoOnly);

  HRESULT QueryInterface(REFIID iid, void** out) override { return CPlugInObject::QueryInterface(iid, out); }
  uint32_t AddRef() override { return CPlugInObject::AddRef(); }
  uint32_t Release() override { return CPlugInObject::Release(); }

  int32_t GetPlugInType() override { return kPlugInTypeKeyer; }

  HRESULT BeginRender(int32_t a, int32_t b, RenderContext** out) override;
  HRESULT MixerSlot4(int32_t a, int32_t b) override;
  HRESULT Render(IHvpVideoFrame* background, IHvpVideoFrame* source, IHvpVideoFrame* destination, const RECT* rect,
                 int32_t opacity, int32_t clipLength, int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount,
                 uint32_t modeWord, RenderContext* context) override;
  HRESULT EndRender(RenderContext* context) override;

 private:
  using CPlugInObject::CPlugInObject;
  IUnknown* RenderInterface() override { return static_cast<IHvpPlugInVideoMixer*>(this); }
  const GUID& RenderInterfaceId() const override { return IID_IHvpPlugInVideoMixer; }
  CPlugInObject* CreateSameKind(HostContext context, bool infoOnly) override { return Create(context, infoOnly); }
  uint32_t BlobKind() const override { return kBlobKindMixer; }
};

// Transitions: Render mixes source A and source B; of the other arguments
// only the clip length, the frame index and (for the bypass copy) the field
// index are read.
class CTransitionBase final : public CPlugInObject, public IHvpPlugInVideoMixer {
 public:
  static CTransitionBase* Create(HostContext context, bool infoOnly);

  HRESULT QueryInterface(REFIID iid, void** out) override { return CPlugInObject::QueryInterface(iid, out); }
  uint32_t AddRef() override { return CPlugInObject::AddRef(); }
  uint32_t Release() override { return CPlugInObject::Release(); }

  int32_t GetPlugInType() override { return kPlugInTypeTransition; }

  HRESULT BeginRender(int32_t a, int32_t b, RenderContext** out) override;
  HRESULT MixerSlot4(int32_t a, int32_t b) override;
  HRESULT Render(IHvpVideoFrame* sourceA, IHvpVideoFrame* sourceB, IHvpVideoFrame* destination, const RECT* rect,
                 int32_t unused, int32_t clipLength, int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount,
                 uint32_t modeWord, RenderContext* context) override;
  HRESULT EndRender(RenderContext* context) override;

 private:
  using CPlugInObject::CPlugInObject;
  IUnknown* RenderInterface() override { return static_cast<IHvpPlugInVideoMixer*>(this); }
  const GUID& RenderInterfaceId() const override { return IID_IHvpPlugInVideoMixer; }
  CPlugInObject* CreateSameKind(HostContext context, bool infoOnly) override { return Create(context, infoOnly); }
  uint32_t BlobKind() const override { return kBlobKindMixer; }
};

// The object for an effect's flags: a transition (0x2), else a keyer (0x4),
// else a filter; one reference, or null.
CPlugInObject* CreatePlugInObject(uint32_t effectFlags, HostContext context, bool infoOnly);
