// One plug-in module in the stand-in host: loads it, starts it, keeps what it
// registered, makes its instances, saves and restores their settings and
// renders pictures through them. Tests, the render tool and the demo drive
// plug-ins through this and nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Counted.h"
#include "HostImage.h"
#include "PlugInServices.h"
#include "SettingsBlob.h"
#include "StandInHost.h"
#include "plugin/HostInterfaces.h"
#include "platform/Ref.h"

namespace host {

// Mode words of the render calls: a final render, a preview the user forced
// to full quality, and a plain preview.
inline constexpr uint32_t kRenderModeFinal = 0x20000;
inline constexpr uint32_t kRenderModeForced = 0x60000;
inline constexpr uint32_t kRenderModePreview = 0;

using StartupFn = int (*)(IHvpHost* host);
using ShutdownFn = int (*)();

struct PlugInDescription {
  int32_t type = 0;
  std::string name;
  std::string shortName;
  std::string folder;
  std::string description;
  std::string vendor;
  uint32_t version = 0;
};

// One frame (all its fields) of a render.
struct RenderJob {
  const BgraImage* source = nullptr;
  // The keyer's background (a transition's second clip); black when null.
  const BgraImage* background = nullptr;
  int32_t frameIndex = 0;
  int32_t clipLength = 1;
  // 1 progressive, 2 interleaved; more only for tests of the plug-ins.
  int32_t fieldCount = 1;
  uint32_t modeWord = kRenderModeFinal;
  int32_t opacity = kHostAlphaOpaque;  // keyers: 0..4096
  bool alpha = false;                  // frames carry an alpha plane
  int32_t rateNumerator = 30;
  int32_t rateDenominator = 1;
};

// The format of the frames a job's pictures become (no size yet).
FormatDesc JobFormat(const RenderJob& job);

class PluginSession;

class PluginInstance {
 public:
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  IHvpPlugInRenderer* Renderer() const { return renderer_.Get(); }
  // Null for mixers, and the other way round.
  IHvpPlugInVideoFilter* Filter() const { return filter_.Get(); }
  IHvpPlugInVideoMixer* Mixer() const { return mixer_.Get(); }
  HostContext Context() const { return const_cast<PluginInstance*>(this); }
  int32_t Type() const { return type_; }

  // The bytes SaveSettings gives.
  bool SaveSettings(std::vector<uint8_t>* bytes, std::string* error);

  // A render pass over frames a..b: BeginRender, any number of frames, then
  // EndRender. A pass still open is ended when the instance goes.
  bool BeginRender(int32_t a, int32_t b, std::string* error);
  // `out` may be the job's source (or background): the pictures are read
  // into the host's frames before anything is written to `out`, and a failed
  // render then leaves `out` without pixels.
  bool RenderFrame(const RenderJob& job, BgraImage* out, std::string* error);
  // The same from host frames made in the job's format (JobFormat): a keyer
  // takes `background` (black when null), and the rendered frame is a new
  // one the caller writes where it will. The render reads `source` and
  // `background` and leaves them as they are.
  bool RenderFrames(const RenderJob& job, HostFrame* source, HostFrame* background,
                    platform::Ref<HostFrame>* destination, std::string* error);
  bool EndRender(std::string* error);
  bool Rendering() const { return rendering_; }
  RenderContext* CurrentRenderContext() const { return context_; }
  // One frame in a pass of its own.
  bool Render(const RenderJob& job, BgraImage* out, std::string* error);

 private:
  friend class PluginSession;
  PluginInstance(PluginSession* session, int32_t type) : session_(session), type_(type) {}
  // What both render calls refuse for a picture of this size.
  bool CheckJob(const RenderJob& job, int32_t width, int32_t height, std::string* error) const;

  PluginSession* session_;
  int32_t type_;
  platform::Ref<IHvpPlugInRenderer> renderer_;
  platform::Ref<IHvpPlugInVideoFilter> filter_;
  platform::Ref<IHvpPlugInVideoMixer> mixer_;
  RenderContext* context_ = nullptr;
  bool rendering_ = false;
  // A keyer's black background, kept for the next frame of its format.
  platform::Ref<HostFrame> black_;
};

class PluginSession {
 public:
  PluginSession();
  ~PluginSession();
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  StandInHost& Host() { return host_; }
  HostRegistrar& Registrar() { return registrar_; }
  HostFrameCopier& Copier() { return copier_; }
  RenderContextLog& RenderContexts() { return *contexts_; }

  // Loads the module, finds Startup and Shutdown and starts it. False with a
  // message when the module does not load, another session holds it, it
  // lacks an entry point, or its Startup answers 0 or registers nothing; the
  // module is then shut down and unloaded again.
  bool Load(const std::string& path, std::string* error);
  // The same with entry points the caller holds (plug-ins built into a test).
  bool Start(StartupFn startup, ShutdownFn shutdown, std::string* error);
  // Releases every instance and what was registered, then Shutdown, then
  // unloads the module.
  void Unload();
  bool Started() const { return started_; }
  int StartupResult() const { return startupResult_; }

  // The first information object registered, or null.
  IHvpPlugInInfo* Info() const;
  PlugInDescription Describe() const;

  // A new instance, restored from `stored` when given. Null with a message
  // when the plug-in makes none or it lacks the render interface of its type.
  PluginInstance* CreateInstance(const std::vector<uint8_t>* stored, std::string* error);
  void DestroyInstance(PluginInstance* instance);
  // Settings to create an instance from: `base` (else what a new instance
  // saves) with the parameter changes applied.
  bool SettingsWithParams(const std::vector<ParamEdit>& edits, const std::vector<uint8_t>* base,
                          std::vector<uint8_t>* out, std::string* error);
  size_t InstanceCount() const { return instances_.size(); }

 private:
  bool Begin(int startupResult, std::string* error);

  StandInHost host_;
  HostRegistrar registrar_;
  HostFrameCopier copier_;
  std::shared_ptr<RenderContextLog> contexts_;
  HMODULE module_ = nullptr;
  ShutdownFn shutdown_ = nullptr;
  bool started_ = false;
  int startupResult_ = 0;
  std::string name_;
  std::vector<std::unique_ptr<PluginInstance>> instances_;
};

// "0x80004005" and the like, for messages.
std::string ResultText(HRESULT hr);

}  // namespace host
