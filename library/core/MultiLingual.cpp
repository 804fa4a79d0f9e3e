#include "MultiLingual.h"

#include <cstring>

#include "common/strings/Settings.h"
#include "platform/Module.h"
#include "platform/Utf.h"

namespace {

// A module answering false to CanUnloadDLLNow stays loaded; true when freed.
bool FreeUnlessPinned(HMODULE module) {
  using CanUnloadFn = bool (*)();
  auto canUnload = reinterpret_cast<CanUnloadFn>(platform::GetSymbol(module, "CanUnloadDLLNow"));
  if (canUnload && !canUnload()) return false;
  platform::FreeModule(module);
  return true;
}

}  // namespace

int CMultiLingualBase::GetTextEx(const char* language, int table, const char* key, char16_t* buffer,
                                 int bufferLength, int flags, void* reserved) {
  if (!loaded_ || !parser_) return 0;
  return parser_->GetTextEx(language, table, key, buffer, bufferLength, flags, reserved);
}

int CMultiLingualBase::GetText(const char* language, int table, const char* key, char16_t* buffer, int bufferLength) {
  if (!loaded_ || !parser_) return 0;
  return parser_->GetText(language, table, key, buffer, bufferLength);
}

int CMultiLingualBase::GetCount() {
  if (!loaded_ || !parser_) return 0;
  return parser_->GetCount();
}

bool CMultiLingualBase::Check(void* argument) {
  if (!loaded_ || !parser_) return false;
  return parser_->Check(argument);
}

bool CMultiLingualBase::Load(HMODULE libraryModule) {
  loaded_ = false;
  if (parser_) return false;
  if (module_) {
    FreeUnlessPinned(module_);
    module_ = nullptr;
  }
  PathLibrary paths;
  const KWUnicodeString modulePath =
      GetModuleRelativePath(libraryModule, KWUnicodeString(kLanguageModuleName).GetBuffer());
  const KWUnicodeString filePath = GetModuleRelativePath(libraryModule, kLanguageFileName);

  HMODULE module = nullptr;
  if (modulePath.NotEmpty()) {
    module = platform::LoadModule(platform::Utf16ToUtf8(modulePath.GetBuffer(), modulePath.GetLength()));
  }
  if (!module) module = platform::LoadModule(kLanguageModuleName);
  if (!module) return false;
  module_ = module;

  auto get = reinterpret_cast<GetLangXMLParserFn>(platform::GetSymbol(module, kGetLangXMLParserName));
  if (!get) return false;
  parser_ = get();
  if (!parser_) return false;
  bool loaded = filePath.NotEmpty() && parser_->LoadFile(filePath.GetBuffer());
  if (!loaded) loaded = parser_->LoadFile(kLanguageFileName);
  loaded_ = loaded;
  return loaded_;
}

void CMultiLingualBase::Unload() {
  loaded_ = false;
  if (parser_) {
    parser_->Release();
    parser_ = nullptr;
  }
  if (module_ && FreeUnlessPinned(module_)) module_ = nullptr;
}

TranslationHelper::TranslationHelper() {
  std::memcpy(language_, "en", 3);
  language_[3] = 0;
  text_[0] = 0;
}

void TranslationHelper::SetProvider(IUnknown* provider, const char* language) {
  text_[0] = 0;
  provider_ = provider;
  SetLanguage(language);
}

void TranslationHelper::SetLanguage(const char* code) {
  std::memset(language_, 0, sizeof language_);
  if (code && code[0] && code[1] && !code[2]) {
    language_[0] = code[0];
    language_[1] = code[1];
  } else {
    std::memcpy(language_, "en", 2);
  }
}

const char16_t* TranslationHelper::Translate(int table, const char* key, const char* defaultText) {
  if (!defaultText) defaultText = key;
  text_[0] = 0;
  if (provider_) {
    void* out = nullptr;
    if (provider_->QueryInterface(IID_IMultiLingual, &out) == S_OK && out) {
      auto* lingual = static_cast<IMultiLingual*>(out);
      int got = lingual->GetText(language_, table, key, text_, static_cast<int>(kTextLength));
      lingual->Release();
      text_[kTextLength - 1] = 0;
      if (got > 0) return text_;
      text_[0] = 0;
    }
  }
  if (defaultText) SetFallbackText(defaultText);
  return text_;
}

void TranslationHelper::SetFallbackText(const char* text) {
  std::u16string wide = platform::Utf8ToUtf16(text ? text : "", text ? std::strlen(text) : 0);
  size_t n = wide.size() < kTextLength - 1 ? wide.size() : kTextLength - 1;
  std::memcpy(text_, wide.data(), n * sizeof(char16_t));
  text_[n] = 0;
}
