// The library's image operations on plain frame records, for the modules
// outside the library (the plug-ins and the custom-UI module).
#pragma once

#include "library/image/ImageBuffer.h"
#include "LumaInterfaces.h"
#include "platform/Sync.h"

class FrameProcessor final : public IFrameProcessor {
 public:
  FrameProcessor() = default;
  // Runs on the last Release; frees the work image.
  ~FrameProcessor() = default;
  FrameProcessor(const FrameProcessor&) = delete;
  FrameProcessor& operator=(const FrameProcessor&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  bool Copy(const FrameRecord* src, FrameRecord* dst) override;
  bool Resize(const FrameRecord* src, FrameRecord* dst, int interpolation) override;
  bool ReverseChannels(const FrameRecord* src, FrameRecord* dst) override;
  bool ConvertYCbCr422ToBgra(const FrameRecord* src, FrameRecord* dst, uint8_t alpha, int unused) override;
  bool ConvertBgraToYCbCr422(const FrameRecord* src, FrameRecord* dst, int unused) override;
  bool SetChannel(FrameRecord* frame, int channel, uint8_t value) override;
  bool AlphaComposite(FrameRecord* dst, const FrameRecord* over, const FrameRecord* under, bool premultiplied) override;
  bool SwapChannelsInPlace(FrameRecord* frame, const int order[4]) override;
  bool PremultiplyAlpha(FrameRecord* frame) override;
  bool ConvertYCbCrToRgb(const FrameRecord* src, FrameRecord* dst) override;
  bool ConvertRgbToYCbCr(const FrameRecord* src, FrameRecord* dst) override;
  bool FlipVertical(FrameRecord* frame) override;
  bool CopyFlipped(const FrameRecord* src, FrameRecord* dst) override;
  bool CopyChannel(const FrameRecord* src, FrameRecord* dst, int srcChannel, int dstChannel) override;
  bool InvertChannel(FrameRecord* frame, int channel) override;
  // The slot where the destructor stood; the destructor itself is not virtual
  // in the interface, so this slot does nothing.
  void ReservedSlot18() override {}
  // Clips a rectangle that reaches outside the source to the source.
  bool ResizeRect(const FrameRecord* src, const RECT* rect, FrameRecord* dst, int interpolation) override;

  // The RGB intermediate of the two 4:2:2 conversions (for tests).
  const CImageBuffer& WorkImage() const { return workImage_; }

 private:
  // Makes the work image at least as wide and as tall as `src`; false when
  // it cannot be had.
  bool GrowWorkImage(const CImageBuffer& src);

  platform::RefCount refCount_{1};
  CImageBuffer workImage_;
};
