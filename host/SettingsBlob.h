// The bytes a plug-in instance saves and restores: a header naming the
// plug-in, its preview resolution, then every parameter's keyframes. The host
// reads them to change parameter values before it hands them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/core/LumaInterfaces.h"

namespace host {

inline constexpr uint32_t kSettingsKindFilter = 0x20000;
inline constexpr uint32_t kSettingsKindMixer = 0x10000;
inline constexpr uint32_t kSettingsVersion = 0x10000;
inline constexpr size_t kStoredKeyBytes = 28;

struct StoredKey {
  double time = 0.0;  // position in the clip, 0..1
  ParamValue value{};
  int32_t segmentMode = 1;  // of the segment ending here: 1 linear, else step
  int32_t nextSegmentMode = 1;
};

struct StoredParam {
  int32_t index = 0;
  std::vector<StoredKey> keys;
};

struct StoredSettings {
  uint32_t kind = kSettingsKindFilter;
  std::u16string name;  // the plug-in's long name, without its NUL
  uint32_t version = kSettingsVersion;
  int32_t previewResolution = 0;
  std::vector<StoredParam> params;

  // The parameter with that index, or null.
  StoredParam* Find(int32_t index);
};

// Little-endian, field by field.
std::vector<uint8_t> EncodeSettings(const StoredSettings& settings);
// False with a message for bytes that do not hold whole records.
bool DecodeSettings(const uint8_t* data, size_t size, StoredSettings* out, std::string* error);

// One change to a parameter, as the command line gives it: the value from
// the start of the clip (no position; the parameter's keys are replaced), or
// a key at a position 0..1 (an existing key within 0.00001 is replaced).
struct ParamEdit {
  int32_t index = 0;
  std::string text;
  bool atPosition = false;
  double position = 0.0;
};

// A value of the same type as `like`, from text: slider "0.5", point
// "0.25,0.75", colour "#RRGGBB", pop-up item "2", check box "1"/"0"/"on"/"off".
// Groups hold no value.
bool ParseParamValue(const std::string& text, const ParamValue& like, ParamValue* out, std::string* error);

// Applies the edits in order; a parameter the settings do not hold, a value
// that does not parse or a parameter without keys is an error and changes
// nothing.
bool ApplyParamEdits(StoredSettings* settings, const std::vector<ParamEdit>& edits, std::string* error);

// The text ParseParamValue reads, for listings.
std::string FormatParamValue(const ParamValue& value);
const char* ParamTypeName(int32_t type);

}  // namespace host
