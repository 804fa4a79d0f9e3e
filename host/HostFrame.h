// The stand-in host's format objects, video frames and stored blobs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Counted.h"
#include "plugin/HostInterfaces.h"

namespace host {

// Makes `storage` hold `count` values, keeping none of what it held. Storage
// it has to grow comes from released frames and pictures when one fits, else
// asks the kernel for large pages before its first write: a frame of many
// megabytes then costs a few page faults, not thousands.
template <typename T>
void SizeLargeStorage(std::vector<T>* storage, size_t count);
// Hands storage that is no longer needed to the frames and pictures made
// after it, leaving `storage` empty.
void GiveLargeStorage(std::vector<uint8_t>* storage);
// Frees the storage that released frames and pictures left for later ones,
// and from now on lets released storage go: for a program whose remaining
// work makes no more large frames, so that the freeing runs alongside that
// work, not when the process ends. Process-wide and final; a second call
// finds nothing to free.
void StopKeepingStorage();

// For tests: every frame made without zeroing starts with `byte` in each byte
// of its pixels and alpha plane, as storage that held anything would; none
// (the default) leaves the storage as it comes. Process-wide.
void SetNewFrameFill(std::optional<uint8_t> byte);

struct FormatDesc {
  int32_t width = 0;
  int32_t height = 0;
  int32_t aspectNumerator = 1;
  int32_t aspectDenominator = 1;
  int32_t rateNumerator = 30;
  int32_t rateDenominator = 1;
  int32_t bits = kYuv422Bits;  // 16 packed Y0 Cb Y1 Cr, 32 B G R A
  bool alpha = false;          // 16-bit frames carry an alpha plane
};

class HostFormat final : public Counted<IHvpFormat> {
 public:
  // A new format with one reference; null when memory runs out.
  static HostFormat* Create(const FormatDesc& desc);

  const FormatDesc& Desc() const { return desc_; }

  HRESULT FormatSlot3() override { return E_NOTIMPL; }
  HRESULT GetSize(int32_t* width, int32_t* height) override;
  HRESULT FormatSlot5() override { return E_NOTIMPL; }
  HRESULT GetPixelAspect(int32_t* numerator, int32_t* denominator) override;
  HRESULT FormatSlot7() override { return E_NOTIMPL; }
  HRESULT FormatSlot8() override { return E_NOTIMPL; }
  HRESULT GetFrameRate(int32_t* numerator, int32_t* denominator) override;
  HRESULT FormatSlot10() override { return E_NOTIMPL; }
  HRESULT FormatSlot11() override { return E_NOTIMPL; }
  HRESULT FormatSlot12() override { return E_NOTIMPL; }
  HRESULT FormatSlot13() override { return E_NOTIMPL; }
  HRESULT FormatSlot14() override { return E_NOTIMPL; }
  HRESULT FormatSlot15() override { return E_NOTIMPL; }
  HRESULT FormatSlot16() override { return E_NOTIMPL; }
  HRESULT FormatSlot17() override { return E_NOTIMPL; }
  HRESULT FormatSlot18() override { return E_NOTIMPL; }
  HRESULT SetDepth(int32_t bits) override;
  HRESULT SetSize(int32_t width, int32_t height) override;
  HRESULT FormatSlot21() override { return E_NOTIMPL; }
  HRESULT FormatSlot22() override { return E_NOTIMPL; }
  HRESULT FormatSlot23() override { return E_NOTIMPL; }
  HRESULT FormatSlot24() override { return E_NOTIMPL; }
  HRESULT FormatSlot25() override { return E_NOTIMPL; }
  HRESULT FormatSlot26() override { return E_NOTIMPL; }
  HRESULT FormatSlot27() override { return E_NOTIMPL; }
  HRESULT FormatSlot28() override { return E_NOTIMPL; }
  HRESULT FormatSlot29() override { return E_NOTIMPL; }
  HRESULT FormatSlot30() override { return E_NOTIMPL; }
  HRESULT FormatSlot31() override { return E_NOTIMPL; }
  HRESULT FormatSlot32() override { return E_NOTIMPL; }
  HRESULT FormatSlot33() override { return E_NOTIMPL; }
  HRESULT FormatSlot34() override { return E_NOTIMPL; }
  HRESULT Clone(IHvpFormat** out) override;

 private:
  explicit HostFormat(const FormatDesc& desc) : Counted(nullptr, true, 1), desc_(desc) {}

  FormatDesc desc_;
};

// The format behind an interface pointer, when it is one of ours.
const FormatDesc* DescOf(IHvpFormat* format);

class HostFrame final : public Counted<IHvpVideoFrame> {
 public:
  // A zeroed frame with one reference; rows padded to `rowAlignment` bytes.
  // Null for a size or depth the host cannot make.
  static HostFrame* Create(const FormatDesc& desc, uint32_t flags = 1, int32_t rowAlignment = 1);
  // The same with storage that is not zeroed, for a caller that writes every
  // byte anything reads before it is read (a picture of the frame's size, a
  // render's destination or working frames).
  static HostFrame* CreateToFill(const FormatDesc& desc, uint32_t flags = 1, int32_t rowAlignment = 1);
  // Gives the frame's storage back for the frames made after it.
  ~HostFrame() override;

  const FormatDesc& Desc() const { return desc_; }
  uint32_t Flags() const { return flags_; }
  int32_t RowBytes() const { return stride_; }
  uint8_t* Row(int32_t y) { return pixels_.data() + static_cast<size_t>(stride_) * static_cast<size_t>(y); }
  uint16_t* AlphaRow(int32_t y) {
    return alpha_.empty() ? nullptr : alpha_.data() + static_cast<size_t>(desc_.width) * static_cast<size_t>(y);
  }
  bool HasAlpha() const { return !alpha_.empty(); }
  std::vector<uint8_t>& Pixels() { return pixels_; }
  std::vector<uint16_t>& AlphaPlane() { return alpha_; }

  // What a host that hides its pixels or gives no row stride answers.
  void SetAccessible(bool accessible) { accessible_ = accessible; }
  void SetReportedStride(int32_t stride) { reportedStride_ = stride; }

  HRESULT FrameSlot3() override { return E_NOTIMPL; }
  int32_t GetBitsPerPixel() override { return desc_.bits; }
  HRESULT FrameSlot5() override { return E_NOTIMPL; }
  HRESULT FrameSlot6() override { return E_NOTIMPL; }
  HRESULT FrameSlot7() override { return E_NOTIMPL; }
  HRESULT FrameSlot8() override { return E_NOTIMPL; }
  HRESULT FrameSlot9() override { return E_NOTIMPL; }
  HRESULT FrameSlot10() override { return E_NOTIMPL; }
  HRESULT FrameSlot11() override { return E_NOTIMPL; }
  HRESULT FrameSlot12() override { return E_NOTIMPL; }
  HRESULT FrameSlot13() override { return E_NOTIMPL; }
  HRESULT FrameSlot14() override { return E_NOTIMPL; }
  HRESULT FrameSlot15() override { return E_NOTIMPL; }
  HRESULT FrameSlot16() override { return E_NOTIMPL; }
  HRESULT FrameSlot17() override { return E_NOTIMPL; }
  int32_t GetStride() override { return reportedStride_; }
  HRESULT FrameSlot19() override { return E_NOTIMPL; }
  int32_t GetHeight() override { return desc_.height; }
  int32_t GetWidth() override { return desc_.width; }
  uint8_t* GetPixels() override { return pixels_.empty() ? nullptr : pixels_.data(); }
  uint8_t* GetAlpha() override { return alpha_.empty() ? nullptr : reinterpret_cast<uint8_t*>(alpha_.data()); }
  int32_t IsAccessible() override { return accessible_ ? 1 : 0; }
  uint32_t GetAlphaSize() override { return static_cast<uint32_t>(alpha_.size() * sizeof(uint16_t)); }
  HRESULT GetFormat(IHvpFormat** out) override;

 private:
  HostFrame(const FormatDesc& desc, uint32_t flags) : Counted(nullptr, true, 1), desc_(desc), flags_(flags) {}
  static HostFrame* Make(const FormatDesc& desc, uint32_t flags, int32_t rowAlignment, bool zeroed);

  FormatDesc desc_;
  uint32_t flags_;
  int32_t stride_ = 0;
  int32_t reportedStride_ = 0;
  bool accessible_ = true;
  std::vector<uint8_t> pixels_;
  std::vector<uint16_t> alpha_;
};

// The frame behind an interface pointer, when it is one of ours.
HostFrame* FrameOf(IHvpVideoFrame* frame);

class HostBlob final : public Counted<IHvpBlob> {
 public:
  static HostBlob* Create();

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  void Assign(const std::vector<uint8_t>& bytes) { bytes_ = bytes; }

  void* Allocate(uint32_t size) override;
  HRESULT BlobSlot4() override { return E_NOTIMPL; }
  uint32_t GetSize() override { return static_cast<uint32_t>(bytes_.size()); }
  const void* GetData() override { return bytes_.empty() ? nullptr : bytes_.data(); }

 private:
  HostBlob() : Counted(nullptr, true, 1) {}

  std::vector<uint8_t> bytes_;
};

}  // namespace host
