// What the plug-in and the custom-UI module (Lumaface) exchange: the
// settings-window interface, its request and settings records, the keyframe
// record and the host command record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/core/LumaInterfaces.h"
#include "platform/WinTypes.h"

// One key of a parameter, as exchanged with the custom-UI module and stored
// in the settings blob (there field by field). In an array of keys `time`
// sits on a 4-byte boundary: read and write it by value, never bind a
// reference or pointer to it.
#pragma pack(push, 4)
struct KeyFrame {
  double time;  // position in the clip, 0..1
  ParamValue value;
  int32_t segmentMode;      // of the segment ending here: 1 linear, else step
  int32_t nextSegmentMode;  // set along with segmentMode; read by nothing
};
#pragma pack(pop)
static_assert(sizeof(KeyFrame) == 28);
static_assert(offsetof(KeyFrame, value) == 8);
static_assert(offsetof(KeyFrame, segmentMode) == 20);
static_assert(offsetof(KeyFrame, nextSegmentMode) == 24);

inline constexpr int32_t kSegmentStep = 0;
inline constexpr int32_t kSegmentLinear = 1;

// Modes of UiRequest.
inline constexpr int32_t kUiModeless = 0x40023;
inline constexpr int32_t kUiCustomControls = 0xC00;  // added for effects with EffectFlagCustomUi
inline constexpr int32_t kUiModalSet = 2;
inline constexpr int32_t kUiModalClear = 4;

struct UiRequest {
  int32_t mode;
  uint8_t flag;  // always 0
  uint8_t padding[3];
  int32_t effectId;  // the build's id for the modeless window, else 0
};
static_assert(sizeof(UiRequest) == 12);
static_assert(offsetof(UiRequest, effectId) == 8);

// The custom-UI module's own record; the plug-in reads previewResolution and
// otherwise copies it whole.
struct UiSettings {
  int32_t previewResolution;
  int32_t word1;
  uint32_t color1;
  uint32_t color2;
  int32_t word4;
  uint8_t flag5;
  uint8_t padding[3];
  float scale6;
  float scale7;
  int32_t word8;
  float scale9;
  int32_t word10;
  int32_t word11;
  int32_t word12;
  int32_t word13;
};
static_assert(sizeof(UiSettings) == 56);
static_assert(offsetof(UiSettings, flag5) == 20);
static_assert(offsetof(UiSettings, scale9) == 36);
static_assert(offsetof(UiSettings, word13) == 52);

// The record with the defaults every host object starts from.
inline constexpr UiSettings kDefaultUiSettings = {0, 15, 0x494949, 0xFFFFFF, 71, 0, {0, 0, 0}, 1.0f,
                                                  1.0f, 1, 1.5f, 70, 80, 28, 164};

// A command of the custom-UI module, answered in place.
struct HostCommand {
  int32_t code;
  uint32_t flags;
  FrameRecord frame;
  uint8_t fetchKind;
  int32_t wantedWidth;
  int32_t wantedHeight;
  int32_t marked;
  double time;
  RenderTiming timing;
};

class ICustomUI : public IUnknown {
 public:
  // Slot 3: opens the modeless window (parent given) or runs the modal call.
  virtual bool ShowSettings(HWND parent, IVideoEffect* effect, IVideoHost* host, const UiRequest* request,
                            IEffectLibrary* library, UiSettings settings) = 0;
  // Slot 4: the settings of the open window; the caller copies them.
  virtual const UiSettings* GetSettings(UiSettings* buffer) = 0;

 protected:
  ~ICustomUI() = default;
};

// Exports of the custom-UI module.
using GetCustomUIInterfaceFn = ICustomUI* (*)();
using CanUnloadDLLNowFn = bool (*)();
