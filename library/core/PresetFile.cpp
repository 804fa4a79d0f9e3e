#include "PresetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <locale.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <tinyxml.h>

#include "platform/FileRead.h"
#include "platform/Utf.h"
#include "platform/XmlDepth.h"

namespace {

// The new file's text before the root's attributes and children are added.
constexpr const char kTemplate[] =
    "<?xml version=\"1.0\"  standalone='no' >\n"
    "<!-- Effect's Preset File -->\n"
    "<Preset>\n"
    "</Preset>";

constexpr int kMaxEntries = 100;
// Presets are a few kilobytes; anything far larger is not one.
constexpr size_t kMaxFileBytes = size_t{16} << 20;
// Root and parameters are two levels; elements inside a parameter are
// ignored, so some depth is allowed before the parser is kept off it.
constexpr int kMaxDepth = 256;

// The maker's effect-pack libraries and their product codes; compared byte
// for byte in this order.
struct ProductRow {
  const char* libraryName;
  const char* code;
};
constexpr ProductRow kProducts[] = {
    {"Korvane Lumaset for Vantor", "qzv"},  {"Korvane Lumaset for Orbis", "qzo"},
    {"Korvane Lumaset for Cadence", "qzc"}, {"Korvane Lumaset for Meridian", "qzm"},
    {"Korvane Lumaset Standalone", "qzs"},  {"Korvane Glowpack for Vantor", "gpv"},
    {"Korvane Glowpack for Orbis", "gpo"},  {"Korvane Glowpack for Cadence", "gpc"},
    {"Korvane Glowpack for Meridian", "gpm"}, {"Korvane Framekit for Vantor", "fkv"},
    {"Korvane Framekit for Orbis", "fko"},  {"Korvane Framekit for Cadence", "fkc"},
    {"Korvane Framekit for Meridian", "fkm"}, {"Korvane Tonefold for Vantor", "tfv"},
    {"Korvane Tonefold for Orbis", "tfo"},  {"Korvane Tonefold for Cadence", "tfc"},
    {"Korvane Tonefold for Meridian", "tfm"}, {"Korvane Keyline for Vantor", "klv"},
    {"Korvane Keyline for Orbis", "klo"},   {"Korvane Keyline for Cadence", "klc"},
};
static_assert(std::size(kProducts) == 20);

// "%f" and "%d" whatever the process's locale: a decimal comma would make
// files that other machines misread.
std::string FixedText(float v) {
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, static_cast<double>(v), std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}
std::string IntText(int32_t v) { return std::to_string(v); }

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// A leading number as a C scanner reads one (blanks and a sign first, text
// after it ignored), in the C locale; 0 when there is none. Integers out of
// range saturate.
int32_t ReadInt(const char* text) {
  if (!text) return 0;
  long long v = strtoll_l(text, nullptr, 10, CLocale());
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// A finite number past float's range reads as the infinity of its sign (a
// plain conversion of it is undefined).
float ReadFloat(const char* text) {
  if (!text) return 0.0f;
  const double v = strtod_l(text, nullptr, CLocale());
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// TinyXML's file save into a new file beside `path`, renamed over it once
// complete, so a failed or interrupted write leaves the old preset intact.
bool SaveReplacing(TiXmlDocument& doc, const char* path) {
  static std::atomic<unsigned> counter{0};
  const std::string tmp = std::string(path) + ".tmp-" + std::to_string(getpid()) + "-" +
                          std::to_string(counter.fetch_add(1));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  FILE* file = fdopen(fd, "w");
  if (!file) {
    ::close(fd);
    std::remove(tmp.c_str());
    return false;
  }
  bool ok = doc.SaveFile(file);
  ok = std::fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// A multi-byte character is never split.
void CopyPresetName(char (&field)[260], const char* text) {
  std::memset(field, 0, sizeof field);
  if (!text) return;
  size_t n = strnlen(text, sizeof field);
  if (n > sizeof field - 1) {
    n = sizeof field - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(field, text, n);
}

bool WritePresetFile(const char* path, const PresetRecord* record) {
  try {
    TiXmlDocument doc;
    doc.Parse(kTemplate, nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement* root = doc.FirstChildElement("Preset");
    if (!root || !record || !path) return false;
    // Fields are NUL-terminated by contract; a record that is not stops at
    // the field's end.
    auto text = [](const char (&field)[260]) { return std::string(field, strnlen(field, sizeof field)); };
    root->SetAttribute("Name", text(record->name));
    root->SetAttribute("LibraryName", text(record->libraryName));
    root->SetAttribute("EffectName", text(record->effectName));
    const int count = record->count < 0 ? 0 : (record->count > kMaxEntries ? kMaxEntries : record->count);
    for (int i = 0; i < count; ++i) {
      const ParamValue& v = record->params[i];
      TiXmlElement* e = new TiXmlElement("parameter");
      e->SetAttribute("type", IntText(v.type));
      switch (v.type) {
        case ParamTypePoint: {
          float x, y;
          std::memcpy(&x, &v.value, sizeof x);
          std::memcpy(&y, &v.value2, sizeof y);
          e->SetAttribute("x", FixedText(x));
          e->SetAttribute("y", FixedText(y));
          break;
        }
        case ParamTypePopup:
        case ParamTypeColor:
          e->SetAttribute("value", IntText(static_cast<int32_t>(v.value)));
          break;
        case ParamTypeSlider: {
          float f;
          std::memcpy(&f, &v.value, sizeof f);
          e->SetAttribute("value", FixedText(f));
          break;
        }
        case ParamTypeCheckbox:
          e->SetAttribute("value", (v.value & 0xFF) != 0 ? "1" : "0");
          break;
        default:
          break;
      }
      root->LinkEndChild(e);
    }
    return SaveReplacing(doc, path);
  } catch (...) {
    return false;
  }
}

bool ReadPresetFile(const char* path, PresetRecord* record) {
  if (!path || !record) return false;
  try {
    std::string text;
    if (!platform::ReadRegularFile(path, kMaxFileBytes, &text) || platform::XmlNestsDeeperThan(text, kMaxDepth)) {
      return false;
    }
    // Text that is not UTF-8 becomes U+FFFD: the parser would step over
    // what follows a broken sequence (a quote, an escape), so its names
    // would read differently after every save, or the save not at all.
    text = platform::Utf16ToUtf8(platform::Utf8ToUtf16(text));
    platform::PadForXmlParser(&text);
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) return false;
    TiXmlElement* root = doc.FirstChildElement("Preset");
    if (!root) return false;

    // Filled aside and handed over only when complete.
    PresetRecord read;
    std::memset(&read, 0, sizeof read);
    CopyPresetName(read.name, root->Attribute("Name"));
    CopyPresetName(read.libraryName, root->Attribute("LibraryName"));
    CopyPresetName(read.effectName, root->Attribute("EffectName"));
    // Every element after the first `parameter`, whatever its name, counts.
    for (TiXmlElement* e = root->FirstChildElement("parameter"); e; e = e->NextSiblingElement()) {
      ParamValue v{0, 0, ReadInt(e->Attribute("type"))};
      switch (v.type) {
        case ParamTypePoint: {
          float x = ReadFloat(e->Attribute("x")), y = ReadFloat(e->Attribute("y"));
          std::memcpy(&v.value, &x, sizeof x);
          std::memcpy(&v.value2, &y, sizeof y);
          break;
        }
        case ParamTypePopup:
        case ParamTypeColor:
          v.value = static_cast<uint32_t>(ReadInt(e->Attribute("value")));
          break;
        case ParamTypeSlider: {
          float f = ReadFloat(e->Attribute("value"));
          std::memcpy(&v.value, &f, sizeof f);
          break;
        }
        case ParamTypeCheckbox:
          v.value = ReadInt(e->Attribute("value")) != 0 ? 1u : 0u;
          break;
        default:
          break;
      }
      if (read.count < kMaxEntries) read.params[read.count++] = v;
    }
    if (read.count == 0) return false;
    std::memcpy(record, &read, sizeof read);
    return true;
  } catch (...) {
    return false;
  }
}

void BuildPresetExtension(char16_t* out, const char* libraryName, int effectId) {
  if (!out) return;
  std::memset(out, 0, kPresetExtensionChars * sizeof(char16_t));
  auto put = [out](const char* text) {
    size_t n = std::char_traits<char16_t>::length(out);
    for (; *text && n + 1 < kPresetExtensionChars; ++text) out[n++] = static_cast<char16_t>(*text);
  };
  if (!libraryName) {
    put("prs");
    return;
  }
  put("fxp");
  const char* code = "unk";
  for (const ProductRow& row : kProducts) {
    if (std::strcmp(row.libraryName, libraryName) == 0) {
      code = row.code;
      break;
    }
  }
  put(code);
  const char letter[2] = {static_cast<char>('a' + static_cast<int8_t>(static_cast<uint8_t>(effectId) - 100)), 0};
  put(letter);
}

bool MatchPresetToEffect(int effectId, IEffectLibrary* library, const PresetRecord* record) {
  if (!record) return false;
  if (!library) return record->count > 0;
  IVideoEffect* effect = library->CreateEffect(effectId);
  if (!effect) return false;
  bool match = false;
  const char* libraryName = library->GetName();
  const char* effectName = effect->GetName();
  if (libraryName && effectName && strncmp(record->libraryName, libraryName, sizeof record->libraryName) == 0 &&
      strlen(libraryName) < sizeof record->libraryName &&
      strncmp(record->effectName, effectName, sizeof record->effectName) == 0 &&
      strlen(effectName) < sizeof record->effectName) {
    match = true;
    for (int i = 0;; ++i) {
      ParamInfo info;
      std::memset(&info, 0, sizeof info);
      if (!effect->GetParamInfo(i, &info)) break;
      if (i >= record->count || i >= kMaxEntries || record->params[i].type != info.defaultValue.type) {
        match = false;
        break;
      }
    }
  }
  effect->Release();
  return match;
}
