// Our language module: one parser per call of GetLangXMLParser, reading the
// language file Lumawords.xml:
//   <Lumawords>
//     <language code="fr" name="Francais">
//       <table id="10"><text key="OK" text="OK"/></table>
//     </language>
//   </Lumawords>
// Texts are attributes so that their blanks and line breaks stay as written.

#include <atomic>
#include <cstring>
#include <algorithm>
#include <map>
#include <new>
#include <set>
#include <string>
#include <tuple>

#include <tinyxml.h>

#include "library/core/LangParser.h"
#include "platform/Utf.h"
#include "platform/FileRead.h"
#include "platform/XmlDepth.h"

namespace {

std::atomic<int32_t> g_liveParsers{0};

// Far more than any language file of ours; refused before reading.
constexpr size_t kMaxFileBytes = size_t{16} << 20;
constexpr int kMaxDepth = 16;

class LangParser final : public ILangXMLParser {
 public:
  LangParser() { g_liveParsers.fetch_add(1); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *out = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(count_.fetch_add(1) + 1); }
  uint32_t Release() override {
    int32_t left = count_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
  }

  void Clear() override {
    texts_.clear();
    languages_.clear();
  }

  bool LoadFile(const char16_t* path) override {
    try {
      if (!path) return false;
      std::string text;
      const std::string file = platform::Utf16ToUtf8(path, platform::Utf16Length(path));
      if (!platform::ReadRegularFile(file, kMaxFileBytes, &text)) return false;
      if (platform::XmlNestsDeeperThan(text, kMaxDepth)) return false;
      platform::PadForXmlParser(&text);
      TiXmlDocument doc;
      doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
      TiXmlElement* root = doc.FirstChildElement("Lumawords");
      if (doc.Error() || !root) return false;
      std::map<Key, std::u16string> texts;
      std::set<std::string> languages;
      for (TiXmlElement* l = root->FirstChildElement("language"); l; l = l->NextSiblingElement("language")) {
        const char* code = l->Attribute("code");
        if (!code || !*code) continue;
        languages.insert(code);
        for (TiXmlElement* t = l->FirstChildElement("table"); t; t = t->NextSiblingElement("table")) {
          int table = 0;
          if (t->QueryIntAttribute("id", &table) != TIXML_SUCCESS) continue;
          for (TiXmlElement* e = t->FirstChildElement("text"); e; e = e->NextSiblingElement("text")) {
            const char* key = e->Attribute("key");
            const char* value = e->Attribute("text");
            if (key && value) texts[{code, table, key}] = platform::Utf8ToUtf16(value, std::strlen(value));
          }
        }
      }
      if (languages.empty()) return false;
      texts_ = std::move(texts);
      languages_ = std::move(languages);
      return true;
    } catch (...) {
      return false;
    }
  }

  int GetTextEx(const char* language, int table, const char* key, char16_t* buffer, int bufferLength, int,
                void*) override {
    return GetText(language, table, key, buffer, bufferLength);
  }

  // Characters written, without the NUL; 0 when the file has no such text.
  int GetText(const char* language, int table, const char* key, char16_t* buffer, int bufferLength) override {
    if (!language || !key || !buffer || bufferLength < 1) return 0;
    try {
      auto it = texts_.find(Key{language, table, key});
      if (it == texts_.end()) return 0;
      const size_t n = std::min(it->second.size(), static_cast<size_t>(bufferLength - 1));
      std::memcpy(buffer, it->second.data(), n * sizeof(char16_t));
      buffer[n] = 0;
      return static_cast<int>(n);
    } catch (...) {
      return 0;
    }
  }

  // The number of languages in the file.
  int GetCount() override { return static_cast<int>(languages_.size()); }

  // Whether the file holds the language whose code (narrow text) is given.
  bool Check(void* argument) override {
    const char* code = static_cast<const char*>(argument);
    return code && languages_.count(code) != 0;
  }

 private:
  ~LangParser() { g_liveParsers.fetch_sub(1); }

  using Key = std::tuple<std::string, int, std::string>;
  std::atomic<int32_t> count_{1};
  std::map<Key, std::u16string> texts_;
  std::set<std::string> languages_;
};

}  // namespace

LUMA_EXPORT ILangXMLParser* GetLangXMLParser() {
  try {
    return new (std::nothrow) LangParser();
  } catch (...) {
    return nullptr;
  }
}

LUMA_EXPORT bool CanUnloadDLLNow() { return g_liveParsers.load() == 0; }
