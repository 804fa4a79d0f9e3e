// The About and Options dialog, its GPU information page, the Update dialog
// and the logo button, on the UI backend's dialog model.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LumaInterfaces.h"
#include "ResourceModule.h"
#include "common/strings/KWString.h"
#include "platform/Dialog.h"

struct VersionInfo;

// About and Options controls.
enum AboutControl : int32_t {
  kAboutOk = 1,
  kAboutCancel = 2,
  kAboutHelp = 9,
  kAboutKnobs = 230,
  kAboutCropOverscan = 231,
  kAboutLogo = 232,
  kAboutProduct = 234,
  kAboutVersion = 1002,
  kAboutOptionsGroup = 1004,
  kAboutUpdateButton = 1011,
  kAboutUpdateLabel = 1012,
  kAboutForcedCpu = 1015,
  kAboutGpuButton = 1016,
  kAboutNotice = 1023,
};
// Update dialog and GPU information page controls.
enum UpdateControl : int32_t { kUpdateCancel = 2, kUpdateDownload = 260, kUpdateText = 1008 };
enum GpuControl : int32_t { kGpuReport = 1017, kGpuClose = 1018 };

// Rows of the About box's row mask.
inline constexpr uint32_t kRowKnobs = 0x01;
inline constexpr uint32_t kRowCropOverscan = 0x02;
inline constexpr uint32_t kRowUpdate = 0x10;
inline constexpr uint32_t kRowForcedCpu = 0x20;

inline constexpr int kAboutHelpTopic = 300;
inline constexpr size_t kVersionLineLength = 100;
// The Update dialog's text shows at most this many characters.
inline constexpr size_t kUpdateTextLength = 10240;
// A host's GPU report longer than this is cut.
inline constexpr int kMaxGpuReportLength = 1 << 20;
// The system button-face colour, 0x00BBGGRR.
inline constexpr uint32_t kButtonFaceColour = 0x00F0F0F0;

// What a host may offer for GPU rendering; the library only asks. Slots
// the library never calls keep their places.
struct GpuEffectSupport {
  uint32_t words[8];
};
class IVideoHostGPU : public IUnknown {
 public:
  virtual void Reserved3() = 0;
  virtual void Reserved4() = 0;
  virtual void Reserved5() = 0;
  virtual void Reserved6() = 0;
  virtual void Reserved7() = 0;
  virtual void Reserved8() = 0;
  virtual void Reserved9() = 0;
  virtual void Reserved10() = 0;
  virtual void Reserved11() = 0;
  virtual void Reserved12() = 0;
  virtual void Reserved13() = 0;
  virtual void Reserved14() = 0;
  virtual void Reserved15() = 0;
  virtual void Reserved16() = 0;
  virtual bool QueryEffectSupport(IVideoEffect* effect, GpuEffectSupport* support) = 0;  // slot 17
  virtual void Reserved18() = 0;
  virtual void Reserved19() = 0;
  // The report of this code into the buffer; its length when the buffer is null.
  virtual int GetReport(int code, char16_t* buffer, int length) = 0;  // slot 20

 protected:
  ~IVideoHostGPU() = default;
};

// "Version 1.4 Build 100914" with the translated words, cut to fit the
// buffer (always terminated); nothing for a null record.
void FormatVersionLine(const VersionInfo* version, char16_t* out, size_t outLength = kVersionLineLength);
KWUnicodeString BuildGpuReport(IUnknown* videoHost, IEffectLibrary* library);

// A dialog's controls and size from its template, in pixels.
void LoadDialogTemplate(const ResourceDialog& source, platform::Dialog* dialog);
void MoveDialogControl(platform::Dialog* dialog, int32_t id, int offsetPixels);
void ResizeOptionsGroup(platform::Dialog* dialog, int offsetPixels);
void ResizeDialog(platform::Dialog* dialog, int offsetPixels);
// The handle a dialog is known by as the owner of the dialogs and help it opens.
inline HWND DialogHandle(platform::Dialog* dialog) { return reinterpret_cast<HWND>(dialog); }

// The logo: an owner-drawn button of three images (pressed, hot, normal,
// top to bottom) that sends its command on a release inside.
class CBitButton {
 public:
  enum State { kNormal = 0, kHot = 1, kPressed = 2, kPressedOutside = 3 };
  static constexpr int kNoBitmapWidth = 74;
  static constexpr int kNoBitmapHeight = 32;

  // The class is registered once per process; a second registration fails.
  static bool RegisterWindowClass(HMODULE resources);
  static void UnregisterWindowClass();
  static bool ClassRegistered();

  // Adds the button to the parent at (x, y) pixels and attaches this record.
  bool Create(platform::Dialog* parent, int x, int y, const ResourceBitmap* bitmap);
  void Detach();
  void OnMouse(platform::MouseEvent event, int x, int y);

  State GetState() const { return state_; }
  bool HasCapture() const { return capture_; }
  bool TrackingLeave() const { return trackingLeave_; }
  int Repaints() const { return repaints_; }
  // Which of the three images a paint shows: 0 top, 1 middle, 2 bottom.
  int PaintedImage() const;
  // Button face, then that image blended over it (premultiplied alpha);
  // `pixels` holds the button's size in 8-bit B, G, R, A.
  void Paint(uint8_t* pixels, int stride) const;
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  void SetState(State s);

  platform::Dialog* parent_ = nullptr;
  int32_t id_ = 0;
  const ResourceBitmap* bitmap_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  State state_ = kNormal;
  bool capture_ = false;
  bool trackingLeave_ = false;
  int repaints_ = 0;
};
