// The interfaces, interface ids and records that the library, the plug-ins
// and the outside modules exchange. Slot order is declaration order; records
// without pointers keep their byte layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/WinTypes.h"

// ---------------------------------------------------------------------------
// Interface ids
// ---------------------------------------------------------------------------

// {9B8D0B5F-065A-46B1-889C-F057934CE8A4}
inline constexpr GUID IID_IEffectLibrary = {0x9B8D0B5F, 0x065A, 0x46B1, {0x88, 0x9C, 0xF0, 0x57, 0x93, 0x4C, 0xE8, 0xA4}};
// {F6E85D4E-DC38-476C-AC59-EB500BA93CDC}
inline constexpr GUID IID_IMultiLingual = {0xF6E85D4E, 0xDC38, 0x476C, {0xAC, 0x59, 0xEB, 0x50, 0x0B, 0xA9, 0x3C, 0xDC}};
// {0BCF7FCD-6BE5-4A40-9A49-A68D6BF66026}
inline constexpr GUID IID_IVideoEffect = {0x0BCF7FCD, 0x6BE5, 0x4A40, {0x9A, 0x49, 0xA6, 0x8D, 0x6B, 0xF6, 0x60, 0x26}};
// {C40A4523-ECE1-493B-A73D-ECF11538F600}
inline constexpr GUID IID_IParamToolTip = {0xC40A4523, 0xECE1, 0x493B, {0xA7, 0x3D, 0xEC, 0xF1, 0x15, 0x38, 0xF6, 0x00}};
// {B9D19C11-28CC-4C17-80C6-235DAD31684A}
inline constexpr GUID IID_IFrameProcessor = {0xB9D19C11, 0x28CC, 0x4C17, {0x80, 0xC6, 0x23, 0x5D, 0xAD, 0x31, 0x68, 0x4A}};
// {44CD1462-6E3D-438E-9B72-8C533AA8FD8C}
inline constexpr GUID IID_IPresetSaver = {0x44CD1462, 0x6E3D, 0x438E, {0x9B, 0x72, 0x8C, 0x53, 0x3A, 0xA8, 0xFD, 0x8C}};
// {163CDC02-E804-488A-9944-0A5EA1479DC0}
inline constexpr GUID IID_ILibraryServices = {0x163CDC02, 0xE804, 0x488A, {0x99, 0x44, 0x0A, 0x5E, 0xA1, 0x47, 0x9D, 0xC0}};
// {BDCA0E65-4CC9-4D5B-8800-F8A8D264C5FA}
inline constexpr GUID IID_ILibraryServicesGPU = {0xBDCA0E65, 0x4CC9, 0x4D5B, {0x88, 0x00, 0xF8, 0xA8, 0xD2, 0x64, 0xC5, 0xFA}};
// {9E81A12C-DCF8-47C0-B2FD-CDFE7671EC85}
inline constexpr GUID IID_ILibraryServicesGL = {0x9E81A12C, 0xDCF8, 0x47C0, {0xB2, 0xFD, 0xCD, 0xFE, 0x76, 0x71, 0xEC, 0x85}};
// {4ABCB36F-7FDC-43E6-B45D-FAD4D7AA80DD}
inline constexpr GUID IID_IVideoHost = {0x4ABCB36F, 0x7FDC, 0x43E6, {0xB4, 0x5D, 0xFA, 0xD4, 0xD7, 0xAA, 0x80, 0xDD}};
// {D2FF568B-43A4-48E1-AE7B-89FF705F939B}
inline constexpr GUID IID_IKeyframedHost = {0xD2FF568B, 0x43A4, 0x48E1, {0xAE, 0x7B, 0x89, 0xFF, 0x70, 0x5F, 0x93, 0x9B}};
// {9F635B81-506A-4DEE-9DC7-9E0BABA2D5A2}
inline constexpr GUID IID_IHostAllocator = {0x9F635B81, 0x506A, 0x4DEE, {0x9D, 0xC7, 0x9E, 0x0B, 0xAB, 0xA2, 0xD5, 0xA2}};
// {3C31DE30-7F89-4A56-AB76-B050B29F29CB}
inline constexpr GUID IID_IVideoHostGPU = {0x3C31DE30, 0x7F89, 0x4A56, {0xAB, 0x76, 0xB0, 0x50, 0xB2, 0x9F, 0x29, 0xCB}};

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

enum ParamType : int32_t {
  ParamTypePoint = 0,
  ParamTypePopup = 1,
  ParamTypeSlider = 2,
  ParamTypeColor = 3,
  ParamTypeCheckbox = 4,
  ParamTypeGroup = 5,
};

// One parameter value. `value` holds float bits (slider, point x), an item
// index, a COLORREF 0x00BBGGRR or a check box byte; `value2` a point's y.
struct ParamValue {
  uint32_t value;
  uint32_t value2;
  int32_t type;
};
static_assert(sizeof(ParamValue) == 12);

enum RenderTimingFlags : uint32_t {
  RenderTimingPosition = 0x1,
  RenderTimingTime = 0x2,
  RenderTimingDuration = 0x4,
  RenderTimingFrameRate = 0x8,
  RenderTimingFrameNumber = 0x10,
  RenderTimingFieldOrder = 0x20,
};

struct RenderTiming {
  int32_t size;  // always 56
  uint32_t flags;
  double position;   // 0..1 in the clip
  double time;       // seconds from the clip start
  double duration;   // clip length in seconds
  double frameRate;  // frames per second
  double scale;      // always 1.0
  int32_t frameNumber;
  int16_t fieldOrder;  // 3 progressive, 1 first field, 2 second field
  int16_t padding;
};
static_assert(sizeof(RenderTiming) == 56);
static_assert(offsetof(RenderTiming, position) == 8);
static_assert(offsetof(RenderTiming, frameNumber) == 48);
static_assert(offsetof(RenderTiming, fieldOrder) == 52);

enum PixelFormat : int32_t {
  Bgra8 = 0,
  Argb8 = 1,
  Bgra32f = 3,
  Argb32f = 4,
  Gray8 = 6,
  Gray32f = 7,
};

// A frame handed between modules; row i starts at data + i * stride.
struct FrameRecord {
  uint8_t* data;
  int32_t width;
  int32_t height;
  int32_t stride;
  int32_t bytesPerPixel;
  int32_t reserved1;
  int32_t reserved2;
  int32_t format;    // PixelFormat
  uint8_t bottomUp;  // 1 when the top row is the last row in memory
};

enum HostInfoFlags : uint32_t {
  HostCanFetchFrames = 0x1,
};

struct HostInfo {
  const char* hostName;
  const char16_t* helpFile;
  uint32_t flags;
  uint32_t instanceKey;
};

// 100 values of one effect with the names of its library and effect.
struct PresetRecord {
  char name[260];
  char libraryName[260];
  char effectName[260];
  ParamValue params[100];
  int32_t count;
};
static_assert(sizeof(PresetRecord) == 1984);
static_assert(offsetof(PresetRecord, params) == 780);
static_assert(offsetof(PresetRecord, count) == 1980);

// One parameter's declaration, byte for byte as the custom-UI module reads it.
struct ParamInfo {
  ParamValue defaultValue;
  union {
    struct {
      union {
        float minimum;
        int32_t itemCount;
        uint8_t groupEnd;  // 0 opens a group, 1 closes it
      };
      union {
        struct {
          float maximum;
          int32_t sliderFlag;
        };
        char items[10][20];
      };
    };
    uint8_t rangeBytes[204];
  };
  char name[40];
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  uint8_t defined;
  uint8_t padding[3];
};
static_assert(sizeof(ParamInfo) == 276);
static_assert(offsetof(ParamInfo, items) == 16);
static_assert(offsetof(ParamInfo, sliderFlag) == 20);
static_assert(offsetof(ParamInfo, name) == 216);
static_assert(offsetof(ParamInfo, x) == 256);
static_assert(offsetof(ParamInfo, defined) == 272);

// First two words of a ParamValue.
struct PresetValue {
  uint32_t value;
  uint32_t value2;
};
static_assert(sizeof(PresetValue) == 8);

enum EffectFlags : uint32_t {
  EffectFlagCustomUi = 0x1,
  EffectFlagTransition = 0x2,
  EffectFlagKeyer = 0x4,
  EffectFlagMultiFrame = 0x20,
};

// ---------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------

class IVideoEffect;
class IFrameProcessor;
class IPresetSaver;
class ILibraryServices;
struct HostCommand;
struct KeyFrame;

class IEffectLibrary : public IUnknown {
 public:
  virtual const char* GetName() = 0;
  virtual IVideoEffect* CreateEffect(int effectId) = 0;
  virtual void ShowHelp(HWND owner, int topicId) = 0;
  virtual ILibraryServices* GetLibraryServices() = 0;
  virtual IFrameProcessor* CreateFrameProcessor() = 0;
  virtual IPresetSaver* CreatePresetSaver() = 0;

 protected:
  ~IEffectLibrary() = default;
};

class IMultiLingual : public IUnknown {
 public:
  virtual int GetTextEx(const char* language, int table, const char* key, char16_t* buffer, int bufferLength,
                        int flags, void* reserved) = 0;
  virtual int GetText(const char* language, int table, const char* key, char16_t* buffer, int bufferLength) = 0;
  virtual int GetCount() = 0;
  virtual bool Check(void* argument) = 0;

 protected:
  ~IMultiLingual() = default;
};

class ILibraryServices : public IUnknown {
 public:
  virtual bool SetVideoHost(IUnknown* host, void* unused) = 0;
  virtual bool ReloadOptions(void* unused) = 0;
  virtual bool Init(HMODULE module, IUnknown* translationProvider) = 0;
  virtual void ShowAboutDialog(HWND parent, bool hideKnobOption) = 0;
  virtual bool GetKnobsDragVertical() = 0;
  virtual void ShowHelp(HWND owner, int topicId, bool useHhExe) = 0;
  virtual void SetLanguage(const char* code) = 0;
  virtual bool GetCropOverscan() = 0;
  virtual void SetAboutOptions(uint32_t bits, bool clear) = 0;
  virtual bool SetHostInfo(HostInfo info) = 0;

 protected:
  ~ILibraryServices() = default;
};

class ILibraryServicesGPU : public ILibraryServices {
 public:
  virtual bool IsForcedCpu() = 0;

 protected:
  ~ILibraryServicesGPU() = default;
};

class ILibraryServicesGL : public IUnknown {
 protected:
  ~ILibraryServicesGL() = default;
};

class IVideoHost : public IUnknown {
 public:
  virtual bool GetValue(int param, ParamValue* out, int type) = 0;
  virtual bool SetValue(int param, const ParamValue* value, bool notify) = 0;
  virtual uint8_t* GetFrame(const RenderTiming* at, FrameRecord* out) = 0;
  virtual bool ReleaseFrame(uint8_t* data, FrameRecord* frame) = 0;
  virtual void Command(HostCommand* command) = 0;
  virtual HostInfo* GetHostInfo(HostInfo* out) = 0;

 protected:
  ~IVideoHost() = default;
};

class IKeyframedHost : public IUnknown {
 public:
  virtual bool ValueAt(int param, const RenderTiming* at, ParamValue* out, int type) = 0;
  virtual bool SetKeyAt(int param, const RenderTiming* at, ParamValue** valueOut) = 0;
  virtual int GetKeyCount(int param) = 0;
  virtual bool GetKey(int param, int key, KeyFrame* out) = 0;
  virtual bool DeleteKey(int param, int key) = 0;
  virtual void SetKeyframingEnabled(bool enabled) = 0;
  virtual bool IsKeyframingEnabled() = 0;
  virtual int GetVersion() = 0;
  virtual void Seek(double position) = 0;

 protected:
  ~IKeyframedHost() = default;
};

// Offered by no module of ours; an outside host may.
class IHostAllocator : public IUnknown {
 public:
  virtual bool Alloc(void** out, int size) = 0;
  virtual void Free(void* data) = 0;
  virtual bool AllocImage(void** out, int width, int height, int bytesPerPixel, int* strideOut) = 0;
  virtual void FreeImage(void* data) = 0;

 protected:
  ~IHostAllocator() = default;
};

class IVideoEffect : public IUnknown {
 public:
  virtual const char* GetName() = 0;
  virtual uint32_t GetFlags() = 0;
  virtual bool GetParamInfo(int index, ParamInfo* info) = 0;
  virtual bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second,
                       FrameRecord* destination, const RenderTiming* timing) = 0;
  virtual const char* GetPresetName(int preset) = 0;
  virtual bool GetPresetValue(int preset, int param, PresetValue* out) = 0;

 protected:
  ~IVideoEffect() = default;
};

class IParamToolTip : public IUnknown {
 public:
  virtual const char* GetToolTip(int param) = 0;

 protected:
  ~IParamToolTip() = default;
};

class IFrameProcessor : public IUnknown {
 public:
  virtual bool Copy(const FrameRecord* src, FrameRecord* dst) = 0;
  virtual bool Resize(const FrameRecord* src, FrameRecord* dst, int interpolation) = 0;
  virtual bool ReverseChannels(const FrameRecord* src, FrameRecord* dst) = 0;
  virtual bool ConvertYCbCr422ToBgra(const FrameRecord* src, FrameRecord* dst, uint8_t alpha, int unused) = 0;
  virtual bool ConvertBgraToYCbCr422(const FrameRecord* src, FrameRecord* dst, int unused) = 0;
  virtual bool SetChannel(FrameRecord* frame, int channel, uint8_t value) = 0;
  virtual bool AlphaComposite(FrameRecord* dst, const FrameRecord* over, const FrameRecord* under,
                              bool premultiplied) = 0;
  virtual bool SwapChannelsInPlace(FrameRecord* frame, const int order[4]) = 0;
  virtual bool PremultiplyAlpha(FrameRecord* frame) = 0;
  virtual bool ConvertYCbCrToRgb(const FrameRecord* src, FrameRecord* dst) = 0;
  virtual bool ConvertRgbToYCbCr(const FrameRecord* src, FrameRecord* dst) = 0;
  virtual bool FlipVertical(FrameRecord* frame) = 0;
  virtual bool CopyFlipped(const FrameRecord* src, FrameRecord* dst) = 0;
  virtual bool CopyChannel(const FrameRecord* src, FrameRecord* dst, int srcChannel, int dstChannel) = 0;
  virtual bool InvertChannel(FrameRecord* frame, int channel) = 0;
  // Slot 18 held the destructor; kept so that ResizeRect stays in slot 19.
  virtual void ReservedSlot18() = 0;
  virtual bool ResizeRect(const FrameRecord* src, const RECT* rect, FrameRecord* dst, int interpolation) = 0;

 protected:
  ~IFrameProcessor() = default;
};

class IPresetSaver : public IUnknown {
 public:
  // 0 done or cancelled, 1 failed (a message was shown), 2 load only: the
  // preset belongs elsewhere (a warning was shown).
  virtual int LoadPreset(HWND owner, IEffectLibrary* library, int effectId, PresetRecord* preset,
                         const char* language) = 0;
  virtual int SavePreset(HWND owner, IEffectLibrary* library, int effectId, PresetRecord* preset,
                         const char* language) = 0;

 protected:
  ~IPresetSaver() = default;
};
