#include "ResourceModule.h"

#include <string>

#include "platform/Module.h"

bool CResourceModule::Load(const char* path) {
  Unload();
  if (!path || !*path) return false;
  HMODULE module = platform::LoadModule(path);
  if (!module) return false;
  module_ = module;
  dialog_ = reinterpret_cast<GetResourceDialogFn>(platform::GetSymbol(module, kGetResourceDialogName));
  bitmap_ = reinterpret_cast<GetResourceBitmapFn>(platform::GetSymbol(module, kGetResourceBitmapName));
  return true;
}

void CResourceModule::Unload() {
  if (module_) platform::FreeModule(module_);
  module_ = nullptr;
  dialog_ = nullptr;
  bitmap_ = nullptr;
}

const ResourceDialog* CResourceModule::Dialog(int32_t id) const {
  if (!dialog_) return nullptr;
  const ResourceDialog* d = dialog_(id);
  return d && d->id == id ? d : nullptr;
}

const ResourceBitmap* CResourceModule::Bitmap(int32_t id) const {
  if (!bitmap_) return nullptr;
  const ResourceBitmap* b = bitmap_(id);
  // A bitmap whose numbers do not describe its pixels is no bitmap.
  if (!b || b->id != id || !b->pixels || b->width <= 0 || b->height <= 0 || b->stride < b->width * 4) return nullptr;
  return b;
}
