#include "Lumaset.h"

#include <new>

#include "EffectTable.h"
#include "FrameProcessor.h"
#include "LibraryServices.h"
#include "PresetSaver.h"

namespace {
platform::RefCount g_liveObjectCount{0};
}

DLLDependentObject::DLLDependentObject() { platform::InterlockedIncrement(g_liveObjectCount); }
DLLDependentObject::~DLLDependentObject() { platform::InterlockedDecrement(g_liveObjectCount); }
int32_t DLLDependentObject::LiveObjectCount() { return g_liveObjectCount.load(std::memory_order_acquire); }

CLumaset::CLumaset() {
  CLibraryServices& services = CLibraryServices::Instance();
  services.Init(LibraryModuleHandle(), static_cast<IEffectLibrary*>(this));
  services.LibraryCreated(this);
  Load(LibraryModuleHandle());
}

CLumaset::~CLumaset() {
  // First of all: the services object must stop translating through us.
  CLibraryServices::Instance().LibraryDestroyed(this);
  Unload();
}

HRESULT CLumaset::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IEffectLibrary) {
    *out = static_cast<IEffectLibrary*>(this);
  } else if (iid == IID_IMultiLingual && loaded_) {
    *out = static_cast<IMultiLingual*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t CLumaset::AddRef() { return static_cast<uint32_t>(platform::InterlockedIncrement(refCount_)); }

uint32_t CLumaset::Release() {
  int32_t count = platform::InterlockedDecrement(refCount_);
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

const char* CLumaset::GetName() { return "Korvane Lumaset for Vantor"; }

IVideoEffect* CLumaset::CreateEffect(int effectId) {
  const EffectTableRow* row = FindEffectRow(effectId);
  if (!row || !row->create) return nullptr;
  try {
    return row->create();
  } catch (...) {
    return nullptr;
  }
}

void CLumaset::ShowHelp(HWND owner, int topicId) { CLibraryServices::Instance().ShowHelp(owner, topicId, false); }

ILibraryServices* CLumaset::GetLibraryServices() { return CLibraryServices::Instance().Services(); }

IFrameProcessor* CLumaset::CreateFrameProcessor() { return new (std::nothrow) FrameProcessor(); }

IPresetSaver* CLumaset::CreatePresetSaver() { return new (std::nothrow) CPresetSaver(); }
