// The plug-in's host object: what the effects see as their host during
// Process and what the custom-UI module edits keyframes through. One lives
// inside every plug-in object; it counts no references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CustomUI.h"
#include "HostInterfaces.h"
#include "KeyframedParam.h"
#include "PluginModule.h"
#include "library/core/LumaInterfaces.h"
#include "platform/Ref.h"

// The plug-ins keep at most this many parameters of an effect.
inline constexpr int kMaxParams = 100;

inline constexpr char kPluginHostName[] = "Halvard Vantor";
inline constexpr char16_t kPluginHelpFile[] = u"Lumacore.chm";

class VHost final : public IVideoHost, public IKeyframedHost {
 public:
  explicit VHost(int effectId);
  ~VHost();
  VHost(const VHost&) = delete;
  VHost& operator=(const VHost&) = delete;

  // Run once by the plug-in object that holds this host object.
  void Init(IHvpPlugInRenderer* renderer, HostContext hostContext);

  // IUnknown of both interfaces
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // IVideoHost
  bool GetValue(int param, ParamValue* out, int type) override;
  bool SetValue(int param, const ParamValue* value, bool notify) override;
  uint8_t* GetFrame(const RenderTiming* at, FrameRecord* out) override;
  bool ReleaseFrame(uint8_t* data, FrameRecord* frame) override;
  void Command(HostCommand* command) override;
  HostInfo* GetHostInfo(HostInfo* out) override;

  // IKeyframedHost
  bool ValueAt(int param, const RenderTiming* at, ParamValue* out, int type) override;
  bool SetKeyAt(int param, const RenderTiming* at, ParamValue** valueOut) override;
  int GetKeyCount(int param) override;
  bool GetKey(int param, int key, KeyFrame* out) override;
  bool DeleteKey(int param, int key) override;
  void SetKeyframingEnabled(bool enabled) override;
  bool IsKeyframingEnabled() override;
  int GetVersion() override;
  void Seek(double position) override;

  // Settings window
  HRESULT ShowSettingsUi(HWND parent);
  HRESULT ShowModalUi(bool flag);
  HRESULT CloseSettingsUi();
  bool IsSettingsUiClosed() const;
  void ApplyUiSettings(const UiSettings* settings);

  // Parameters and their part of the settings blob
  void LoadParamDefaults(IVideoEffect* effect);
  void CreateParams(int count, const ParamValue* values);
  int GetParamDataSize() const;
  void WriteParamData(uint8_t* buffer, int size) const;
  void RestoreParamData(int size, const uint8_t* data);

  // Notifications
  IHvpNotifier* GetNotificationService();
  void SetNotificationSubscription(bool on);
  static HRESULT NotificationCallback(uint32_t code, uintptr_t arg1, uintptr_t arg2, void* cookie);
  void HandleNotification(uint32_t code);
  void RefreshHost();

  // Render state, set by the render paths around Process.
  void SetCurrentTiming(const RenderTiming& timing) { currentTiming_ = timing; }
  const RenderTiming& CurrentTiming() const { return currentTiming_; }
  void SetInProcess(bool on) { inProcess_ = on; }
  uint8_t RenderState() const { return renderState_; }
  void SetRenderState(uint8_t state) { renderState_ = state; }
  uint8_t ForceFullQuality() const { return forceFullQuality_; }
  void SetForceFullQuality(uint8_t on) { forceFullQuality_ = on; }

  // Render paths (RenderPaths.cpp). Each answers whether the destination
  // was written as asked.
  bool ReadPreviewResolution();
  bool RenderFilter(IHvpVideoFrame* source, IHvpVideoFrame* destination, const RECT* rect, int32_t clipLength,
                    int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount, uint32_t modeWord,
                    RenderContext* context);
  bool RenderKeyer(IHvpVideoFrame* background, IHvpVideoFrame* source, IHvpVideoFrame* destination, const RECT* rect,
                   int32_t opacity, int32_t clipLength, int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount,
                   uint32_t modeWord, RenderContext* context);
  bool RenderTransition(IHvpVideoFrame* sourceA, IHvpVideoFrame* sourceB, IHvpVideoFrame* destination,
                        const RECT* rect, int32_t clipLength, int32_t frameIndex, int32_t fieldIndex);

  int EffectId() const { return effectId_; }
  IVideoEffect* Effect() const { return effect_.Get(); }
  IHvpPlugInRenderer* Renderer() const { return renderer_; }
  HostContext Context() const { return hostContext_; }
  IHvpTransport* Transport() const { return transport_.Get(); }
  bool Subscribed() const { return subscribed_; }
  bool UiOpen() const { return uiOpen_; }
  HWND UiParent() const { return uiParent_; }
  const UiSettings& CurrentUiSettings() const { return uiSettings_; }
  const UiSettings& BaselineUiSettings() const { return baselineUiSettings_; }
  UiSettings& MutableUiSettings() { return uiSettings_; }
  const ParamList& Params() const { return params_; }
  const ParamList& BaselineParams() const { return baselineParams_; }
  const CUILibLink& UiLink() const { return uiLink_; }

 private:
  CKeyframedParamVantor* Param(int index);
  // The full path shared by filters and keyers.
  bool RenderOneEffect(bool keyer, IHvpVideoFrame* background, IHvpVideoFrame* source, IHvpVideoFrame* destination,
                       const RECT* rect, int32_t opacity, int32_t clipLength, int32_t frameIndex, int32_t fieldIndex,
                       int32_t fieldCount, uint32_t modeWord, RenderContext* context);
  // Previews that show the unprocessed frame with the effect's name.
  bool RenderBypass(IHvpVideoFrame* source, IHvpVideoFrame* destination, const RECT* rect, int32_t fieldIndex);
  bool RenderTransitionBypass(IHvpVideoFrame* sourceA, IHvpVideoFrame* sourceB, IHvpVideoFrame* destination,
                              const RECT* rect, int32_t fieldIndex);
  IHvpFrameCopier* GetFrameCopier();
  void DrawEffectName(IHvpVideoFrame* destination);
  IVideoHost* AsVideoHost() { return static_cast<IVideoHost*>(this); }

  HWND uiParent_ = nullptr;
  IHvpPlugInRenderer* renderer_ = nullptr;
  HostContext hostContext_ = nullptr;
  UiSettings baselineUiSettings_ = kDefaultUiSettings;
  UiSettings uiSettings_ = kDefaultUiSettings;
  int effectId_;
  platform::Ref<IVideoEffect> effect_;
  const char* hostName_ = kPluginHostName;
  const char16_t* helpFile_ = kPluginHelpFile;
  uint32_t hostFlags_ = 0;
  uint32_t instanceKey_ = 0;
  platform::Ref<IHvpTransport> transport_;
  platform::Ref<IHvpVideoFrame> previewHostFrame_;
  uint8_t forceFullQuality_ = 0;
  uint8_t renderState_ = 1;
  bool inProcess_ = false;
  RenderTiming currentTiming_{};
  bool subscribed_ = false;
  CUILibLink uiLink_;
  ParamList params_;
  ParamList baselineParams_;
  // The declared defaults, for parameters a damaged blob does not give.
  std::vector<ParamValue> defaults_;
  bool uiOpen_ = false;
  bool keyframingEnabled_ = true;
};
