#include "RenderPaths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "BitmapFont.h"
#include "PluginModule.h"
#include "PreviewSetting.h"
#include "VHost.h"
#include "YuvConvert.h"
#include "platform/Ref.h"

namespace {

// A render of more than two fields tells the host's context object for the
// field's parity before and after the field.
class FieldSteps {
 public:
  FieldSteps(RenderContext* context, int32_t* fieldIndex, int32_t fieldCount) : fieldIndex_(fieldIndex) {
    if (context && fieldCount > 2) object_ = (*fieldIndex & 1) ? context->oddFields : context->evenFields;
    Step();
  }
  ~FieldSteps() { Step(); }
  FieldSteps(const FieldSteps&) = delete;
  FieldSteps& operator=(const FieldSteps&) = delete;

 private:
  void Step() {
    if (object_) object_->FieldStep(fieldIndex_);
  }

  IHvpRenderContext* object_ = nullptr;
  int32_t* fieldIndex_;
};

// A field index the frame has. With more than two fields any index from 0
// on is taken (those past 1 render nothing).
bool FieldInFrame(int32_t fieldIndex, int32_t fieldCount) {
  if (fieldCount < 1 || fieldIndex < 0) return false;
  return fieldCount > 2 || fieldIndex < fieldCount;
}

// A host frame into a working frame, an odd last column included.
bool ReadWholeHostFrame(IHvpVideoFrame* hostFrame, IHvpVideoFrame* work, int fieldIndex, int fieldMode) {
  return ReadHostFrameToRgba(hostFrame, work, fieldIndex, fieldMode) &&
         ReadOddLastColumn(hostFrame, work, fieldIndex, fieldMode);
}

void ClearRecord(const FrameRecord& r) {
  if (!r.data || r.width < 1 || r.height < 1 || r.bytesPerPixel < 1) return;
  const size_t bytes = static_cast<size_t>(r.width) * static_cast<size_t>(r.bytesPerPixel);
  if (static_cast<size_t>(std::llabs(static_cast<int64_t>(r.stride))) < bytes) return;
  for (int32_t y = 0; y < r.height; ++y) std::memset(r.data + static_cast<ptrdiff_t>(y) * r.stride, 0, bytes);
}

// The host owns the context record; the two objects in it are ours to give back.
void ReleaseContextObjects(RenderContext* context) {
  platform::Ref<IHvpRenderContext>(std::exchange(context->oddFields, nullptr));
  platform::Ref<IHvpRenderContext>(std::exchange(context->evenFields, nullptr));
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

RenderQuality ReadModeWord(uint32_t modeWord) {
  uint32_t bits = modeWord & kModeWordMask;
  return {bits == kModeWordFinal, bits == kModeWordFullQuality || bits == kModeWordFullQualityToo};
}

int GetPreviewDivisor(int32_t code) {
  switch (code) {
    case kPreviewHalf:
      return 2;
    case kPreviewQuarter:
      return 4;
    default:
      return 1;
  }
}

void ScaleAlphaByOpacity(int32_t opacity, FrameRecord* frame) {
  if (!frame || !frame->data || frame->bytesPerPixel < 4) return;
  int64_t factor = (static_cast<int64_t>(opacity) * 255 + 8) >> 12;
  factor = std::clamp<int64_t>(factor, 0, 255);
  for (int32_t y = 0; y < frame->height; ++y) {
    uint8_t* p = frame->data + static_cast<ptrdiff_t>(y) * frame->stride + 3;
    for (int32_t x = 0; x < frame->width; ++x, p += frame->bytesPerPixel) {
      *p = static_cast<uint8_t>(*p * factor / 255);
    }
  }
}

void DrawTextIntoYuvFrame(IHvpVideoFrame* frame, const char* text) {
  if (!frame || !text || !*text || !frame->IsAccessible()) return;
  FrameRecord yuv = GetHostFrameRecord(frame);
  if (!yuv.data || yuv.bytesPerPixel != 2 || yuv.width < 1 || yuv.height < 1 || yuv.stride < 4) return;
  FrameRecord alpha = GetHostAlphaRecord(frame);
  const font::Mask mask = font::RenderText(text, font::ScaleForHeight(yuv.height >> 3));
  const int32_t top = yuv.height / 20;
  const int32_t left = yuv.width / 20;
  const int32_t bottom = std::min<int64_t>(static_cast<int64_t>(top) + mask.height, yuv.height);
  const int32_t right = std::min<int64_t>(static_cast<int64_t>(left) + mask.width, yuv.width);
  // Only whole pairs inside a row are written.
  const int32_t pairsInRow = yuv.stride / 4;
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* row = yuv.data + static_cast<ptrdiff_t>(y) * yuv.stride;
    uint8_t* alphaRow = alpha.data ? alpha.data + static_cast<ptrdiff_t>(y) * alpha.stride : nullptr;
    for (int32_t x = left; x < right; ++x) {
      if (!mask.At(x - left, y - top) || x / 2 >= pairsInRow) continue;
      // Y0 is stored with Cb, Y1 with Cr.
      uint8_t* luma = row + (x / 2) * 4 + (x & 1) * 2;
      luma[0] = kLabelLuma;
      luma[1] = kLabelChroma;
      if (alphaRow && alpha.bytesPerPixel >= 2 && static_cast<int64_t>(x) * 2 + 2 <= alpha.stride) {
        alphaRow[x * 2] = static_cast<uint8_t>(kHostAlphaOpaque);
        alphaRow[x * 2 + 1] = static_cast<uint8_t>(kHostAlphaOpaque >> 8);
      }
    }
  }
}

HRESULT InitRenderContext(RenderContext* context, IHvpPlugInRenderer* renderer, HostContext hostContext, int32_t a,
                          int32_t b) {
  if (!context) return E_POINTER;
  IHvpHost* host = GetHostObject();
  if (!host) return E_FAIL;
  for (IHvpRenderContext** slot : {&context->oddFields, &context->evenFields}) {
    void* service = nullptr;
    HRESULT hr = host->GetService(renderer, hostContext, IID_IHvpRenderContext, &service);
    if (Failed(hr)) return hr;
    if (!service) return E_NOINTERFACE;
    *slot = static_cast<IHvpRenderContext*>(service);
    hr = (*slot)->Begin(1, a, b);
    if (Failed(hr)) return hr;
  }
  return S_OK;
}

HRESULT BeginRenderContexts(VHost& host, int32_t a, int32_t b, RenderContext** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* context = new (std::nothrow) RenderContext{nullptr, nullptr};
  if (!context) return E_OUTOFMEMORY;
  HRESULT hr;
  try {
    hr = InitRenderContext(context, host.Renderer(), host.Context(), a, b);
  } catch (...) {
    hr = E_FAIL;
  }
  if (Failed(hr)) {
    ReleaseContextObjects(context);
    delete context;
    return hr;
  }
  *out = context;
  try {
    ReadPreviewResolution(host);
  } catch (...) {
  }
  return S_OK;
}

HRESULT EndRenderContexts(RenderContext* context) {
  if (!context) return E_POINTER;
  ReleaseContextObjects(context);
  delete context;
  return S_OK;
}

// ---------------------------------------------------------------------------
// RenderFrameSet
// ---------------------------------------------------------------------------

RenderFrameSet::~RenderFrameSet() { Clear(); }

void RenderFrameSet::Hold(IHvpVideoFrame* frame) {
  if (!frame) return;
  for (platform::Ref<IHvpVideoFrame>& held : held_) {
    if (held.Get() == frame) return;
    if (!held) {
      held = platform::Ref<IHvpVideoFrame>::Share(frame);
      return;
    }
  }
}

void RenderFrameSet::Clear() {
  sourceWork_.Reset();
  destinationWork_.Reset();
  secondWork_.Reset();
  for (platform::Ref<IHvpVideoFrame>& held : held_) held.Reset();
  destinationFrame_ = sourceFrame_ = secondFrame_ = nullptr;
  frameProcessor_.Reset();
  for (OwnBuffer* b : {&scaledSource_, &scaledSecond_, &scaledDestination_}) {
    std::vector<uint8_t>().swap(b->bytes);
    b->record = FrameRecord{};
  }
  width_ = height_ = 0;
  modeBits_ = 0;
  spareRow_ = false;
}

FrameRecord RenderFrameSet::WorkView(IHvpVideoFrame* work) const {
  FrameRecord r = GetHostFrameRecord(work);
  if (spareRow_ && r.height > 0) --r.height;
  SelectFieldView(&r, fieldIndex_, fieldMode_);
  return r;
}

bool RenderFrameSet::MakeOwnBuffer(OwnBuffer& buffer, int32_t width, int32_t height) const {
  const size_t stride = static_cast<size_t>(width) * 4;
  // One spare row, as the working frames have.
  buffer.bytes.assign((static_cast<size_t>(height) + 1) * stride, 0);
  buffer.record = FrameRecord{};
  buffer.record.data = buffer.bytes.data();
  buffer.record.width = width;
  buffer.record.height = height;
  buffer.record.stride = static_cast<int32_t>(stride);
  buffer.record.bytesPerPixel = 4;
  buffer.record.format = Bgra8;
  SelectFieldView(&buffer.record, fieldIndex_, fieldMode_);
  return buffer.record.data != nullptr;
}

bool RenderFrameSet::ReadScaled(IHvpVideoFrame* hostFrame, IHvpVideoFrame* work, OwnBuffer& scaled) const {
  if (!ReadWholeHostFrame(hostFrame, work, fieldIndex_, fieldMode_)) return false;
  FrameRecord view = WorkView(work);
  return frameProcessor_->Resize(&view, &scaled.record, kResizeLinear);
}

bool RenderFrameSet::Prepare(IHvpVideoFrame* destination, IHvpVideoFrame* source, IHvpVideoFrame* second,
                             uint32_t modeBits, int divisor, int fieldIndex, int fieldMode) {
  Clear();
  destinationFrame_ = destination;
  sourceFrame_ = source;
  secondFrame_ = second;
  Hold(destination);
  Hold(source);
  Hold(second);
  fieldIndex_ = fieldIndex;
  fieldMode_ = fieldMode;
  modeBits_ = modeBits;
  const bool withSecond = (modeBits_ & kRenderModeSecondFrame) != 0;

  if (IEffectLibrary* library = GetEffectsLibraryObject()) frameProcessor_.Reset(library->CreateFrameProcessor());
  IHvpHost* host = GetHostObject();
  if (!destination || !source || !host || (withSecond && !second)) return false;
  // Scaling and laying over the second frame are the frame processor's work.
  if (!frameProcessor_ && (Scaled() || withSecond)) return false;

  platform::Ref<IHvpFormat> sourceFormat, destinationFormat, work;
  if (Failed(source->GetFormat(sourceFormat.Out())) || !sourceFormat.Get()) return false;
  if (Failed(destination->GetFormat(destinationFormat.Out())) || !destinationFormat.Get()) return false;
  if (Failed(sourceFormat.Get()->GetSize(&width_, &height_)) || width_ < 1 || height_ < 1) return false;
  if (Failed(sourceFormat.Get()->Clone(work.Out())) || !work.Get()) return false;
  if (Failed(work.Get()->SetDepth(kBgraBits))) return false;

  auto makeFrame = [&](uint32_t flags, platform::Ref<IHvpVideoFrame>& out) {
    return Succeeded(host->CreateFrame(work.Get(), flags, out.Out())) && out;
  };

  if (Scaled()) {
    divisor = std::max(divisor, 1);
    if (!makeFrame(kWorkFrameFlags, sourceWork_) || !makeFrame(kWorkFrameFlags, destinationWork_)) return false;
    // A picture smaller than the divisor still keeps one pixel.
    const int32_t sw = std::max(width_ / divisor, 1);
    const int32_t sh = std::max(height_ / divisor, 1);
    if (!MakeOwnBuffer(scaledSource_, sw, sh) || !MakeOwnBuffer(scaledDestination_, sw, sh)) return false;
    if (!ReadScaled(source, sourceWork_.Get(), scaledSource_)) return false;
    if (withSecond) {
      if (!makeFrame(kWorkFrameFlags, secondWork_) || !MakeOwnBuffer(scaledSecond_, sw, sh)) return false;
      if (!ReadScaled(second, secondWork_.Get(), scaledSecond_)) return false;
    }
    return true;
  }

  // Full size: the working frames get one spare row.
  if (height_ == INT32_MAX || Failed(work.Get()->SetSize(width_, height_ + 1))) return false;
  spareRow_ = true;
  if (!makeFrame(kWorkFrameFlagsWithSpareRow, sourceWork_) ||
      !makeFrame(kWorkFrameFlagsWithSpareRow, destinationWork_)) {
    return false;
  }
  if (!ReadWholeHostFrame(source, sourceWork_.Get(), fieldIndex_, fieldMode_)) return false;
  if (withSecond) {
    if (!makeFrame(kWorkFrameFlags, secondWork_)) return false;
    if (!ReadWholeHostFrame(second, secondWork_.Get(), fieldIndex_, fieldMode_)) return false;
  }
  // Hosts need not clear the frames they make, and an effect may leave
  // pixels of its destination alone (a frame it refuses, strips a warp does
  // not reach): those come back transparent black, as from the own buffers
  // of a scaled preview.
  ClearRecord(WorkView(destinationWork_.Get()));
  return true;
}

FrameRecord RenderFrameSet::GetSourceView() const {
  return Scaled() ? scaledSource_.record : WorkView(sourceWork_.Get());
}

FrameRecord RenderFrameSet::GetSecondSourceView() const {
  return Scaled() ? scaledSecond_.record : WorkView(secondWork_.Get());
}

FrameRecord RenderFrameSet::GetDestinationView() const {
  return Scaled() ? scaledDestination_.record : WorkView(destinationWork_.Get());
}

bool RenderFrameSet::WriteBack() {
  bool ok = destinationWork_ && destinationFrame_;
  if (ok && secondWork_) {
    FrameRecord result = GetDestinationView();
    FrameRecord under = GetSecondSourceView();
    ok = frameProcessor_ && frameProcessor_->AlphaComposite(&result, &result, &under, false);
  }
  if (ok && Scaled()) {
    FrameRecord full = WorkView(destinationWork_.Get());
    ok = frameProcessor_ && frameProcessor_->Resize(&scaledDestination_.record, &full, kResizeLinear);
  }
  if (ok) ok = WriteRgbaToHostFrame(destinationFrame_, destinationWork_.Get(), fieldIndex_, fieldMode_);
  Clear();
  return ok;
}

RenderTiming BuildRenderTiming(const RenderFrameSet& set, int32_t clipLength, int32_t frameIndex) {
  RenderTiming t{};
  t.size = sizeof(RenderTiming);
  t.flags = RenderTimingTime;
  t.scale = 1.0;
  if (!set.SourceWork()) return t;
  platform::Ref<IHvpFormat> format;
  if (Failed(set.SourceWork()->GetFormat(format.Out())) || !format.Get()) return t;
  int32_t numerator = 0;
  int32_t denominator = 0;
  if (Failed(format.Get()->GetFrameRate(&numerator, &denominator))) numerator = 0;
  double rate = static_cast<double>(numerator) / std::max(denominator, 1);
  if (!(rate > 0)) rate = 1;
  t.position = static_cast<double>(frameIndex) / std::max(clipLength, 1);
  t.time = frameIndex / rate;
  t.duration = clipLength / rate;
  t.frameRate = rate;
  t.frameNumber = frameIndex;
  if (set.FieldMode() == 1) {
    t.fieldOrder = 3;
  } else {
    t.fieldOrder = (set.FieldIndex() & 1) ? 2 : 1;
  }
  t.flags = RenderTimingPosition | RenderTimingTime | RenderTimingDuration | RenderTimingFrameRate |
            RenderTimingFrameNumber | RenderTimingFieldOrder;
  return t;
}

// ---------------------------------------------------------------------------
// The host object's renders
// ---------------------------------------------------------------------------

namespace {

platform::Ref<IHvpFrameCopier> GetFrameCopier(const VHost& host) {
  return GetHostService<IHvpFrameCopier>(host.Renderer(), host.Context(), IID_IHvpFrameCopier);
}

void DrawEffectName(const VHost& host, IHvpVideoFrame* destination) {
  IEffectLibrary* library = GetEffectsLibraryObject();
  if (!library) return;
  const platform::Ref<IVideoEffect> effect(library->CreateEffect(host.EffectId()));
  if (effect) DrawTextIntoYuvFrame(destination, effect->GetName());
}

// Previews that show the unprocessed frame with the effect's name.
bool RenderBypass(const VHost& host, IHvpVideoFrame* source, IHvpVideoFrame* destination, const RECT* rect,
                  int32_t fieldIndex) {
  if (host.Window().uiSettings.previewResolution != kPreviewBypass) return false;
  const platform::Ref<IHvpFrameCopier> copier = GetFrameCopier(host);
  if (!copier) return false;
  if (Failed(copier->CopyRect(source, rect, destination, rect, fieldIndex, kCopierMode))) return false;
  DrawEffectName(host, destination);
  return true;
}

bool RenderTransitionBypass(const VHost& host, IHvpVideoFrame* sourceA, IHvpVideoFrame* sourceB,
                            IHvpVideoFrame* destination, const RECT* rect, int32_t fieldIndex) {
  if (host.Window().uiSettings.previewResolution != kPreviewBypass || !rect || !sourceA) return false;
  const platform::Ref<IHvpFrameCopier> copier = GetFrameCopier(host);
  if (!copier) return false;
  const int32_t half = sourceA->GetWidth() / 2;
  const RECT leftPart{rect->left, rect->top, half, rect->bottom};
  const RECT rightPart{half, rect->top, rect->right, rect->bottom};
  HRESULT hr = copier->CopyRect(sourceA, &leftPart, destination, &leftPart, fieldIndex, kCopierMode);
  if (Succeeded(hr)) hr = copier->CopyRect(sourceB, &rightPart, destination, &rightPart, fieldIndex, kCopierMode);
  if (Failed(hr)) return false;
  DrawEffectName(host, destination);
  return true;
}

// Filters and keyers share the road; a keyer adds the background frame, its
// alpha scaled by the opacity, and leaves renderState alone.
bool RenderOneEffect(VHost& host, bool keyer, IHvpVideoFrame* background, IHvpVideoFrame* source,
                     IHvpVideoFrame* destination, const RECT* rect, int32_t opacity, int32_t clipLength,
                     int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount, uint32_t modeWord,
                     RenderContext* context) {
  HostRenderState& state = host.Rendering();
  const RenderQuality quality = ReadModeWord(modeWord);
  state.forceFullQuality = quality.forced;
  IEffectLibrary* library = GetEffectsLibraryObject();
  const int32_t p = host.Window().uiSettings.previewResolution;
  if (!library || !(quality.final || p != kPreviewBypass || quality.forced)) {
    return FieldInFrame(fieldIndex, fieldCount) && RenderBypass(host, source, destination, rect, fieldIndex);
  }
  const bool scaled = !quality.forced && !quality.final && p != kPreviewFull;
  const int divisor = scaled ? GetPreviewDivisor(p) : 1;
  const uint32_t modeBits =
      (keyer ? kRenderModeKeyer | kRenderModeSecondFrame : 0u) | (scaled ? kRenderModeScaled : 0u);

  // A field the frame does not have is refused before the host hears of it.
  if (!FieldInFrame(fieldIndex, fieldCount)) return false;
  FieldSteps steps(context, &fieldIndex, fieldCount);
  if (!FieldInFrame(fieldIndex, fieldCount)) return false;
  if (fieldCount > 2 && fieldIndex > 1) return true;

  platform::Ref<IVideoEffect> effect(library->CreateEffect(host.EffectId()));
  if (!effect) return false;
  if (!keyer) state.renderState = quality.final;
  RenderFrameSet frames;
  if (!frames.Prepare(destination, source, keyer ? background : nullptr, modeBits, divisor, fieldIndex,
                      std::min(fieldCount, 2))) {
    return false;
  }
  FrameRecord srcView = frames.GetSourceView();
  FrameRecord dstView = frames.GetDestinationView();
  srcView.bottomUp = 1;
  dstView.bottomUp = 1;
  const RenderTiming timing = BuildRenderTiming(frames, clipLength, frameIndex);
  state.currentTiming = timing;
  // The frame history takes a keyer's source before the render, a filter's
  // after it.
  CFrameHistory* history = host.History();
  if (history && keyer) history->Store(library, &srcView, &timing);
  state.inProcess = true;
  effect->Process(host.AsVideoHost(), &srcView, nullptr, &dstView, &timing);
  state.inProcess = false;
  if (history && !keyer) history->Store(library, &srcView, &timing);
  if (keyer) ScaleAlphaByOpacity(opacity, &dstView);
  effect.Reset();
  return frames.WriteBack();
}

}  // namespace

bool ReadPreviewResolution(VHost& host) {
  UiSettings& settings = host.Window().uiSettings;
  settings.previewResolution = 0;
  settings.previewResolution = ReadStoredPreviewResolution();
  return true;
}

bool RenderFilter(VHost& host, IHvpVideoFrame* source, IHvpVideoFrame* destination, const RECT* rect,
                  int32_t clipLength, int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount, uint32_t modeWord,
                  RenderContext* context) {
  return RenderOneEffect(host, false, nullptr, source, destination, rect, 0, clipLength, frameIndex, fieldIndex,
                         fieldCount, modeWord, context);
}

bool RenderKeyer(VHost& host, IHvpVideoFrame* background, IHvpVideoFrame* source, IHvpVideoFrame* destination,
                 const RECT* rect, int32_t opacity, int32_t clipLength, int32_t frameIndex, int32_t fieldIndex,
                 int32_t fieldCount, uint32_t modeWord, RenderContext* context) {
  return RenderOneEffect(host, true, background, source, destination, rect, opacity, clipLength, frameIndex,
                         fieldIndex, fieldCount, modeWord, context);
}

bool RenderTransition(VHost& host, IHvpVideoFrame* sourceA, IHvpVideoFrame* sourceB, IHvpVideoFrame* destination,
                      const RECT* rect, int32_t clipLength, int32_t frameIndex, int32_t fieldIndex) {
  const HostRenderState& state = host.Rendering();
  IEffectLibrary* library = GetEffectsLibraryObject();
  const int32_t p = host.Window().uiSettings.previewResolution;
  if (!library || !(state.renderState || p != kPreviewBypass || state.forceFullQuality)) {
    return RenderTransitionBypass(host, sourceA, sourceB, destination, rect, fieldIndex);
  }
  const bool scaled = !state.forceFullQuality && p != kPreviewFull && state.renderState == 0;
  const int divisor = scaled ? GetPreviewDivisor(p) : 1;
  const uint32_t modeBits = kRenderModeSecondFrame | (scaled ? kRenderModeScaled : 0);

  platform::Ref<IVideoEffect> effect(library->CreateEffect(host.EffectId()));
  if (!effect) return false;
  RenderFrameSet frames;
  // One picture, no fields.
  if (!frames.Prepare(destination, sourceA, sourceB, modeBits, divisor, 0, 0)) return false;
  FrameRecord srcView = frames.GetSourceView();
  FrameRecord secondView = frames.GetSecondSourceView();
  FrameRecord dstView = frames.GetDestinationView();
  srcView.bottomUp = 1;
  secondView.bottomUp = 1;
  dstView.bottomUp = 1;
  const RenderTiming timing = BuildRenderTiming(frames, clipLength, frameIndex);
  effect->Process(host.AsVideoHost(), &srcView, &secondView, &dstView, &timing);
  effect.Reset();
  return frames.WriteBack();
}
