#include <gtest/gtest.h>

#include "library/core/EffectTable.h"
#include "library/core/LibraryServices.h"
#include "library/core/Lumaset.h"

LUMA_EXPORT IEffectLibrary* GetEffectsLibrary();
LUMA_EXPORT bool CanUnloadDLLNow();

namespace {

TEST(LibraryObject, LiveCountAcrossTwoObjects) {
  ASSERT_TRUE(CanUnloadDLLNow());
  IEffectLibrary* a = GetEffectsLibrary();
  IEffectLibrary* b = GetEffectsLibrary();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_FALSE(CanUnloadDLLNow());

  // Effects and frame processors are not counted; only library objects.
  IVideoEffect* effect = a->CreateEffect(108);
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_FALSE(CanUnloadDLLNow());
  EXPECT_EQ(b->Release(), 0u);
  EXPECT_TRUE(CanUnloadDLLNow());
  if (effect) effect->Release();
}

TEST(LibraryObject, QueryInterfaceRules) {
  IEffectLibrary* library = GetEffectsLibrary();
  ASSERT_NE(library, nullptr);

  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(library->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(library));
  EXPECT_EQ(library->QueryInterface(IID_IEffectLibrary, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(library));

  // Other ids are always refused (IMultiLingual only without a language
  // file: see the language tests).
  for (const GUID& iid : {IID_IVideoEffect, IID_IFrameProcessor, IID_ILibraryServices}) {
    out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(library->QueryInterface(iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(library->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // Two successful queries added two references.
  EXPECT_EQ(library->Release(), 2u);
  EXPECT_EQ(library->Release(), 1u);
  EXPECT_EQ(library->Release(), 0u);
  EXPECT_TRUE(CanUnloadDLLNow());
}

TEST(LibraryObject, NameAndEffectIds) {
  IEffectLibrary* library = GetEffectsLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_STREQ(library->GetName(), "Korvane Lumaset for Vantor");
  for (int id : {0, 100, 121, -1}) EXPECT_EQ(library->CreateEffect(id), nullptr) << id;

  // Every built row answers with a new object named as the table says.
  for (const EffectTableRow* row = EffectTableBegin(); row != EffectTableEnd(); ++row) {
    IVideoEffect* first = library->CreateEffect(row->id);
    IVideoEffect* second = library->CreateEffect(row->id);
    if (!row->create) {
      EXPECT_EQ(first, nullptr) << row->id;
      continue;
    }
    ASSERT_NE(first, nullptr) << row->id;
    EXPECT_NE(first, second);
    EXPECT_STREQ(first->GetName(), row->displayName);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(second->Release(), 0u);
  }
  library->Release();
}

TEST(EffectTable, HoldsIds101To120InOrder) {
  int expected = 101;
  for (const EffectTableRow* row = EffectTableBegin(); row != EffectTableEnd(); ++row, ++expected) {
    EXPECT_EQ(row->id, expected);
    EXPECT_NE(row->displayName, nullptr);
    EXPECT_EQ(FindEffectRow(row->id), row);
  }
  EXPECT_EQ(expected, 121);
  EXPECT_STREQ(FindEffectRow(116)->displayName, "Image Mapper");
  EXPECT_EQ(FindEffectRow(121), nullptr);
}

TEST(LibraryServices, ServicesObjectDoesNotCountAndAnswersItsThreeInterfaces) {
  IEffectLibrary* library = GetEffectsLibrary();
  ASSERT_NE(library, nullptr);
  ILibraryServices* services = library->GetLibraryServices();
  ASSERT_NE(services, nullptr);
  EXPECT_EQ(services, library->GetLibraryServices());

  void* gpu = nullptr;
  ASSERT_EQ(services->QueryInterface(IID_ILibraryServicesGPU, &gpu), S_OK);
  ASSERT_NE(gpu, nullptr);
  // Released through the second interface pointer: the fixed answers.
  auto* second = static_cast<ILibraryServicesGPU*>(gpu);
  EXPECT_EQ(second->AddRef(), 2u);
  EXPECT_EQ(second->Release(), 1u);
  EXPECT_EQ(second->GetCropOverscan(), services->GetCropOverscan());

  void* gl = nullptr;
  EXPECT_EQ(services->QueryInterface(IID_ILibraryServicesGL, &gl), S_OK);
  EXPECT_NE(gl, nullptr);
  void* unknown = nullptr;
  EXPECT_EQ(services->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, static_cast<void*>(services));
  void* none = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(services->QueryInterface(IID_IEffectLibrary, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  library->Release();
}

TEST(LibraryServices, FirstInitWinsAndHostInfoIsReplaced) {
  CLibraryServices& services = CLibraryServices::Instance();
  services.ResetForTesting();
  int a = 0, b = 0;
  auto* first = reinterpret_cast<IUnknown*>(&a);
  auto* later = reinterpret_cast<IUnknown*>(&b);
  EXPECT_TRUE(services.Init(nullptr, first));
  EXPECT_FALSE(services.Init(reinterpret_cast<HMODULE>(&b), later));
  EXPECT_EQ(services.TranslationProvider(), first);
  EXPECT_EQ(services.Module(), nullptr);

  services.SetHostInfo({"First Host", u"first.chm", 0, 0});
  services.SetHostInfo({"Halvard Vantor", u"Lumacore.chm", 1, 7});
  EXPECT_STREQ(services.HostName(), "Halvard Vantor");
  EXPECT_EQ(std::u16string(services.HelpFile()), u"Lumacore.chm");
  services.SetHostInfo({nullptr, nullptr, 0, 0});
  EXPECT_EQ(services.HostName(), nullptr);
  EXPECT_EQ(services.HelpFile(), nullptr);

  EXPECT_EQ(services.AboutOptions(), 0x11u);
  services.SetAboutOptions(0x20, false);
  services.SetAboutOptions(0x01, true);
  EXPECT_EQ(services.AboutOptions(), 0x30u);
  services.ResetForTesting();
}

TEST(LibraryServices, ParseBuildDate) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"Sep 14 2010", 100914}, {"Jan 01 2026", 260101}, {"Dec 31 1999", 991231},
      {"Xyz 14 2010", 100014}, {"Sep 14 201", 0},       {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBuildDate(c.text), c.expected) << c.text;
  EXPECT_EQ(ParseBuildDate(nullptr), 0);
}

}  // namespace
