#include "HostCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "PluginModule.h"
#include "RenderPaths.h"
#include "VHost.h"
#include "YuvConvert.h"

namespace {

constexpr int64_t kMaxPreviewBytes = std::numeric_limits<int32_t>::max();

// trunc of a double into an int32, saturating; not a number gives 0.
int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

int64_t TruncToInt64(double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  // 2^62 is far past any size that fits a preview, and exact in a double.
  constexpr double kLimit = 4611686018427387904.0;
  return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

platform::Ref<IHvpClipInfo> ClipInfoOf(const VHost& host) {
  return GetHostService<IHvpClipInfo>(host.Renderer(), host.Context(), IID_IHvpClipInfo);
}

// The stream the clip's timing and pixel aspect come from.
int32_t TimingKind(const VHost& host) {
  return host.Commands().previewKind ? kClipKindPreview : kClipKindVideo;
}

// The clip's first and last frame; false when the host cannot tell.
bool ClipRange(IHvpClipInfo* clip, int32_t* in, int32_t* out) {
  *in = 0;
  *out = 0;
  if (!clip || Failed(clip->GetRange(kPositionFrames, in, out))) {
    *in = 0;
    *out = 0;
    return false;
  }
  return true;
}

// numerator / denominator of the clip format's pixel aspect; 1 when the
// host cannot tell or gives no denominator.
float PixelAspect(const VHost& host, IHvpClipInfo* clip) {
  platform::Ref<IHvpFormat> format;
  if (Failed(clip->GetFormat(TimingKind(host), format.Out())) || !format) return 1.0f;
  int32_t numerator = 0;
  int32_t denominator = 0;
  if (Failed(format->GetPixelAspect(&numerator, &denominator)) || denominator == 0) return 1.0f;
  return static_cast<float>(numerator) / static_cast<float>(denominator);
}

// A frame record whose rows can be walked: pixels, a size, and a stride
// that holds a row; all of it inside a 32-bit byte count.
bool WalkableRecord(const FrameRecord& r) {
  if (!r.data || r.width < 1 || r.height < 1 || r.bytesPerPixel < 1 || r.stride < 1) return false;
  const int64_t row = static_cast<int64_t>(r.width) * r.bytesPerPixel;
  return row <= r.stride && static_cast<int64_t>(r.stride) * r.height <= kMaxPreviewBytes;
}

// The host frame's pixels copied into a buffer of our own with the same
// layout (the buffer is kept when the layout has not changed).
bool CopyIntoBuffer(const FrameRecord& source, PreviewBuffer* buffer) {
  if (!WalkableRecord(source)) return false;
  FrameRecord& r = buffer->record;
  const bool same = r.data && r.format == source.format && r.width == source.width && r.height == source.height &&
                    r.stride == source.stride && r.bytesPerPixel == source.bytesPerPixel;
  const size_t stride = static_cast<size_t>(source.stride);
  if (!same) {
    buffer->bytes.assign(stride * static_cast<size_t>(source.height), 0);
    r = source;
    r.data = buffer->bytes.data();
  }
  // Only the pixels of each row: what lies after them may not be the host's.
  const size_t pixels = static_cast<size_t>(source.width) * static_cast<size_t>(source.bytesPerPixel);
  for (int32_t y = 0; y < source.height; ++y) {
    std::memcpy(r.data + stride * static_cast<size_t>(y), source.data + stride * static_cast<size_t>(y), pixels);
  }
  return true;
}

// A B, G, R, A buffer of (width, height), kept when the size has not changed.
void SizeBuffer(PreviewBuffer* buffer, int32_t width, int32_t height) {
  FrameRecord& r = buffer->record;
  if (r.data && r.width == width && r.height == height) return;
  buffer->bytes.assign(static_cast<size_t>(width) * 4 * static_cast<size_t>(height), 0);
  r = FrameRecord{buffer->bytes.data(), width, height, width * 4, 4, 0, 0, Bgra8, 0};
}

FrameRecord FetchPreview(VHost& host, int32_t kind, double position, int32_t wantedWidth, int32_t wantedHeight) {
  const platform::Ref<IHvpClipInfo> clip = ClipInfoOf(host);
  if (!clip) return {};
  const RenderTiming t = GetClipTiming(host);
  const int32_t frame = TruncToInt32(t.frameRate * t.duration * position);
  const float aspect = PixelAspect(host, clip.Get());
  const bool square = std::fabs(aspect - 1.0f) < kSquarePixelTolerance;
  if (!square && !GetHostObject()) return {};

  platform::Ref<IHvpVideoFrame> hostFrame;
  if (Failed(clip->GetVideoFrame(frame, kind, 0, hostFrame.Out())) || !hostFrame) return {};
  if (Failed(clip->PrepareVideoFrame(frame, kind, hostFrame.Get()))) return {};
  const FrameRecord source = GetHostFrameRecord(hostFrame.Get());

  HostCommandState& state = host.Commands();
  FrameRecord result{};
  if (square) {
    // A copy even at the host's own size: the settings window flips it.
    if (!CopyIntoBuffer(source, &state.previewCopy2)) return {};
    result = state.previewCopy2.record;
  } else {
    platform::Ref<IHvpFormat> format;
    if (Failed(hostFrame->GetFormat(format.Out())) || !format) return {};
    int32_t width = 0;
    int32_t height = 0;
    if (Failed(format->GetSize(&width, &height))) return {};
    int32_t fittedWidth = 0;
    int32_t fittedHeight = 0;
    if (!FitPreviewSize(TruncToInt64(static_cast<double>(static_cast<float>(width) * aspect)), height, wantedWidth,
                        wantedHeight, &fittedWidth, &fittedHeight)) {
      return {};
    }
    IEffectLibrary* library = GetEffectsLibraryObject();
    const platform::Ref<IFrameProcessor> processor(library ? library->CreateFrameProcessor() : nullptr);
    if (!processor) return {};
    SizeBuffer(&state.previewCopy, fittedWidth, fittedHeight);
    if (!processor->Resize(&source, &state.previewCopy.record, kResizeLinear)) return {};
    result = state.previewCopy.record;
  }
  FlipImageVertically(&result);
  return result;
}

void RunCommand(VHost& host, HostCommand* command) {
  IHvpPlugInRenderer* renderer = host.Renderer();
  if (!renderer) return;
  const platform::Ref<IHvpNotifier> notifier = host.GetNotificationService();
  if (!notifier) return;
  SettingsWindowState& window = host.Window();
  switch (command->code) {
    case kCommandCommit: {
      window.uiParent = nullptr;
      host.Parameters().CommitBaseline();
      if (ICustomUI* ui = window.uiLink.Interface()) {
        UiSettings buffer = window.uiSettings;
        if (const UiSettings* settings = ui->GetSettings(&buffer)) {
          const UiSettings copy = *settings;
          host.ApplyUiSettings(&copy);
        }
      }
      notifier->SetModified(renderer, true);
      break;
    }
    case kCommandRevert:
      window.uiParent = nullptr;
      host.Parameters().RevertToBaseline();
      window.uiSettings = window.baselineUiSettings;
      notifier->Refresh(host.Context(), renderer);
      notifier->SetModified(renderer, false);
      break;
    case kCommandApplySettings:
      if (ICustomUI* ui = window.uiLink.Interface()) {
        UiSettings buffer = window.uiSettings;
        if (const UiSettings* settings = ui->GetSettings(&buffer)) window.uiSettings = *settings;
      }
      notifier->Refresh(host.Context(), renderer);
      break;
    case kCommandFrameRequest: {
      if (!ClipInfoOf(host)) break;
      const uint32_t flags = command->flags;
      if (flags & kFrameRequestMark) {
        command->marked = 1;
      } else if (flags & kFrameRequestAtPosition) {
        const int32_t kind = command->fetchKind ? kClipKindPreview : kClipKindStill;
        command->frame = FetchPreviewFrame(host, kind, command->time, command->wantedWidth, command->wantedHeight);
      } else if (flags & kFrameRequestAtSeconds) {
        const RenderTiming t = GetClipTiming(host);
        const double position = t.duration > 0 ? command->time / t.duration : 0;
        command->frame =
            FetchPreviewFrame(host, kClipKindVideo, position, command->wantedWidth, command->wantedHeight);
      } else if (flags & kFrameRequestTiming) {
        command->timing = GetClipTiming(host);
      }
      break;
    }
    case kCommandTransport: {
      if (!GetHostObject()) break;
      const uint32_t flags = command->flags;
      if (flags & (kTransportStop | kTransportPlay)) {
        const platform::Ref<IHvpTransport> transport =
            GetHostService<IHvpTransport>(renderer, host.Context(), IID_IHvpTransport);
        if (!transport) break;
        if (flags & kTransportStop) {
          transport->Stop(0);
        } else {
          transport->Play();
          if (command->timing.position >= 0) SeekHost(host, command->timing.position);
        }
      } else if (flags & kTransportSeek) {
        SeekHost(host, command->timing.position);
      }
      break;
    }
    case kCommandTimingAndState:
      command->timing = GetClipTiming(host);
      command->flags = host.Rendering().renderState ? kStateFinal : kStatePreview;
      break;
    default:
      break;
  }
}

}  // namespace

bool FitPreviewSize(int64_t width, int64_t height, int32_t wantedWidth, int32_t wantedHeight, int32_t* outWidth,
                    int32_t* outHeight) {
  if (!outWidth || !outHeight || width < 1 || height < 1) return false;
  double w = static_cast<double>(width);
  double h = static_cast<double>(height);
  if (wantedWidth > 0 && wantedHeight > 0) {
    // Single precision, as the settings window computes its box.
    const float a = static_cast<float>(width) / static_cast<float>(height);
    const float b = static_cast<float>(wantedWidth) / static_cast<float>(wantedHeight);
    if (static_cast<double>(a) < static_cast<double>(b) + 0.1) {
      h = wantedHeight;
      w = std::trunc(static_cast<float>(wantedHeight) * a);
    } else if (a != 0) {
      h = std::trunc(static_cast<float>(wantedWidth) / a);
      w = wantedWidth;
    }
  }
  if (!(w >= 1 && h >= 1) || w * 4 * h > static_cast<double>(kMaxPreviewBytes)) return false;
  *outWidth = static_cast<int32_t>(w);
  *outHeight = static_cast<int32_t>(h);
  return true;
}

void FlipImageVertically(FrameRecord* frame) {
  if (!frame || !frame->data || frame->height < 2 || frame->stride == 0) return;
  const size_t rowBytes = static_cast<size_t>(std::abs(static_cast<int64_t>(frame->stride)));
  std::vector<uint8_t> row;
  try {
    row.resize(rowBytes);
  } catch (...) {
    return;
  }
  for (int32_t i = 0; i < frame->height / 2; ++i) {
    uint8_t* top = frame->data + static_cast<ptrdiff_t>(frame->stride) * i;
    uint8_t* bottom = frame->data + static_cast<ptrdiff_t>(frame->stride) * (frame->height - 1 - i);
    std::memcpy(row.data(), top, rowBytes);
    std::memcpy(top, bottom, rowBytes);
    std::memcpy(bottom, row.data(), rowBytes);
  }
}

RenderTiming GetClipTiming(VHost& host) {
  RenderTiming t{};
  t.size = sizeof(RenderTiming);
  t.flags = RenderTimingPosition | RenderTimingTime | RenderTimingDuration | RenderTimingFrameRate |
            RenderTimingFrameNumber;
  t.duration = 1.0;
  t.frameRate = 30.0;
  t.scale = 1.0;
  t.fieldOrder = 3;
  IHvpTransport* transport = host.Commands().transport.Get();
  if (!transport) return t;
  const platform::Ref<IHvpClipInfo> clip = ClipInfoOf(host);
  if (!clip) return t;
  platform::Ref<IHvpFormat> format;
  if (Failed(clip->GetFormat(TimingKind(host), format.Out())) || !format) return t;
  int32_t numerator = 0;
  int32_t denominator = 0;
  if (Failed(format->GetFrameRate(&numerator, &denominator))) numerator = 0;
  double rate = static_cast<double>(numerator) / std::max(denominator, 1);
  if (!(rate > 0)) rate = 1;
  t.frameRate = rate;

  // The range from a second request, as a host may hand out a new object
  // per request.
  int32_t in = 0;
  int32_t out = 0;
  ClipRange(ClipInfoOf(host).Get(), &in, &out);
  const int32_t current = transport->GetPosition(kPositionFrames);
  const int64_t span = static_cast<int64_t>(out) - in;
  t.duration = static_cast<double>(span + 1) / rate;
  const bool valid = span >= 1 && current != kNoFrameA && current != kNoFrameB && current != kNoFrameC;
  if (valid) {
    t.frameNumber = current;
    t.position = span > 1 ? static_cast<double>(current) / static_cast<double>(span) : 0;
    t.time = t.duration * t.position;
  }
  return t;
}

void SeekHost(VHost& host, double position) {
  try {
    if (std::isnan(position)) return;
    position = std::clamp(position, 0.0, 1.0);
    IHvpTransport* transport = host.Commands().transport.Get();
    if (!transport) return;
    int32_t in = 0;
    int32_t out = 0;
    if (!ClipRange(ClipInfoOf(host).Get(), &in, &out)) return;
    const int64_t count = static_cast<int64_t>(out) - in + 1;
    int64_t frame = in;
    if (count > 1) frame += static_cast<int64_t>(std::trunc(static_cast<double>(count - 1) * position));
    transport->SetPosition(kPositionFrames, static_cast<int32_t>(frame), 0);
    host.RefreshHost();
  } catch (...) {
    // Seek answers nothing; the transport stays where it was.
  }
}

FrameRecord FetchPreviewFrame(VHost& host, int32_t kind, double position, int32_t wantedWidth, int32_t wantedHeight) {
  try {
    return FetchPreview(host, kind, position, wantedWidth, wantedHeight);
  } catch (...) {
    return {};
  }
}

void RunHostCommand(VHost& host, HostCommand* command) {
  if (!command) return;
  try {
    RunCommand(host, command);
  } catch (...) {
    // A command answers nothing; what it had not reached stays as it was.
  }
}
