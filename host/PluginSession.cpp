#include "PluginSession.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "common/strings/Settings.h"
#include "platform/Module.h"
#include "platform/Utf.h"
#include "platform/Ref.h"

namespace host {
namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

std::string Narrow(const char16_t* text) {
  if (!text) return {};
  return platform::Utf16ToUtf8(text, platform::Utf16Length(text));
}

bool ValidPicture(const BgraImage* image) {
  return image && !image->Empty() && image->pixels.size() == static_cast<size_t>(image->width) * image->height * 4;
}

std::string SizeText(int32_t width, int32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

// A host frame of the picture in the job's format; null when it cannot be made.
platform::Ref<HostFrame> FrameOfPicture(const BgraImage& picture, const RenderJob& job) {
  FormatDesc desc = JobFormat(job);
  desc.width = picture.width;
  desc.height = picture.height;
  // The conversion writes every byte of a frame of the picture's size.
  platform::Ref<HostFrame> frame(HostFrame::CreateToFill(desc));
  if (frame && !ImageToFrame(picture, frame.Get())) frame.Reset();
  return frame;
}

// The frame an opaque black picture converts to (a keyer's background when
// none is given), written as such.
platform::Ref<HostFrame> BlackFrame(const FormatDesc& desc) {
  platform::Ref<HostFrame> frame(HostFrame::CreateToFill(desc));
  if (!frame) return frame;
  uint8_t* pixels = frame->Pixels().data();
  const size_t bytes = frame->Pixels().size();
  const uint8_t packed[4] = {16, 128, 16, 128}, bgra[4] = {0, 0, 0, 255};
  const uint8_t* word = desc.bits == kBgraBits ? bgra : packed;
  for (size_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(pixels + i, word, 4);
  std::fill(frame->AlphaPlane().begin(), frame->AlphaPlane().end(), static_cast<uint16_t>(kHostAlphaOpaque));
  return frame;
}

// A module keeps its host in a global of its own, and loading its file again
// gives the same module: one session at a time may hold it.
std::mutex g_modulesLock;
std::set<HMODULE> g_modulesInUse;

bool ClaimModule(HMODULE module) {
  std::lock_guard<std::mutex> hold(g_modulesLock);
  return g_modulesInUse.insert(module).second;
}

void ReleaseModule(HMODULE module) {
  std::lock_guard<std::mutex> hold(g_modulesLock);
  g_modulesInUse.erase(module);
}

// The rows the plug-in renders a picture of `height` rows at: previews
// (neither final nor forced to full quality) at the stored preview
// resolution, half or quarter size.
int32_t RenderedRows(int32_t height, uint32_t modeWord) {
  if ((modeWord & kRenderModeForced) != 0) return height;
  char text[16] = {};
  if (!ReadSettingToBuffer("Common", "PreviewResolution", text, sizeof text)) return height;
  const int32_t divisor = std::strcmp(text, "1") == 0 ? 2 : (std::strcmp(text, "2") == 0 ? 4 : 1);
  return std::max(height / divisor, 1);
}

}  // namespace

FormatDesc JobFormat(const RenderJob& job) {
  FormatDesc desc;
  desc.rateNumerator = job.rateNumerator;
  desc.rateDenominator = job.rateDenominator;
  desc.alpha = job.alpha;
  return desc;
}

std::string ResultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(hr));
  return text;
}

// ---------------------------------------------------------------------------
// PluginInstance
// ---------------------------------------------------------------------------

PluginInstance::~PluginInstance() {
  if (rendering_) EndRender(nullptr);
}

bool PluginInstance::SaveSettings(std::vector<uint8_t>* bytes, std::string* error) {
  if (!bytes) return Fail(error, "nowhere to keep the settings");
  platform::Ref<IHvpBlob> blob;
  HRESULT hr = renderer_->SaveSettings(blob.Out());
  if (Failed(hr)) return Fail(error, "SaveSettings answered " + ResultText(hr));
  if (!blob) return Fail(error, "SaveSettings gave no blob");
  const auto* data = static_cast<const uint8_t*>(blob->GetData());
  uint32_t size = blob->GetSize();
  if (!data && size > 0) return Fail(error, "the saved blob has a size but no bytes");
  bytes->assign(data, data + size);
  return true;
}

bool PluginInstance::BeginRender(int32_t a, int32_t b, std::string* error) {
  if (rendering_) return Fail(error, "a render pass is already under way");
  RenderContext* context = nullptr;
  HRESULT hr = filter_ ? filter_->BeginRender(a, b, &context) : mixer_->BeginRender(a, b, &context);
  if (Failed(hr)) return Fail(error, "BeginRender answered " + ResultText(hr));
  context_ = context;
  rendering_ = true;
  return true;
}

bool PluginInstance::EndRender(std::string* error) {
  if (!rendering_) return Fail(error, "no render pass is under way");
  HRESULT hr = filter_ ? filter_->EndRender(context_) : mixer_->EndRender(context_);
  rendering_ = false;
  context_ = nullptr;
  session_->Copier().SetFieldCount(1);
  if (Failed(hr)) return Fail(error, "EndRender answered " + ResultText(hr));
  return true;
}

bool PluginInstance::CheckJob(const RenderJob& job, int32_t width, int32_t height, std::string* error) const {
  if (width % 2 != 0) {
    return Fail(error, "the picture is " + SizeText(width, height) +
                           "; packed 4:2:2 frames hold pixel pairs, so the width must be even");
  }
  if (job.clipLength < 1) return Fail(error, "the clip length must be at least 1");
  if (job.frameIndex < 0 || job.frameIndex >= job.clipLength) {
    return Fail(error, "frame " + std::to_string(job.frameIndex) + " lies outside the clip of " +
                           std::to_string(job.clipLength) + " frames");
  }
  if (job.fieldCount < 1 || job.fieldCount > 16) return Fail(error, "the field count must lie in 1..16");
  if (job.fieldCount > 1) {
    const int32_t rows = RenderedRows(height, job.modeWord);
    if (rows < job.fieldCount) {
      return Fail(error, "the picture is rendered " + std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                             " high, which cannot be split into " + std::to_string(job.fieldCount) + " fields");
    }
  }
  if (job.opacity < 0 || job.opacity > kHostAlphaOpaque) return Fail(error, "the opacity must lie in 0..4096");
  if (job.rateNumerator <= 0 || job.rateDenominator <= 0) return Fail(error, "the frame rate must be above 0");
  return true;
}

bool PluginInstance::RenderFrame(const RenderJob& job, BgraImage* out, std::string* error) {
  if (!rendering_) return Fail(error, "RenderFrame outside a render pass");
  if (!out) return Fail(error, "nowhere to put the rendered picture");
  if (!ValidPicture(job.source)) return Fail(error, "no source picture");
  const BgraImage& source = *job.source;
  if (!CheckJob(job, source.width, source.height, error)) return false;
  const BgraImage* background = mixer_ ? job.background : nullptr;
  if (background && !ValidPicture(background)) return Fail(error, "the background picture is empty");
  if (background && (background->width != source.width || background->height != source.height)) {
    return Fail(error, "the background is " + SizeText(background->width, background->height) +
                           " but the source is " + SizeText(source.width, source.height));
  }
  platform::Ref<HostFrame> src = FrameOfPicture(source, job);
  platform::Ref<HostFrame> second = background ? FrameOfPicture(*background, job) : platform::Ref<HostFrame>();
  if (!src || (background && !second)) return Fail(error, "the host could not make the frames");
  // A result that goes over one of its pictures lends that picture's pages
  // to the frames the plug-in makes for the render; the result takes pages
  // back when the render is done.
  if (out == job.source || out == job.background) GiveLargeStorage(&out->pixels);
  platform::Ref<HostFrame> dst;
  if (!RenderFrames(job, src.Get(), second.Get(), &dst, error)) return false;
  src.Reset();
  second.Reset();
  if (!FrameToImage(dst.Get(), out)) return Fail(error, "the rendered frame could not be read back");
  return true;
}

bool PluginInstance::RenderFrames(const RenderJob& job, HostFrame* source, HostFrame* background,
                                  platform::Ref<HostFrame>* destination, std::string* error) {
  if (!rendering_) return Fail(error, "RenderFrame outside a render pass");
  if (!destination) return Fail(error, "nowhere to put the rendered frame");
  if (!source || source->Desc().width <= 0 || source->Desc().height <= 0) return Fail(error, "no source picture");
  const FormatDesc desc = source->Desc();
  if (!CheckJob(job, desc.width, desc.height, error)) return false;
  if (mixer_ && background &&
      (background->Desc().width != desc.width || background->Desc().height != desc.height)) {
    return Fail(error, "the background is " + SizeText(background->Desc().width, background->Desc().height) +
                           " but the source is " + SizeText(desc.width, desc.height));
  }
  if (mixer_ && !background) {
    // The plug-in only reads it: one black frame serves every frame of its size.
    const FormatDesc* kept = black_ ? &black_->Desc() : nullptr;
    if (!kept || kept->width != desc.width || kept->height != desc.height || kept->bits != desc.bits ||
        kept->alpha != desc.alpha || kept->rateNumerator != desc.rateNumerator ||
        kept->rateDenominator != desc.rateDenominator) {
      black_ = BlackFrame(desc);
    }
    background = black_.Get();
  }
  platform::Ref<HostFrame> dst(HostFrame::CreateToFill(desc));
  if (!dst || (mixer_ && !background)) return Fail(error, "the host could not make the frames");

  ClipDesc clip;
  clip.in = 0;
  clip.out = job.clipLength - 1;
  clip.video = desc;
  clip.preview = desc;
  session_->Host().ClipInfo().SetClip(std::move(clip));
  session_->Host().Transport().SetCurrentFrame(job.frameIndex);
  session_->Copier().SetFieldCount(job.fieldCount);

  const RECT rect{0, 0, desc.width, desc.height};
  for (int32_t field = 0; field < job.fieldCount; ++field) {
    HRESULT hr;
    if (filter_) {
      hr = filter_->Render(source, dst.Get(), &rect, job.clipLength, job.frameIndex, field, job.fieldCount,
                           job.modeWord, context_);
    } else if (type_ == kPlugInTypeTransition) {
      hr = mixer_->Render(source, background, dst.Get(), &rect, job.opacity, job.clipLength, job.frameIndex, field,
                          job.fieldCount, job.modeWord, context_);
    } else {
      hr = mixer_->Render(background, source, dst.Get(), &rect, job.opacity, job.clipLength, job.frameIndex, field,
                          job.fieldCount, job.modeWord, context_);
    }
    if (Failed(hr)) {
      return Fail(error, "Render of frame " + std::to_string(job.frameIndex) + ", field " + std::to_string(field) +
                             " answered " + ResultText(hr));
    }
  }
  *destination = std::move(dst);
  return true;
}

bool PluginInstance::Render(const RenderJob& job, BgraImage* out, std::string* error) {
  if (!BeginRender(job.frameIndex, job.frameIndex, error)) return false;
  bool rendered = RenderFrame(job, out, error);
  std::string endError;
  bool ended = EndRender(&endError);
  if (rendered && !ended) return Fail(error, endError);
  return rendered && ended;
}

// ---------------------------------------------------------------------------
// PluginSession
// ---------------------------------------------------------------------------

PluginSession::PluginSession() : contexts_(std::make_shared<RenderContextLog>()) {
  host_.OfferObject(IID_IHvpRegistrar, &registrar_);
  host_.OfferObject(IID_IHvpFrameCopier, &copier_);
  std::shared_ptr<RenderContextLog> log = contexts_;
  host_.OfferService(IID_IHvpRenderContext, [log](IHvpPlugInRenderer* renderer, HostContext context, void** out) {
    *out = HostRenderContext::Create(log, renderer, context);
    return *out ? S_OK : E_OUTOFMEMORY;
  });
}

PluginSession::~PluginSession() { Unload(); }

bool PluginSession::Load(const std::string& path, std::string* error) {
  if (started_ || module_) return Fail(error, "a module is already loaded");
  HMODULE module = platform::LoadModule(path);
  if (!module) return Fail(error, "cannot load " + path + ": " + platform::LastModuleError());
  if (!ClaimModule(module)) {
    platform::FreeModule(module);
    return Fail(error, path + " is already loaded by another session of this process");
  }
  auto startup = reinterpret_cast<StartupFn>(platform::GetSymbol(module, "Startup"));
  auto shutdown = reinterpret_cast<ShutdownFn>(platform::GetSymbol(module, "Shutdown"));
  if (!startup || !shutdown) {
    ReleaseModule(module);
    platform::FreeModule(module);
    return Fail(error, path + " is not a plug-in module: it exports no " + (startup ? "Shutdown" : "Startup"));
  }
  module_ = module;
  name_ = path;
  shutdown_ = shutdown;
  return Begin(startup(&host_), error);
}

bool PluginSession::Start(StartupFn startup, ShutdownFn shutdown, std::string* error) {
  if (started_ || module_) return Fail(error, "a module is already loaded");
  if (!startup || !shutdown) return Fail(error, "a plug-in needs both Startup and Shutdown");
  name_ = "the plug-in";
  shutdown_ = shutdown;
  return Begin(startup(&host_), error);
}

bool PluginSession::Begin(int startupResult, std::string* error) {
  started_ = true;
  startupResult_ = startupResult;
  if (startupResult == 0) {
    Unload();
    return Fail(error, "Startup of " + name_ + " answered 0: it registered no effect");
  }
  if (registrar_.Registered().empty()) {
    Unload();
    return Fail(error, "Startup of " + name_ + " registered nothing");
  }
  return true;
}

void PluginSession::Unload() {
  // Everything the module made goes before the module does.
  instances_.clear();
  registrar_.Clear();
  if (started_ && shutdown_) shutdown_();
  started_ = false;
  shutdown_ = nullptr;
  if (module_) {
    ReleaseModule(module_);
    platform::FreeModule(module_);
  }
  module_ = nullptr;
}

IHvpPlugInInfo* PluginSession::Info() const {
  std::vector<IHvpPlugInInfo*> infos = registrar_.Registered();
  return infos.empty() ? nullptr : infos.front();
}

PlugInDescription PluginSession::Describe() const {
  PlugInDescription d;
  IHvpPlugInInfo* info = Info();
  if (!info) return d;
  d.type = info->GetPlugInType();
  d.name = Narrow(info->GetName());
  d.shortName = Narrow(info->GetShortName());
  d.folder = Narrow(info->GetFolder());
  d.description = Narrow(info->GetDescription());
  d.vendor = Narrow(info->GetVendor());
  d.version = info->GetVersion();
  return d;
}

PluginInstance* PluginSession::CreateInstance(const std::vector<uint8_t>* stored, std::string* error) {
  IHvpPlugInInfo* info = Info();
  if (!info) {
    Fail(error, "no plug-in is registered");
    return nullptr;
  }
  int32_t type = info->GetPlugInType();
  if (type != kPlugInTypeFilter && type != kPlugInTypeKeyer && type != kPlugInTypeTransition) {
    Fail(error, "the plug-in gives an unknown type " + std::to_string(type));
    return nullptr;
  }
  platform::Ref<HostBlob> blob;
  if (stored) {
    blob.Reset(HostBlob::Create());
    if (!blob) {
      Fail(error, "out of memory");
      return nullptr;
    }
    blob->Assign(*stored);
  }
  std::unique_ptr<PluginInstance> instance(new PluginInstance(this, type));
  HRESULT hr = info->CreateInstance(blob.Get(), instance->Context(), instance->renderer_.Out());
  if (Failed(hr) || !instance->renderer_) {
    Fail(error, "CreateInstance answered " + ResultText(hr) + (instance->renderer_ ? "" : " and no renderer"));
    return nullptr;
  }
  const GUID& iid = type == kPlugInTypeFilter ? IID_IHvpPlugInVideoFilter : IID_IHvpPlugInVideoMixer;
  void** out = type == kPlugInTypeFilter ? instance->filter_.OutVoid() : instance->mixer_.OutVoid();
  hr = instance->renderer_->QueryInterface(iid, out);
  if (Failed(hr) || !*out) {
    Fail(error, std::string("the instance answers no ") +
                    (type == kPlugInTypeFilter ? "video filter" : "video mixer") + " interface (" + ResultText(hr) +
                    ")");
    return nullptr;
  }
  instances_.push_back(std::move(instance));
  return instances_.back().get();
}

void PluginSession::DestroyInstance(PluginInstance* instance) {
  auto it = std::find_if(instances_.begin(), instances_.end(),
                         [instance](const std::unique_ptr<PluginInstance>& p) { return p.get() == instance; });
  if (it != instances_.end()) instances_.erase(it);
}

bool PluginSession::SettingsWithParams(const std::vector<ParamEdit>& edits, const std::vector<uint8_t>* base,
                                       std::vector<uint8_t>* out, std::string* error) {
  if (!out) return Fail(error, "nowhere to put the settings");
  std::vector<uint8_t> bytes;
  if (base) {
    bytes = *base;
  } else {
    PluginInstance* fresh = CreateInstance(nullptr, error);
    if (!fresh) return false;
    bool saved = fresh->SaveSettings(&bytes, error);
    DestroyInstance(fresh);
    if (!saved) return false;
  }
  StoredSettings settings;
  std::string why;
  if (!DecodeSettings(bytes.data(), bytes.size(), &settings, &why)) {
    return Fail(error, (base ? "the given settings: " : "the plug-in's own settings: ") + why);
  }
  if (!ApplyParamEdits(&settings, edits, error)) return false;
  *out = EncodeSettings(settings);
  return true;
}

}  // namespace host
