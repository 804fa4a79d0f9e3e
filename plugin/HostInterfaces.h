// The host editor's plug-in interface: the objects a plug-in implements for
// the host and the host services it calls. Shared by the plug-ins, the
// stand-in host and the custom-UI module. Slots the plug-ins never call are
// kept as placeholders so that every named operation sits in its own slot.
#pragma once

#include <cstdint>

#include "library/core/LumaInterfaces.h"
#include "platform/WinTypes.h"

// ---------------------------------------------------------------------------
// Interface ids
// ---------------------------------------------------------------------------

// {CD0B267F-F3EC-496D-966A-0F847037AFCF}
inline constexpr GUID IID_IHvpPlugInInfo = {0xCD0B267F, 0xF3EC, 0x496D, {0x96, 0x6A, 0x0F, 0x84, 0x70, 0x37, 0xAF, 0xCF}};
// {0D791C37-9F65-4976-8CFC-41D5E1F69ADC}
inline constexpr GUID IID_IHvpPlugInRenderer = {0x0D791C37, 0x9F65, 0x4976, {0x8C, 0xFC, 0x41, 0xD5, 0xE1, 0xF6, 0x9A, 0xDC}};
// {07695372-222B-44E5-9776-EAB2EA29D1A0}
inline constexpr GUID IID_IHvpPlugInVideoFilter = {0x07695372, 0x222B, 0x44E5, {0x97, 0x76, 0xEA, 0xB2, 0xEA, 0x29, 0xD1, 0xA0}};
// {47427504-6BBB-4A55-B347-AF5D686DC1BC}
inline constexpr GUID IID_IHvpPlugInVideoMixer = {0x47427504, 0x6BBB, 0x4A55, {0xB3, 0x47, 0xAF, 0x5D, 0x68, 0x6D, 0xC1, 0xBC}};
// {E92E8609-9BDF-4125-86F2-D14F9C69A9CE}
inline constexpr GUID IID_IHvpRegistrar = {0xE92E8609, 0x9BDF, 0x4125, {0x86, 0xF2, 0xD1, 0x4F, 0x9C, 0x69, 0xA9, 0xCE}};
// {3135E0BF-F08E-4D84-BCD9-21D30267AC8A}
inline constexpr GUID IID_IHvpNotifier = {0x3135E0BF, 0xF08E, 0x4D84, {0xBC, 0xD9, 0x21, 0xD3, 0x02, 0x67, 0xAC, 0x8A}};
// {55F91D3E-5F23-4F96-A0B7-DD0F18ADDBF5}
inline constexpr GUID IID_IHvpClipInfo = {0x55F91D3E, 0x5F23, 0x4F96, {0xA0, 0xB7, 0xDD, 0x0F, 0x18, 0xAD, 0xDB, 0xF5}};
// {1613DCBC-46FE-4E65-ADBD-CEBB07A52226}
inline constexpr GUID IID_IHvpTransport = {0x1613DCBC, 0x46FE, 0x4E65, {0xAD, 0xBD, 0xCE, 0xBB, 0x07, 0xA5, 0x22, 0x26}};
// {BC2554E6-9A6A-4EB3-8CC6-EAAD67F3E74B}
inline constexpr GUID IID_IHvpFrameCopier = {0xBC2554E6, 0x9A6A, 0x4EB3, {0x8C, 0xC6, 0xEA, 0xAD, 0x67, 0xF3, 0xE7, 0x4B}};
// {578BC9ED-51CD-4D0B-855A-A4830EEE7A62}
inline constexpr GUID IID_IHvpRenderContext = {0x578BC9ED, 0x51CD, 0x4D0B, {0x85, 0x5A, 0xA4, 0x83, 0x0E, 0xEE, 0x7A, 0x62}};

// ---------------------------------------------------------------------------
// Values of the interface
// ---------------------------------------------------------------------------

// The value the host gives each plug-in instance; handed back on every
// service request. Opaque to the plug-in.
using HostContext = void*;

// Plug-in types of IHvpPlugInInfo::GetPlugInType.
inline constexpr int32_t kPlugInTypeFilter = 1;
inline constexpr int32_t kPlugInTypeTransition = 4;
inline constexpr int32_t kPlugInTypeKeyer = 32;

// Notification codes and the mask the plug-ins subscribe with.
inline constexpr uint32_t kNotifyRenderBegins = 1024;
inline constexpr uint32_t kNotifyRenderEnds = 2048;
inline constexpr uint32_t kNotifyMask = kNotifyRenderBegins | kNotifyRenderEnds;

// Host frames: packed Y0 Cb Y1 Cr, 16 bits per pixel; working frames: 8-bit
// B, G, R, A. The optional alpha plane holds 0..4096 per pixel.
inline constexpr int32_t kYuv422Bits = 16;
inline constexpr int32_t kBgraBits = 32;
inline constexpr uint16_t kHostAlphaOpaque = 4096;

// Position kind of the transport and of the clip range.
inline constexpr int32_t kPositionFrames = 2;

// Stream kinds of the clip-information service.
inline constexpr int32_t kClipKindVideo = 8;
inline constexpr int32_t kClipKindPreview = 16;
inline constexpr int32_t kClipKindStill = 32;

class IHvpBlob;
class IHvpFormat;
class IHvpVideoFrame;
class IHvpPlugInInfo;
class IHvpPlugInRenderer;
class IHvpRenderContext;

// Called by the notification service: (code, two host words, cookie).
using HvpNotifyCallback = HRESULT (*)(uint32_t code, uintptr_t arg1, uintptr_t arg2, void* cookie);

// ---------------------------------------------------------------------------
// Host services the plug-in calls
// ---------------------------------------------------------------------------

class IHvpHost : public IUnknown {
 public:
  // Slot 3: a service by interface id, with one reference for the caller.
  virtual HRESULT GetService(IHvpPlugInRenderer* renderer, HostContext context, REFIID iid, void** out) = 0;
  virtual HRESULT HostSlot4() = 0;
  // Slot 5.
  virtual HRESULT CreateBlob(IHvpBlob** out) = 0;
  virtual HRESULT HostSlot6() = 0;
  virtual HRESULT HostSlot7() = 0;
  // Slot 8: a new frame in the given format.
  virtual HRESULT CreateFrame(IHvpFormat* format, uint32_t flags, IHvpVideoFrame** out) = 0;

 protected:
  ~IHvpHost() = default;
};

// Bytes the host stores with the project.
class IHvpBlob : public IUnknown {
 public:
  // Slot 3: a writable block of `size` bytes replacing the stored ones, or null.
  virtual void* Allocate(uint32_t size) = 0;
  virtual HRESULT BlobSlot4() = 0;
  // Slot 5.
  virtual uint32_t GetSize() = 0;
  // Slot 6.
  virtual const void* GetData() = 0;

 protected:
  ~IHvpBlob() = default;
};

class IHvpRegistrar : public IUnknown {
 public:
  virtual HRESULT Register(IHvpPlugInInfo* info) = 0;

 protected:
  ~IHvpRegistrar() = default;
};

class IHvpNotifier : public IUnknown {
 public:
  // Slot 3: redraws what shows the instance.
  virtual HRESULT Refresh(HostContext context, IHvpPlugInRenderer* renderer) = 0;
  virtual HRESULT NotifierSlot4() = 0;
  // Slot 5: the project holds unsaved changes of the instance.
  virtual HRESULT SetModified(IHvpPlugInRenderer* renderer, bool modified) = 0;
  virtual HRESULT NotifierSlot6() = 0;
  virtual HRESULT NotifierSlot7() = 0;
  // Slots 8 and 9.
  virtual HRESULT Subscribe(uint32_t mask, IHvpPlugInRenderer* renderer, HostContext context,
                            HvpNotifyCallback callback, void* cookie) = 0;
  virtual HRESULT Unsubscribe(uint32_t mask, IHvpPlugInRenderer* renderer, HostContext context,
                              HvpNotifyCallback callback, void* cookie) = 0;

 protected:
  ~IHvpNotifier() = default;
};

class IHvpClipInfo : public IUnknown {
 public:
  virtual HRESULT ClipSlot3() = 0;
  virtual HRESULT ClipSlot4() = 0;
  virtual HRESULT ClipSlot5() = 0;
  virtual HRESULT ClipSlot6() = 0;
  virtual HRESULT ClipSlot7() = 0;
  virtual HRESULT ClipSlot8() = 0;
  // Slot 9: first and last frame of the clip (kind kPositionFrames).
  virtual HRESULT GetRange(int32_t kind, int32_t* in, int32_t* out) = 0;
  // Slot 10: fills a frame given by slot 11 with the clip's picture.
  virtual HRESULT PrepareVideoFrame(int32_t frame, int32_t kind, IHvpVideoFrame* target) = 0;
  // Slot 11: a new frame object for one frame of the clip.
  virtual HRESULT GetVideoFrame(int32_t frame, int32_t kind, int32_t reserved, IHvpVideoFrame** out) = 0;
  virtual HRESULT ClipSlot12() = 0;
  virtual HRESULT ClipSlot13() = 0;
  // Slot 14: the clip's format for a stream kind.
  virtual HRESULT GetFormat(int32_t kind, IHvpFormat** out) = 0;

 protected:
  ~IHvpClipInfo() = default;
};

class IHvpTransport : public IUnknown {
 public:
  virtual HRESULT TransportSlot3() = 0;
  // Slot 4 and slot 6: the two transport actions the settings window offers.
  virtual HRESULT Stop(int32_t mode) = 0;
  virtual HRESULT TransportSlot5() = 0;
  virtual HRESULT Play() = 0;
  // Slot 7: the current frame; slot 8: moves to a frame.
  virtual int32_t GetPosition(int32_t kind) = 0;
  virtual HRESULT SetPosition(int32_t kind, int32_t frame, int32_t flags) = 0;

 protected:
  ~IHvpTransport() = default;
};

class IHvpFrameCopier : public IUnknown {
 public:
  virtual HRESULT CopierSlot3() = 0;
  // Slot 4: a rectangle of one frame into a rectangle of another.
  virtual HRESULT CopyRect(IHvpVideoFrame* source, const RECT* sourceRect, IHvpVideoFrame* destination,
                           const RECT* destinationRect, int32_t fieldIndex, int32_t mode) = 0;

 protected:
  ~IHvpFrameCopier() = default;
};

class IHvpRenderContext : public IUnknown {
 public:
  // Slot 3: (1, the two values of BeginRender).
  virtual HRESULT Begin(int32_t kind, int32_t a, int32_t b) = 0;
  // Slot 4: before and after one field of a render of more than two fields.
  virtual HRESULT FieldStep(int32_t* fieldIndex) = 0;

 protected:
  ~IHvpRenderContext() = default;
};

// A format object: picture size, pixel aspect, frame rate and depth.
class IHvpFormat : public IUnknown {
 public:
  virtual HRESULT FormatSlot3() = 0;
  // Slot 4.
  virtual HRESULT GetSize(int32_t* width, int32_t* height) = 0;
  virtual HRESULT FormatSlot5() = 0;
  // Slot 6.
  virtual HRESULT GetPixelAspect(int32_t* numerator, int32_t* denominator) = 0;
  virtual HRESULT FormatSlot7() = 0;
  virtual HRESULT FormatSlot8() = 0;
  // Slot 9.
  virtual HRESULT GetFrameRate(int32_t* numerator, int32_t* denominator) = 0;
  virtual HRESULT FormatSlot10() = 0;
  virtual HRESULT FormatSlot11() = 0;
  virtual HRESULT FormatSlot12() = 0;
  virtual HRESULT FormatSlot13() = 0;
  virtual HRESULT FormatSlot14() = 0;
  virtual HRESULT FormatSlot15() = 0;
  virtual HRESULT FormatSlot16() = 0;
  virtual HRESULT FormatSlot17() = 0;
  virtual HRESULT FormatSlot18() = 0;
  // Slot 19: bits per pixel; slot 20: picture size.
  virtual HRESULT SetDepth(int32_t bits) = 0;
  virtual HRESULT SetSize(int32_t width, int32_t height) = 0;
  virtual HRESULT FormatSlot21() = 0;
  virtual HRESULT FormatSlot22() = 0;
  virtual HRESULT FormatSlot23() = 0;
  virtual HRESULT FormatSlot24() = 0;
  virtual HRESULT FormatSlot25() = 0;
  virtual HRESULT FormatSlot26() = 0;
  virtual HRESULT FormatSlot27() = 0;
  virtual HRESULT FormatSlot28() = 0;
  virtual HRESULT FormatSlot29() = 0;
  virtual HRESULT FormatSlot30() = 0;
  virtual HRESULT FormatSlot31() = 0;
  virtual HRESULT FormatSlot32() = 0;
  virtual HRESULT FormatSlot33() = 0;
  virtual HRESULT FormatSlot34() = 0;
  // Slot 35: a new copy with one reference.
  virtual HRESULT Clone(IHvpFormat** out) = 0;

 protected:
  ~IHvpFormat() = default;
};

class IHvpVideoFrame : public IUnknown {
 public:
  virtual HRESULT FrameSlot3() = 0;
  // Slot 4.
  virtual int32_t GetBitsPerPixel() = 0;
  virtual HRESULT FrameSlot5() = 0;
  virtual HRESULT FrameSlot6() = 0;
  virtual HRESULT FrameSlot7() = 0;
  virtual HRESULT FrameSlot8() = 0;
  virtual HRESULT FrameSlot9() = 0;
  virtual HRESULT FrameSlot10() = 0;
  virtual HRESULT FrameSlot11() = 0;
  virtual HRESULT FrameSlot12() = 0;
  virtual HRESULT FrameSlot13() = 0;
  virtual HRESULT FrameSlot14() = 0;
  virtual HRESULT FrameSlot15() = 0;
  virtual HRESULT FrameSlot16() = 0;
  virtual HRESULT FrameSlot17() = 0;
  // Slot 18: bytes from one row to the next.
  virtual int32_t GetStride() = 0;
  virtual HRESULT FrameSlot19() = 0;
  // Slots 20 to 26.
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetWidth() = 0;
  virtual uint8_t* GetPixels() = 0;
  virtual uint8_t* GetAlpha() = 0;  // 16-bit samples, or null
  virtual int32_t IsAccessible() = 0;
  virtual uint32_t GetAlphaSize() = 0;  // bytes
  virtual HRESULT GetFormat(IHvpFormat** out) = 0;

 protected:
  ~IHvpVideoFrame() = default;
};

// ---------------------------------------------------------------------------
// Objects the plug-in implements for the host
// ---------------------------------------------------------------------------

class IHvpPlugInInfo : public IUnknown {
 public:
  virtual int32_t GetPlugInType() = 0;
  virtual const char16_t* GetName() = 0;
  virtual const char16_t* GetShortName() = 0;
  virtual const char16_t* GetFolder() = 0;
  virtual const char16_t* GetDescription() = 0;
  virtual const char16_t* GetVendor() = 0;
  virtual uint32_t GetVersion() = 0;
  virtual HRESULT QueryInfo(uint32_t what) = 0;
  virtual HRESULT CreateInstance(IHvpBlob* stored, HostContext context, IHvpPlugInRenderer** out) = 0;
  // The host never calls the last slot (a destructor), so it is left out.

 protected:
  ~IHvpPlugInInfo() = default;
};

class IHvpPlugInRenderer : public IUnknown {
 public:
  virtual HRESULT ShowSettings(HWND parent) = 0;
  virtual HRESULT ShowModalSettings(bool flag) = 0;
  virtual HRESULT CloseSettings() = 0;
  virtual HRESULT RendererSlot6() = 0;
  virtual HRESULT SaveSettings(IHvpBlob** out) = 0;
  virtual uint32_t GetRendererFlags() = 0;
  virtual bool IsSettingsClosed() = 0;

 protected:
  ~IHvpPlugInRenderer() = default;
};

// Made by BeginRender and owned by the host until EndRender: the first
// object serves odd field indices, the second even ones.
struct RenderContext {
  IHvpRenderContext* oddFields;
  IHvpRenderContext* evenFields;
};

class IHvpPlugInVideoFilter : public IUnknown {
 public:
  virtual HRESULT BeginRender(int32_t a, int32_t b, RenderContext** out) = 0;
  virtual HRESULT FilterSlot4(int32_t a, int32_t b) = 0;
  virtual HRESULT Render(IHvpVideoFrame* source, IHvpVideoFrame* destination, const RECT* rect,
                         int32_t clipLength, int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount,
                         uint32_t modeWord, RenderContext* context) = 0;
  virtual HRESULT EndRender(RenderContext* context) = 0;

 protected:
  ~IHvpPlugInVideoFilter() = default;
};

// Keyers (background, source) and transitions (source A, source B).
class IHvpPlugInVideoMixer : public IUnknown {
 public:
  virtual HRESULT BeginRender(int32_t a, int32_t b, RenderContext** out) = 0;
  virtual HRESULT MixerSlot4(int32_t a, int32_t b) = 0;
  virtual HRESULT Render(IHvpVideoFrame* first, IHvpVideoFrame* second, IHvpVideoFrame* destination,
                         const RECT* rect, int32_t opacity, int32_t clipLength, int32_t frameIndex,
                         int32_t fieldIndex, int32_t fieldCount, uint32_t modeWord, RenderContext* context) = 0;
  virtual HRESULT EndRender(RenderContext* context) = 0;

 protected:
  ~IHvpPlugInVideoMixer() = default;
};
