// The library object: the only way into the library.
#pragma once

#include <cstdint>

#include "LumaInterfaces.h"
#include "MultiLingual.h"
#include "platform/Sync.h"

// Counts the live library objects of the module.
class DLLDependentObject {
 public:
  DLLDependentObject();
  virtual ~DLLDependentObject();
  DLLDependentObject(const DLLDependentObject&) = delete;
  DLLDependentObject& operator=(const DLLDependentObject&) = delete;

  static int32_t LiveObjectCount();
};

class CLumaset final : public DLLDependentObject, public IEffectLibrary, public CMultiLingualBase {
 public:
  CLumaset();
  ~CLumaset() override;

  // IUnknown, shared by both interface pointers.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // IEffectLibrary
  const char* GetName() override;
  IVideoEffect* CreateEffect(int effectId) override;
  void ShowHelp(HWND owner, int topicId) override;
  ILibraryServices* GetLibraryServices() override;
  IFrameProcessor* CreateFrameProcessor() override;
  IPresetSaver* CreatePresetSaver() override;

 private:
  platform::RefCount refCount_{1};
};

// The module's own handle, kept when the module is attached.
HMODULE LibraryModuleHandle();
