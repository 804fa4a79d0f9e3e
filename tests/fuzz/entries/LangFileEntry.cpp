// Any bytes as a language file, read by the language module beside the
// program. A parser keeps what it read from a good file when a damaged one
// is refused; texts come back cut to the caller's buffer.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzEntries.h"
#include "library/core/LangParser.h"
#include "platform/Module.h"

namespace fuzz {
namespace {

constexpr char kGoodFile[] =
    "<Lumawords><language code=\"en\" name=\"English\">"
    "<table id=\"7\"><text key=\"K\" text=\"kept text\"/></table></language></Lumawords>";
constexpr char16_t kKeptText[] = u"kept text";

GetLangXMLParserFn ParserFactory() {
  static const GetLangXMLParserFn factory = [] {
    HMODULE module = platform::LoadModule(ProgramDir() + "/Lumalang" + platform::kModuleSuffix);
    return module ? reinterpret_cast<GetLangXMLParserFn>(platform::GetSymbol(module, kGetLangXMLParserName))
                  : nullptr;
  }();
  return factory;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool KeepsGoodText(ILangXMLParser* parser) {
  char16_t buffer[32] = {};
  return parser->GetCount() == 1 && parser->Check(const_cast<char*>("en")) &&
         parser->GetText("en", 7, "K", buffer, 32) == static_cast<int>(std::char_traits<char16_t>::length(kKeptText)) &&
         std::u16string(buffer) == kKeptText;
}

const char* Check(ILangXMLParser* parser, const uint8_t* data, size_t size) {
  static const std::string good = ScratchDir() + "/good.xml";
  static const std::string input = ScratchDir() + "/input.xml";
  if (!WriteWholeFile(good, reinterpret_cast<const uint8_t*>(kGoodFile), sizeof kGoodFile - 1) ||
      !WriteWholeFile(input, data, size)) {
    return "the language files could not be written";
  }
  if (!parser->LoadFile(Wide(good).c_str()) || !KeepsGoodText(parser)) return "the good language file does not read";
  if (!parser->LoadFile(Wide(input).c_str())) {
    return KeepsGoodText(parser) ? nullptr : "a refused language file lost what was read before";
  }
  if (parser->GetCount() < 1) return "a language file was taken without a language";
  // Every text the bytes might name, into buffers of exactly the size given.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  for (size_t at = text.find('"'); at != std::string::npos && words.size() < 12;) {
    size_t end = text.find('"', at + 1);
    if (end == std::string::npos) break;
    words.push_back(text.substr(at + 1, end - at - 1));
    at = text.find('"', end + 1);
  }
  for (const std::string& language : words) {
    for (const std::string& key : words) {
      for (int table : {7, 10}) {
        for (int length : {1, 2, 9}) {
          std::vector<char16_t> buffer(static_cast<size_t>(length));
          int got = parser->GetText(language.c_str(), table, key.c_str(), buffer.data(), length);
          if (got < 0 || got >= length || buffer[static_cast<size_t>(got)] != 0) return "a text overran its buffer";
        }
      }
    }
  }
  return nullptr;
}

}  // namespace

const char* LangFileEntry(const uint8_t* data, size_t size) {
  GetLangXMLParserFn factory = ParserFactory();
  if (!factory) return "the language module does not load";
  ILangXMLParser* parser = factory();
  if (!parser) return "the language module made no parser";
  const char* fault = Check(parser, data, size);
  parser->Release();
  return fault;
}

}  // namespace fuzz
