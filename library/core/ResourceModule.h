// What the library asks of the resources module: dialog templates and
// bitmaps by id, as plain records that live as long as the module. The
// module is ours (modules/Lumares); a replacement must answer the same ids.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

// Dialog templates and bitmaps the library uses.
inline constexpr int32_t kAboutDialogId = 115;
inline constexpr int32_t kUpdateDialogId = 259;
inline constexpr int32_t kGpuInfoDialogId = 260;
inline constexpr int32_t kLogoBitmapId = 237;

enum ResourceControlKind : int32_t {
  kControlButton = 1,
  kControlDefaultButton = 2,
  kControlCheckBox = 3,
  kControlText = 4,      // static text
  kControlGroupBox = 5,
  kControlReport = 6,    // read-only multi-line text
};

// Positions and sizes in dialog units; texts UTF-8 (null: none).
struct ResourceControl {
  int32_t id;
  int32_t kind;  // ResourceControlKind
  const char* text;
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
};

struct ResourceDialog {
  int32_t id;
  const char* title;
  int16_t width;
  int16_t height;
  const char* fontName;
  int16_t fontPoints;
  int32_t controlCount;
  const ResourceControl* controls;
};

// 8-bit B, G, R, A with premultiplied alpha, rows top-down.
struct ResourceBitmap {
  int32_t id;
  int32_t width;
  int32_t height;
  int32_t stride;
  const uint8_t* pixels;
};

// The module's exports; null for an id it does not hold.
using GetResourceDialogFn = const ResourceDialog* (*)(int32_t id);
using GetResourceBitmapFn = const ResourceBitmap* (*)(int32_t id);
inline constexpr const char kGetResourceDialogName[] = "LumaresGetDialog";
inline constexpr const char kGetResourceBitmapName[] = "LumaresGetBitmap";

inline constexpr const char kResourceModuleName[] = "Lumares.so";

// The loaded module and its two look-ups. Records found through it are
// valid until Unload.
class CResourceModule {
 public:
  CResourceModule() = default;
  ~CResourceModule() { Unload(); }
  CResourceModule(const CResourceModule&) = delete;
  CResourceModule& operator=(const CResourceModule&) = delete;

  // Loads the module at `path` (UTF-8, the full path; no search by name).
  bool Load(const char* path);
  void Unload();
  bool Loaded() const { return module_ != nullptr; }
  HMODULE Handle() const { return module_; }

  const ResourceDialog* Dialog(int32_t id) const;
  const ResourceBitmap* Bitmap(int32_t id) const;

 private:
  HMODULE module_ = nullptr;
  GetResourceDialogFn dialog_ = nullptr;
  GetResourceBitmapFn bitmap_ = nullptr;
};
