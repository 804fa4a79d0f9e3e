#include "SettingsBlob.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace host {
namespace {

// Keys closer than this stand for one key, as the plug-ins snap them.
constexpr double kSameKey = 0.00001;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF64(std::vector<uint8_t>& out, double value) {
  uint64_t v = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), left_(data ? size : 0) {}
  size_t Left() const { return left_; }
  size_t Offset(const uint8_t* start) const { return static_cast<size_t>(data_ - start); }

  bool U32(uint32_t* out) {
    if (left_ < 4) return false;
    *out = static_cast<uint32_t>(data_[0]) | static_cast<uint32_t>(data_[1]) << 8 |
           static_cast<uint32_t>(data_[2]) << 16 | static_cast<uint32_t>(data_[3]) << 24;
    data_ += 4;
    left_ -= 4;
    return true;
  }
  bool I32(int32_t* out) {
    uint32_t v;
    if (!U32(&v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  bool F64(double* out) {
    if (left_ < 8) return false;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | data_[i];
    *out = std::bit_cast<double>(v);
    data_ += 8;
    left_ -= 8;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t left_;
};

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The whole text as one finite number.
bool ParseNumber(const std::string& text, double* out) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (*begin == '+') ++begin;  // from_chars takes no plus sign
  double v = 0;
  auto [stop, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || stop != end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParseFloat(const std::string& text, float* out) {
  double v;
  if (!ParseNumber(text, &v) || std::fabs(v) > std::numeric_limits<float>::max()) return false;
  *out = static_cast<float>(v);
  return true;
}

bool ParseUnsigned(const std::string& text, uint32_t* out) {
  if (text.empty()) return false;
  uint32_t v = 0;
  auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || stop != text.data() + text.size()) return false;
  *out = v;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

StoredParam* StoredSettings::Find(int32_t index) {
  for (StoredParam& p : params) {
    if (p.index == index) return &p;
  }
  return nullptr;
}

std::vector<uint8_t> EncodeSettings(const StoredSettings& s) {
  std::vector<uint8_t> out;
  PutU32(out, s.kind);
  PutU32(out, static_cast<uint32_t>((s.name.size() + 1) * 2));
  for (char16_t c : s.name) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  PutU32(out, s.version);
  PutU32(out, static_cast<uint32_t>(s.previewResolution));
  for (const StoredParam& p : s.params) {
    PutU32(out, static_cast<uint32_t>(p.index));
    PutU32(out, static_cast<uint32_t>(p.keys.size()));
    for (const StoredKey& k : p.keys) {
      PutF64(out, k.time);
      PutU32(out, k.value.value);
      PutU32(out, k.value.value2);
      PutU32(out, static_cast<uint32_t>(k.value.type));
      PutU32(out, static_cast<uint32_t>(k.segmentMode));
      PutU32(out, static_cast<uint32_t>(k.nextSegmentMode));
    }
  }
  return out;
}

bool DecodeSettings(const uint8_t* data, size_t size, StoredSettings* out, std::string* error) {
  if (!out) return Fail(error, "no settings to read into");
  if (!data || size == 0) return Fail(error, "the stored settings are empty");
  Reader r(data, size);
  StoredSettings s;
  uint32_t nameBytes = 0;
  if (!r.U32(&s.kind) || !r.U32(&nameBytes)) return Fail(error, "the stored settings end inside the header");
  if (nameBytes < 2 || nameBytes % 2 != 0 || nameBytes > r.Left()) {
    return Fail(error, "the stored settings give a name of " + std::to_string(nameBytes) + " bytes, which does not fit");
  }
  const uint8_t* name = data + 8;
  for (uint32_t i = 0; i + 2 < nameBytes; i += 2) {
    s.name.push_back(static_cast<char16_t>(name[i] | name[i + 1] << 8));
  }
  if (name[nameBytes - 2] != 0 || name[nameBytes - 1] != 0) {
    return Fail(error, "the name in the stored settings does not end with a NUL");
  }
  Reader rest(name + nameBytes, size - 8 - nameBytes);
  uint32_t preview = 0;
  if (!rest.U32(&s.version) || !rest.U32(&preview)) return Fail(error, "the stored settings end inside the header");
  s.previewResolution = static_cast<int32_t>(preview);
  while (rest.Left() > 0) {
    size_t at = rest.Offset(data);
    StoredParam p;
    int32_t count = 0;
    if (!rest.I32(&p.index) || !rest.I32(&count)) {
      return Fail(error, "the stored settings end inside a parameter record at byte " + std::to_string(at));
    }
    if (count < 0 || static_cast<size_t>(count) > rest.Left() / kStoredKeyBytes) {
      return Fail(error, "parameter record at byte " + std::to_string(at) + " claims " + std::to_string(count) +
                             " keys, more than the bytes that follow");
    }
    p.keys.resize(static_cast<size_t>(count));
    for (StoredKey& k : p.keys) {
      uint32_t type = 0, mode = 0, next = 0;
      rest.F64(&k.time);
      rest.U32(&k.value.value);
      rest.U32(&k.value.value2);
      rest.U32(&type);
      rest.U32(&mode);
      rest.U32(&next);
      k.value.type = static_cast<int32_t>(type);
      k.segmentMode = static_cast<int32_t>(mode);
      k.nextSegmentMode = static_cast<int32_t>(next);
    }
    s.params.push_back(std::move(p));
  }
  *out = std::move(s);
  return true;
}

const char* ParamTypeName(int32_t type) {
  switch (type) {
    case ParamTypePoint:
      return "point";
    case ParamTypePopup:
      return "pop-up";
    case ParamTypeSlider:
      return "slider";
    case ParamTypeColor:
      return "colour";
    case ParamTypeCheckbox:
      return "check box";
    case ParamTypeGroup:
      return "group";
    default:
      return "unknown";
  }
}

bool ParseParamValue(const std::string& text, const ParamValue& like, ParamValue* out, std::string* error) {
  ParamValue v = like;
  switch (like.type) {
    case ParamTypeSlider: {
      float f;
      if (!ParseFloat(text, &f)) return Fail(error, "\"" + text + "\" is not a number (the parameter is a slider)");
      v.value = std::bit_cast<uint32_t>(f);
      break;
    }
    case ParamTypePoint: {
      size_t comma = text.find(',');
      float x, y;
      if (comma == std::string::npos || !ParseFloat(text.substr(0, comma), &x) ||
          !ParseFloat(text.substr(comma + 1), &y)) {
        return Fail(error, "\"" + text + "\" is not a point X,Y (for example 0.25,0.75)");
      }
      v.value = std::bit_cast<uint32_t>(x);
      v.value2 = std::bit_cast<uint32_t>(y);
      break;
    }
    case ParamTypeColor: {
      int digits[6];
      bool ok = text.size() == 7 && text[0] == '#';
      for (int i = 0; ok && i < 6; ++i) ok = (digits[i] = HexDigit(text[static_cast<size_t>(i) + 1])) >= 0;
      if (!ok) return Fail(error, "\"" + text + "\" is not a colour #RRGGBB");
      uint32_t r = static_cast<uint32_t>(digits[0] * 16 + digits[1]);
      uint32_t g = static_cast<uint32_t>(digits[2] * 16 + digits[3]);
      uint32_t b = static_cast<uint32_t>(digits[4] * 16 + digits[5]);
      v.value = r | g << 8 | b << 16;
      break;
    }
    case ParamTypePopup: {
      uint32_t item;
      if (!ParseUnsigned(text, &item)) return Fail(error, "\"" + text + "\" is not an item number (0, 1, ...)");
      v.value = item;
      break;
    }
    case ParamTypeCheckbox: {
      if (text == "1" || text == "on" || text == "true") {
        v.value = 1;
      } else if (text == "0" || text == "off" || text == "false") {
        v.value = 0;
      } else {
        return Fail(error, "\"" + text + "\" is not a check box value (on, off, 1 or 0)");
      }
      break;
    }
    case ParamTypeGroup:
      return Fail(error, "the parameter is a group and holds no value");
    default:
      return Fail(error, "the parameter has an unknown type " + std::to_string(like.type));
  }
  *out = v;
  return true;
}

std::string FormatParamValue(const ParamValue& value) {
  char text[64];
  switch (value.type) {
    case ParamTypeSlider:
      std::snprintf(text, sizeof text, "%g", static_cast<double>(std::bit_cast<float>(value.value)));
      break;
    case ParamTypePoint:
      std::snprintf(text, sizeof text, "%g,%g", static_cast<double>(std::bit_cast<float>(value.value)),
                    static_cast<double>(std::bit_cast<float>(value.value2)));
      break;
    case ParamTypeColor:
      std::snprintf(text, sizeof text, "#%02X%02X%02X", value.value & 0xFF, value.value >> 8 & 0xFF,
                    value.value >> 16 & 0xFF);
      break;
    case ParamTypePopup:
    case ParamTypeCheckbox:
      std::snprintf(text, sizeof text, "%u", value.value);
      break;
    default:
      return "-";
  }
  return text;
}

bool ApplyParamEdits(StoredSettings* settings, const std::vector<ParamEdit>& edits, std::string* error) {
  if (!settings) return Fail(error, "no settings to change");
  StoredSettings changed = *settings;
  for (const ParamEdit& e : edits) {
    const std::string which = "parameter " + std::to_string(e.index);
    StoredParam* p = changed.Find(e.index);
    if (!p) {
      const size_t n = changed.params.size();
      return Fail(error, which + " does not exist; the effect has " +
                             (n == 0 ? std::string("no parameters")
                                     : n == 1 ? std::string("1 parameter (0)")
                                              : std::to_string(n) + " parameters (0 to " + std::to_string(n - 1) + ")"));
    }
    if (p->keys.empty()) return Fail(error, which + " has no stored keys to take its type from");
    if (e.atPosition && !(e.position >= 0.0 && e.position <= 1.0)) {
      return Fail(error, which + ": position " + std::to_string(e.position) + " lies outside 0..1");
    }
    ParamValue value;
    std::string why;
    if (!ParseParamValue(e.text, p->keys.front().value, &value, &why)) return Fail(error, which + ": " + why);
    StoredKey key;
    key.value = value;
    if (!e.atPosition) {
      p->keys.assign(1, key);
      continue;
    }
    key.time = e.position;
    auto same = std::find_if(p->keys.begin(), p->keys.end(),
                             [&](const StoredKey& k) { return std::fabs(k.time - e.position) < kSameKey; });
    if (same != p->keys.end()) {
      *same = key;
      continue;
    }
    auto after = std::find_if(p->keys.begin(), p->keys.end(), [&](const StoredKey& k) { return k.time > e.position; });
    p->keys.insert(after, key);
  }
  *settings = std::move(changed);
  return true;
}

}  // namespace host
