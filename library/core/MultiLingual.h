// Translated user-interface texts: the library object's binding of the
// language module and file, and the helper that asks for a text with an
// English fallback.
#pragma once

#include <cstddef>

#include "LangParser.h"
#include "LumaInterfaces.h"

// The language module and file, looked for beside the library, then by
// their bare names.
inline constexpr const char kLanguageModuleName[] = "Lumalang.so";
inline constexpr const char16_t kLanguageFileName[] = u"Lumawords.xml";

// The IMultiLingual part of the library object: every look-up goes to the
// parser while a language file is loaded, and answers 0 otherwise.
class CMultiLingualBase : public IMultiLingual {
 public:
  int GetTextEx(const char* language, int table, const char* key, char16_t* buffer, int bufferLength, int flags,
                void* reserved) override;
  int GetText(const char* language, int table, const char* key, char16_t* buffer, int bufferLength) override;
  int GetCount() override;
  bool Check(void* argument) override;

  // Binds the module and the file from the library module's folder; the
  // result is whether a language file is loaded.
  bool Load(HMODULE libraryModule);
  // Releases the parser; frees the module unless it asks to stay.
  void Unload();
  bool IsLoaded() const { return loaded_; }

 protected:
  ~CMultiLingualBase() = default;

  ILangXMLParser* parser_ = nullptr;
  HMODULE module_ = nullptr;
  bool loaded_ = false;
};

// Translation tables.
enum TranslationTable : int {
  kTablePresets = 4,
  kTableAbout = 5,
  kTableUpdate = 8,
  kTableCommon = 10,
};

// A (table, key, English default) look-up through the provider's
// IMultiLingual. The result buffer is reused by every call: one helper per
// thread, results copied or shown at once.
class TranslationHelper {
 public:
  static constexpr size_t kTextLength = 2048;

  TranslationHelper();
  virtual ~TranslationHelper() = default;
  TranslationHelper(const TranslationHelper&) = delete;
  TranslationHelper& operator=(const TranslationHelper&) = delete;

  // Not reference counted: the caller keeps the provider alive while it is set.
  void SetProvider(IUnknown* provider, const char* language);
  // Two characters are a language code; anything else gives "en".
  void SetLanguage(const char* code);
  // The translation, else the default (the key when null); null key and
  // default give an empty text.
  const char16_t* Translate(int table, const char* key, const char* defaultText);
  // At most 2047 characters of the UTF-8 text.
  void SetFallbackText(const char* text);

  IUnknown* Provider() const { return provider_; }
  const char* Language() const { return language_; }
  const char16_t* Text() const { return text_; }

 private:
  char language_[4];
  char16_t text_[kTextLength];
  IUnknown* provider_ = nullptr;
};
