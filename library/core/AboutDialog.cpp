#include "AboutDialog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "EffectTable.h"
#include "LibraryServices.h"
#include "MultiLingual.h"
#include "UpdateChecker.h"
#include "platform/UiBackend.h"
#include "platform/Utf.h"

namespace {

using platform::ControlKind;
using platform::Dialog;
using platform::DialogControl;
using platform::DialogUnitsToPixelsX;
using platform::DialogUnitsToPixelsY;

std::string Utf8(const char16_t* text) {
  if (!text) return {};
  size_t n = 0;
  while (text[n]) ++n;
  return platform::Utf16ToUtf8(text, n);
}
std::string Utf8(const KWUnicodeString& text) { return platform::Utf16ToUtf8(text.GetBuffer(), text.GetLength()); }

void SetText(Dialog* d, int32_t id, const std::string& text) {
  if (DialogControl* c = d->Control(id)) c->text = text;
}
void Hide(Dialog* d, int32_t id) {
  if (DialogControl* c = d->Control(id)) c->visible = false;
}
bool Checked(const Dialog* d, int32_t id) {
  const DialogControl* c = d->Control(id);
  return c && c->checked;
}
void SetChecked(Dialog* d, int32_t id, bool on) {
  if (DialogControl* c = d->Control(id)) c->checked = on;
}

// Appends as much of the text as fits before the last slot, which keeps
// the NUL.
void AppendBounded(char16_t* out, size_t outLength, size_t* used, const char16_t* text) {
  while (text && *text && *used + 1 < outLength) out[(*used)++] = *text++;
  out[*used] = 0;
}

std::atomic<bool> g_classRegistered{false};

class AboutDialog final : public Dialog {
 public:
  explicit AboutDialog(CLibraryServices& services) : services_(services) {}
  void Mouse(int32_t id, platform::MouseEvent event, int x, int y) override {
    if (id == kAboutLogo) services_.BitButton().OnMouse(event, x, y);
  }

 protected:
  bool Command(int32_t id) override {
    switch (id) {
      case kAboutOk:
        // Hidden rows store what their check boxes show: the stored value.
        services_.SetKnobsDragVertical(Checked(this, kAboutKnobs));
        services_.SetCropOverscan(Checked(this, kAboutCropOverscan));
        services_.SetForcedCpu(Checked(this, kAboutForcedCpu));
        End(1);
        return true;
      case kAboutCancel:
        End(0);
        return true;
      case kAboutHelp:
        services_.ShowHelp(DialogHandle(this), kAboutHelpTopic, false);
        return true;
      case kAboutLogo:
      {
        const KWString site = ReadWebSite();
        if (site.NotEmpty()) platform::OpenWebUrl(site.GetBuffer());
      }
        return true;
      case kAboutUpdateButton:
        if (services_.ShowUpdateDialog(DialogHandle(this))) End(1);
        return true;
      case kAboutGpuButton:
        services_.ShowGpuInfoDialog(DialogHandle(this));
        return true;
      default:
        return false;
    }
  }

 private:
  CLibraryServices& services_;
};

class UpdateDialog final : public Dialog {
 public:
  explicit UpdateDialog(CLibraryServices& services) : services_(services) {}

 protected:
  bool Command(int32_t id) override {
    if (id == kUpdateCancel) {
      End(0);
      return true;
    }
    if (id != kUpdateDownload) return false;
    const char* url = services_.UpdateChecker().DownloadUrl().GetBuffer();
    if (!platform::OpenWebUrl(url ? url : "")) {
      // Only web addresses are opened; the dialog stays and says so.
      if (DialogControl* text = Control(kUpdateText)) {
        text->text += "\n\n\nThe download address is not an http or https address and was not opened.";
      }
      return true;
    }
    End(1);
    return true;
  }

 private:
  CLibraryServices& services_;
};

class GpuInfoDialog final : public Dialog {
 protected:
  bool Command(int32_t id) override {
    if (id != kGpuClose) return false;
    End(0);
    return true;
  }
};

}  // namespace

void FormatVersionLine(const VersionInfo* version, char16_t* out, size_t outLength) {
  if (!version || !out || outLength == 0) return;
  CLibraryServices& s = CLibraryServices::Instance();
  const KWUnicodeString word(s.Translate(kTableCommon, "Version", "Version"));
  const KWUnicodeString build(s.Translate(kTableCommon, "Build", "Build"));
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%d.%d", version->major, version->minor);
  const KWUnicodeString release(numbers);
  std::snprintf(numbers, sizeof numbers, "%d", version->build);
  const KWUnicodeString buildNumber(numbers);
  size_t used = 0;
  out[0] = 0;
  AppendBounded(out, outLength, &used, word.GetBuffer());
  AppendBounded(out, outLength, &used, u" ");
  AppendBounded(out, outLength, &used, release.GetBuffer());
  AppendBounded(out, outLength, &used, u" ");
  AppendBounded(out, outLength, &used, build.GetBuffer());
  AppendBounded(out, outLength, &used, u" ");
  AppendBounded(out, outLength, &used, buildNumber.GetBuffer());
}

KWUnicodeString BuildGpuReport(IUnknown* videoHost, IEffectLibrary* library) {
  if (!videoHost) return KWUnicodeString(u"Video host is empty.\r\n");
  if (!library) return KWUnicodeString(u"Effect library is empty.\r\n");
  void* raw = nullptr;
  if (videoHost->QueryInterface(IID_IVideoHostGPU, &raw) != S_OK || !raw) {
    return KWUnicodeString(u"Video host does not support GPU.\r\n");
  }
  IVideoHostGPU* gpu = static_cast<IVideoHostGPU*>(raw);
  static const char16_t kRule[] = u"=================\r\n";
  KWUnicodeString report(u"Testing ");
  report.Append(KWString(library->GetName() ? library->GetName() : "").ToUnicode());
  report.Append(u":\r\n");
  // Every effect the library makes, by the ids it answers.
  for (const EffectTableRow* row = EffectTableBegin(); row != EffectTableEnd(); ++row) {
    IVideoEffect* effect = library->CreateEffect(row->id);
    if (!effect) continue;
    GpuEffectSupport support{};
    const bool supported = gpu->QueryEffectSupport(effect, &support) && (support.words[1] & 1u);
    report.Append(KWString(effect->GetName() ? effect->GetName() : "").ToUnicode());
    report.Append(supported ? u" supports OpenGL.\r\n" : u" doesn`t support OpenGL.\r\n");
    effect->Release();
  }
  report.Append(kRule);
  const int n = gpu->GetReport(7, nullptr, 0);
  if (n > 0) {
    const int length = std::min(n, kMaxGpuReportLength);
    std::unique_ptr<char16_t[]> buffer(new char16_t[static_cast<size_t>(length) + 1]());
    if (gpu->GetReport(7, buffer.get(), length + 1) > 0) {
      buffer[static_cast<size_t>(length)] = 0;
      report.Append(buffer.get());
    }
  }
  report.Append(kRule);
  gpu->Release();
  return report;
}

void LoadDialogTemplate(const ResourceDialog& source, Dialog* dialog) {
  dialog->templateId = source.id;
  dialog->title = source.title ? source.title : "";
  dialog->width = DialogUnitsToPixelsX(source.width);
  dialog->height = DialogUnitsToPixelsY(source.height);
  dialog->controls.clear();
  for (int32_t i = 0; i < source.controlCount; ++i) {
    const ResourceControl& r = source.controls[i];
    DialogControl c;
    c.id = r.id;
    c.kind = static_cast<ControlKind>(r.kind);
    c.text = r.text ? r.text : "";
    c.x = DialogUnitsToPixelsX(r.x);
    c.y = DialogUnitsToPixelsY(r.y);
    c.width = DialogUnitsToPixelsX(r.width);
    c.height = DialogUnitsToPixelsY(r.height);
    dialog->controls.push_back(c);
  }
}

void MoveDialogControl(Dialog* dialog, int32_t id, int offsetPixels) {
  if (DialogControl* c = dialog->Control(id)) c->y += offsetPixels;
}

void ResizeOptionsGroup(Dialog* dialog, int offsetPixels) {
  if (DialogControl* c = dialog->Control(kAboutOptionsGroup)) c->height = std::max(0, c->height + offsetPixels);
}

void ResizeDialog(Dialog* dialog, int offsetPixels) { dialog->height = std::max(0, dialog->height + offsetPixels); }

// ---------------------------------------------------------------------------
// CBitButton
// ---------------------------------------------------------------------------

bool CBitButton::RegisterWindowClass(HMODULE) {
  bool expected = false;
  return g_classRegistered.compare_exchange_strong(expected, true);
}

void CBitButton::UnregisterWindowClass() { g_classRegistered = false; }
bool CBitButton::ClassRegistered() { return g_classRegistered; }

bool CBitButton::Create(Dialog* parent, int x, int y, const ResourceBitmap* bitmap) {
  if (!parent) return false;
  parent_ = parent;
  id_ = kAboutLogo;
  bitmap_ = bitmap && bitmap->pixels && bitmap->width > 0 && bitmap->height >= 3 ? bitmap : nullptr;
  width_ = bitmap_ ? bitmap_->width : kNoBitmapWidth;
  height_ = bitmap_ ? bitmap_->height / 3 : kNoBitmapHeight;
  state_ = kNormal;
  capture_ = trackingLeave_ = false;
  repaints_ = 0;
  DialogControl c;
  c.id = id_;
  c.kind = ControlKind::OwnerButton;
  c.x = x;
  c.y = y;
  c.width = width_;
  c.height = height_;
  parent->controls.push_back(c);
  return true;
}

void CBitButton::Detach() {
  parent_ = nullptr;
  bitmap_ = nullptr;
  capture_ = trackingLeave_ = false;
  state_ = kNormal;
}

void CBitButton::SetState(State s) {
  if (s == state_) return;
  state_ = s;
  ++repaints_;
}

void CBitButton::OnMouse(platform::MouseEvent event, int x, int y) {
  if (!parent_) return;
  const bool inside = x >= 0 && y >= 0 && x < width_ && y < height_;
  switch (event) {
    case platform::MouseEvent::Move:
      if (inside && state_ == kNormal) {
        SetState(kHot);
        trackingLeave_ = true;
      } else if (!inside && state_ == kHot) {
        SetState(kNormal);
      } else if (!inside && state_ == kPressed) {
        SetState(kPressedOutside);
      } else if (inside && state_ == kPressedOutside) {
        SetState(kPressed);
      }
      break;
    case platform::MouseEvent::LeftDown:
      parent_->focus = id_;
      capture_ = true;
      SetState(kPressed);
      break;
    case platform::MouseEvent::LeftUp: {
      const bool send = state_ == kPressed;
      if (state_ == kPressed) SetState(kHot);
      else if (state_ == kPressedOutside) SetState(kNormal);
      capture_ = false;
      if (send) parent_->Click(id_);
      break;
    }
    case platform::MouseEvent::Leave:
      trackingLeave_ = false;
      if (state_ == kHot) SetState(kNormal);
      break;
    case platform::MouseEvent::CaptureLost:
      capture_ = false;
      SetState(kNormal);
      break;
  }
}

int CBitButton::PaintedImage() const {
  switch (state_) {
    case kPressed:
      return 0;
    case kHot:
    case kPressedOutside:
      return 1;
    default:
      return 2;
  }
}

void CBitButton::Paint(uint8_t* pixels, int stride) const {
  if (!pixels) return;
  const uint8_t face[3] = {static_cast<uint8_t>(kButtonFaceColour >> 16), static_cast<uint8_t>(kButtonFaceColour >> 8),
                           static_cast<uint8_t>(kButtonFaceColour)};
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * stride;
    const uint8_t* s = bitmap_ ? bitmap_->pixels + static_cast<ptrdiff_t>(PaintedImage() * height_ + y) * bitmap_->stride
                               : nullptr;
    for (int x = 0; x < width_; ++x, p += 4) {
      for (int c = 0; c < 3; ++c) p[c] = face[c];
      p[3] = 0;
      if (!s) continue;
      // Source over with premultiplied source.
      const uint8_t* q = s + x * 4;
      const int keep = 255 - q[3];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(q[c] + (p[c] * keep + 127) / 255);
    }
  }
}

// ---------------------------------------------------------------------------
// The dialogs of the services object
// ---------------------------------------------------------------------------

void CLibraryServices::ShowAboutDialog(HWND parent, bool hideKnobOption) {
  try {
    if (aboutOpen_) return;
    if (hideKnobOption && (aboutOptions_ & kRowKnobs)) aboutOptions_ &= ~kRowKnobs;
    const ResourceDialog* source = resources_.Dialog(kAboutDialogId);
    if (!source) return;
    aboutOpen_ = true;
    CBitButton::RegisterWindowClass(resources_.Handle());
    AboutDialog dialog(*this);
    dialog.owner = parent;
    LoadDialogTemplate(*source, &dialog);
    InitAboutDialog(&dialog);
    platform::Ui().RunDialog(dialog);
    bitButton_.Detach();
    aboutOpen_ = false;
  } catch (...) {
    bitButton_.Detach();
    aboutOpen_ = false;
  }
}

void CLibraryServices::InitAboutDialog(Dialog* dialog) {
  bitButton_.Create(dialog, DialogUnitsToPixelsX(35), DialogUnitsToPixelsY(42), logo_);
  SetChecked(dialog, kAboutKnobs, knobsDragVertical_);
  SetChecked(dialog, kAboutCropOverscan, cropOverscan_);
  SetChecked(dialog, kAboutForcedCpu, forcedCpu_);

  const VersionInfo& version = LibraryVersion();
  struct Row {
    int32_t id;
    int table;
    const char* key;
    const char* fallback;
  } rows[] = {
      {kAboutOk, kTableCommon, "OK", nullptr},
      {kAboutCancel, kTableCommon, "Cancel", nullptr},
      {kAboutHelp, kTableCommon, "Help", nullptr},
      {kAboutKnobs, kTableAbout, "Up/Down Knobs Control", "Up / Down mouse control of circular knobs"},
      {kAboutProduct, kTableCommon, "ProductName", kProductDisplayName},
      {kAboutOptionsGroup, kTableAbout, "Options", "Options"},
      {kAboutUpdateButton, kTableAbout, "Check for Update...", "Check for Update..."},
      {kAboutUpdateLabel, kTableAbout, "Check for Update.", "Check for Update."},
      {kAboutNotice, kTableAbout, "Copyright", version.notice},
  };
  for (const Row& r : rows) SetText(dialog, r.id, Utf8(Translate(r.table, r.key, r.fallback)));
  char16_t line[kVersionLineLength];
  line[0] = 0;
  FormatVersionLine(&version, line, kVersionLineLength);
  SetText(dialog, kAboutVersion, Utf8(line));
  if (const DialogControl* product = dialog->Control(kAboutProduct)) dialog->title = product->text;

  // Hidden rows give their room to the rows below.
  const uint32_t rows_shown = aboutOptions_;
  int shift = 0;
  if (!(rows_shown & kRowKnobs)) {
    Hide(dialog, kAboutKnobs);
    shift += 16;
  }
  if (!(rows_shown & kRowCropOverscan)) {
    Hide(dialog, kAboutCropOverscan);
    shift += 16;
  } else if (shift > 0) {
    MoveDialogControl(dialog, kAboutCropOverscan, -DialogUnitsToPixelsY(shift));
  }
  if (!(rows_shown & kRowForcedCpu)) {
    Hide(dialog, kAboutForcedCpu);
    Hide(dialog, kAboutGpuButton);
    shift += 16;
  }
  if (!(rows_shown & (kRowKnobs | kRowCropOverscan | kRowForcedCpu))) {
    Hide(dialog, kAboutOptionsGroup);
    shift = 60;
  }
  if (shift > 0) {
    const int pixels = DialogUnitsToPixelsY(shift);
    ResizeOptionsGroup(dialog, -pixels);
    for (int32_t id : {kAboutForcedCpu, kAboutGpuButton, kAboutUpdateButton, kAboutUpdateLabel, kAboutCancel,
                       kAboutHelp, kAboutOk}) {
      MoveDialogControl(dialog, id, -pixels);
    }
    ResizeDialog(dialog, -pixels);
  }
  if (!(rows_shown & kRowUpdate)) {
    Hide(dialog, kAboutUpdateLabel);
    Hide(dialog, kAboutUpdateButton);
    const int pixels = DialogUnitsToPixelsY(35);
    for (int32_t id : {kAboutCancel, kAboutHelp, kAboutOk}) MoveDialogControl(dialog, id, -pixels);
    ResizeDialog(dialog, -pixels);
  }
}

bool CLibraryServices::ShowUpdateDialog(HWND parent) {
  try {
    const ResourceDialog* source = resources_.Dialog(kUpdateDialogId);
    if (!source) return false;
    UpdateDialog dialog(*this);
    dialog.owner = parent;
    LoadDialogTemplate(*source, &dialog);
    dialog.title = Utf8(Translate(kTableUpdate, "Title", "Update Lumaset for Vantor"));
    KWString hostName;  // a starting plug-in module may set it meanwhile
    {
      std::lock_guard<std::recursive_mutex> lock(providerLock_);
      hostName = hostName_;
    }
    updateChecker_.CheckForUpdates(hostName.IsEmpty() ? nullptr : hostName.GetBuffer(), LibraryVersion().build);
    // The dialog shows as much of the text as its painting reads.
    const KWUnicodeString& message = updateChecker_.Message();
    SetText(&dialog, kUpdateText,
            platform::Utf16ToUtf8(message.GetBuffer(), std::min<size_t>(message.GetLength(), kUpdateTextLength)));
    if (updateChecker_.UpdateFound()) {
      dialog.focus = kUpdateDownload;
    } else {
      dialog.focus = kUpdateCancel;
      Hide(&dialog, kUpdateDownload);
      const int pixels = DialogUnitsToPixelsY(200);
      MoveDialogControl(&dialog, kUpdateCancel, -pixels);
      ResizeDialog(&dialog, -pixels);
    }
    // A dialog that could not be shown (-1) chose nothing.
    return platform::Ui().RunDialog(dialog) > 0;
  } catch (...) {
    return false;
  }
}

bool CLibraryServices::ShowGpuInfoDialog(HWND parent) {
  try {
    const ResourceDialog* source = resources_.Dialog(kGpuInfoDialogId);
    if (!source) return true;
    GpuInfoDialog dialog;
    dialog.owner = parent;
    LoadDialogTemplate(*source, &dialog);
    IEffectLibrary* library = nullptr;
    if (IUnknown* provider = TranslationProvider()) {
      void* raw = nullptr;
      if (provider->QueryInterface(IID_IEffectLibrary, &raw) == S_OK) library = static_cast<IEffectLibrary*>(raw);
    }
    SetText(&dialog, kGpuReport, Utf8(BuildGpuReport(videoHost_, library)));
    if (library) library->Release();
    platform::Ui().RunDialog(dialog);
  } catch (...) {
  }
  return true;
}
