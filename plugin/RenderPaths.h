// The road of one frame through a plug-in: host YUV frames into BGRA
// working frames (scaled down for previews when asked), the effect's
// Process, a keyer's result laid over its background, and back. The renders
// of the three kinds work on the host object's parameters and render state;
// also the render contexts of BeginRender and EndRender and the bypass
// label.
#pragma once

#include <cstdint>
#include <vector>

#include "HostInterfaces.h"
#include "library/core/LumaInterfaces.h"
#include "platform/Ref.h"

class VHost;

// modeBits of a frame set.
inline constexpr uint32_t kRenderModeSecondFrame = 0x1;
inline constexpr uint32_t kRenderModeScaled = 0x2;
inline constexpr uint32_t kRenderModeKeyer = 0x4;

// Of the host's mode word only bits 16 to 23 count.
inline constexpr uint32_t kModeWordMask = 0xFF0000;
inline constexpr uint32_t kModeWordFinal = 0x20000;
inline constexpr uint32_t kModeWordFullQuality = 0x60000;
inline constexpr uint32_t kModeWordFullQualityToo = 0x70000;

// PreviewResolution codes.
inline constexpr int32_t kPreviewFull = 0;
inline constexpr int32_t kPreviewHalf = 1;
inline constexpr int32_t kPreviewQuarter = 2;
inline constexpr int32_t kPreviewBypass = 3;

// What the host is told when it makes working frames and copies rectangles.
inline constexpr uint32_t kWorkFrameFlags = 1;
inline constexpr uint32_t kWorkFrameFlagsWithSpareRow = 17;
inline constexpr int32_t kCopierMode = 3;
inline constexpr int kResizeLinear = 1;

// The label's colour in the host frame.
inline constexpr uint8_t kLabelLuma = 239;
inline constexpr uint8_t kLabelChroma = 128;

struct RenderQuality {
  bool final;   // the final render
  bool forced;  // full quality asked for
};
RenderQuality ReadModeWord(uint32_t modeWord);

// 0 -> 1, 1 -> 2, 2 -> 4, anything else 1.
int GetPreviewDivisor(int32_t code);

// Every alpha byte a := a x f / 255 with f = (opacity x 255 + 8) >> 12 in
// 0..255; opacity 4096 is 1.
void ScaleAlphaByOpacity(int32_t opacity, FrameRecord* frame);

// Writes `text` into a host YUV frame from (width / 20, height / 20) in
// luma 239 with neutral chroma, opaque where the frame has alpha; nothing for
// frames whose pixels cannot be reached.
void DrawTextIntoYuvFrame(IHvpVideoFrame* frame, const char* text);

// Both objects of a render context from the host, each told (1, a, b). The
// first failure is returned; what was made is left in the context.
HRESULT InitRenderContext(RenderContext* context, IHvpPlugInRenderer* renderer, HostContext hostContext, int32_t a,
                          int32_t b);
// The stored preview resolution into the host object's current settings;
// run by every BeginRender.
bool ReadPreviewResolution(VHost& host);

// One render per kind; each answers whether the destination was written as
// asked. Filters and keyers read the final, full-quality and preview bits
// of the mode word; transitions follow the host object's render state.
bool RenderFilter(VHost& host, IHvpVideoFrame* source, IHvpVideoFrame* destination, const RECT* rect,
                  int32_t clipLength, int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount, uint32_t modeWord,
                  RenderContext* context);
bool RenderKeyer(VHost& host, IHvpVideoFrame* background, IHvpVideoFrame* source, IHvpVideoFrame* destination,
                 const RECT* rect, int32_t opacity, int32_t clipLength, int32_t frameIndex, int32_t fieldIndex,
                 int32_t fieldCount, uint32_t modeWord, RenderContext* context);
bool RenderTransition(VHost& host, IHvpVideoFrame* sourceA, IHvpVideoFrame* sourceB, IHvpVideoFrame* destination,
                      const RECT* rect, int32_t clipLength, int32_t frameIndex, int32_t fieldIndex);

// BeginRender and EndRender of filters and keyers.
HRESULT BeginRenderContexts(VHost& host, int32_t a, int32_t b, RenderContext** out);
HRESULT EndRenderContexts(RenderContext* context);

// The frames of one render call. Everything it holds is given back by
// WriteBack or, at the latest, by its destructor.
class RenderFrameSet {
 public:
  RenderFrameSet() = default;
  ~RenderFrameSet();
  RenderFrameSet(const RenderFrameSet&) = delete;
  RenderFrameSet& operator=(const RenderFrameSet&) = delete;

  // False when a frame, format, working frame, own buffer or frame processor
  // the render needs cannot be had, or a frame cannot be converted.
  bool Prepare(IHvpVideoFrame* destination, IHvpVideoFrame* source, IHvpVideoFrame* second, uint32_t modeBits,
               int divisor, int fieldIndex, int fieldMode);

  // What the effect reads and writes: one field when a field is rendered.
  FrameRecord GetSourceView() const;
  FrameRecord GetSecondSourceView() const;
  FrameRecord GetDestinationView() const;

  // Lays the result over the second frame when there is one, scales back,
  // converts into the destination and lets everything go; false when any
  // step failed (then the destination may be partly written).
  bool WriteBack();

  IHvpVideoFrame* SourceWork() const { return sourceWork_.Get(); }
  int FieldIndex() const { return fieldIndex_; }
  int FieldMode() const { return fieldMode_; }
  uint32_t ModeBits() const { return modeBits_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  struct OwnBuffer {
    std::vector<uint8_t> bytes;
    FrameRecord record{};
  };

  void Clear();
  void Hold(IHvpVideoFrame* frame);
  bool Scaled() const { return (modeBits_ & kRenderModeScaled) != 0; }
  // A working frame's record, less its spare row when it has one, narrowed
  // to the field.
  FrameRecord WorkView(IHvpVideoFrame* work) const;
  bool MakeOwnBuffer(OwnBuffer& buffer, int32_t width, int32_t height) const;
  bool ReadScaled(IHvpVideoFrame* hostFrame, IHvpVideoFrame* work, OwnBuffer& scaled) const;

  int fieldIndex_ = 0;
  int fieldMode_ = 0;
  IHvpVideoFrame* destinationFrame_ = nullptr;
  IHvpVideoFrame* sourceFrame_ = nullptr;
  IHvpVideoFrame* secondFrame_ = nullptr;
  // One reference to each distinct frame given.
  platform::Ref<IHvpVideoFrame> held_[3];
  platform::Ref<IHvpVideoFrame> sourceWork_;
  platform::Ref<IHvpVideoFrame> destinationWork_;
  platform::Ref<IHvpVideoFrame> secondWork_;
  platform::Ref<IFrameProcessor> frameProcessor_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  OwnBuffer scaledSource_;
  OwnBuffer scaledSecond_;
  OwnBuffer scaledDestination_;
  uint32_t modeBits_ = 0;
  bool spareRow_ = false;
};

// The timing of the render: position f / L, time f / rate, duration L / rate
// in floating point; the bare default when the source has no format.
RenderTiming BuildRenderTiming(const RenderFrameSet& set, int32_t clipLength, int32_t frameIndex);
