// The plug-in's host object: what the effects see as their host during
// Process and what the custom-UI module edits keyframes through. One lives
// inside every plug-in object; it counts no references.
//
// Its parts live with the code that works on them: the parameters with
// their part of the settings blob (KeyframedParam.h, SettingsBlobCodec.h),
// the render state (RenderPaths.h, whose render functions take the host
// object), and what the host commands keep (HostCommands.h).
#pragma once

#include <cstdint>

#include "CustomUI.h"
#include "FrameHistory.h"
#include "HostCommands.h"
#include "HostInterfaces.h"
#include "KeyframedParam.h"
#include "PluginModule.h"
#include "library/core/LumaInterfaces.h"
#include "platform/Ref.h"

inline constexpr char kPluginHostName[] = "Halvard Vantor";
inline constexpr char16_t kPluginHelpFile[] = u"Lumacore.chm";

// The settings window's state: the module binding, the window and its two
// settings records.
struct SettingsWindowState {
  HWND uiParent = nullptr;  // null when no window is open
  bool uiOpen = false;
  bool subscribed = false;  // to the host's notifications
  UiSettings uiSettings = kDefaultUiSettings;
  UiSettings baselineUiSettings = kDefaultUiSettings;
  CUILibLink uiLink;
};

// What the render paths keep in the host object between calls.
struct HostRenderState {
  uint8_t forceFullQuality = 0;
  uint8_t renderState = 1;  // 1 after a final render, 0 after a preview
  bool inProcess = false;   // parameter values follow currentTiming
  RenderTiming currentTiming{sizeof(RenderTiming), RenderTimingTime, 0, 0, 0, 0, 1.0, 0, 0, 0};
};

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

  // The settings window, for the plug-in object's renderer interface.
  HRESULT ShowSettingsUi(HWND parent);
  HRESULT ShowModalUi(bool flag);
  HRESULT CloseSettingsUi();
  bool IsSettingsUiClosed() const;
  // Both the current and the baseline settings.
  void ApplyUiSettings(const UiSettings* settings);

  // The host's notifications: 1024 (rendering begins) and 2048 (ends).
  void HandleNotification(uint32_t code);
  // Asks the host to redraw what shows this instance.
  void RefreshHost();
  // What the host's notification service calls, with this host object as cookie.
  static HRESULT NotificationCallback(uint32_t code, uintptr_t arg1, uintptr_t arg2, void* cookie);

  int EffectId() const { return effectId_; }
  // The effect made at Init for the declarations; may be null.
  IVideoEffect* Effect() const { return effect_.Get(); }
  IHvpPlugInRenderer* Renderer() const { return renderer_; }
  HostContext Context() const { return hostContext_; }
  IVideoHost* AsVideoHost() { return static_cast<IVideoHost*>(this); }

  ParamSet& Parameters() { return params_; }
  const ParamSet& Parameters() const { return params_; }
  SettingsWindowState& Window() { return window_; }
  const SettingsWindowState& Window() const { return window_; }
  HostRenderState& Rendering() { return rendering_; }
  const HostRenderState& Rendering() const { return rendering_; }
  HostCommandState& Commands() { return commands_; }
  const HostCommandState& Commands() const { return commands_; }
  // The recent source frames; null in every build but the one that keeps them.
  CFrameHistory* History();
  // The host's notification service, or null.
  platform::Ref<IHvpNotifier> GetNotificationService() const;

 private:
  void SetNotificationSubscription(bool on);

  IHvpPlugInRenderer* renderer_ = nullptr;
  HostContext hostContext_ = nullptr;
  int effectId_;
  platform::Ref<IVideoEffect> effect_;
  const char* hostName_ = kPluginHostName;
  const char16_t* helpFile_ = kPluginHelpFile;
  uint32_t hostFlags_ = 0;
  uint32_t instanceKey_ = 0;
  bool keyframingEnabled_ = true;
  ParamSet params_;
  SettingsWindowState window_;
  HostRenderState rendering_;
  HostCommandState commands_;
  CFrameHistory history_;
};
