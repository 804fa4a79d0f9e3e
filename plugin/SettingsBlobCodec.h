// The settings blob the host stores for a plug-in instance, byte by byte,
// little-endian: the header (kind, name length, the long name in UTF-16 with
// its NUL, version, preview resolution), then the parameter section, either
// keyframe records (per parameter: index, key count, keys of 28 bytes) or,
// in blobs of the older form, one value of 12 bytes per parameter after a
// count. Every read checks the bytes that remain first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ByteStream.h"
#include "CustomUI.h"
#include "KeyframedParam.h"
#include "library/core/LumaInterfaces.h"

// `kind` words of the header.
inline constexpr uint32_t kBlobKindFilter = 0x20000;
inline constexpr uint32_t kBlobKindMixer = 0x10000;
inline constexpr uint32_t kBlobVersion = 0x10000;
// kind, nameBytes, then the name, version and preview resolution.
inline constexpr size_t kBlobFixedBytes = 16;
// One key of a keyframe record; one value of the older form.
inline constexpr size_t kStoredKeyBytes = 28;
inline constexpr size_t kStoredValueBytes = 12;

// ---------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------

// The whole blob: header with a name of `nameBytes`, then the parameters.
size_t SettingsBlobSize(size_t nameBytes, size_t paramBytes);

// Writes the header into the first 16 + nameBytes bytes of `block`; the
// name is `nameBytes` / 2 - 1 characters of `longName` and a NUL. False,
// nothing written, when the block is shorter.
bool WriteSettingsHeader(uint8_t* block, size_t size, uint32_t kind, const char16_t* longName, size_t nameBytes,
                         int32_t previewResolution);

// What a stored header gives a build whose long name is `nameBytes` long.
// The stored name length, name and version are not read: the parameters
// start where this build's own header ends.
struct StoredSettingsHeader {
  uint32_t kind = 0;
  int32_t previewResolution = 0;
  const uint8_t* paramData = nullptr;
  size_t paramBytes = 0;
};
// False for a blob shorter than this build's header.
bool ReadSettingsHeader(const uint8_t* data, size_t size, size_t nameBytes, StoredSettingsHeader* out);

// ---------------------------------------------------------------------------
// Keyframe records
// ---------------------------------------------------------------------------

// One key: time, value, value2, type, the two segment modes.
bool WriteKeyFrame(ByteWriter& out, const KeyFrame& key);
bool ReadKeyFrame(ByteReader& in, KeyFrame* key);

// Per parameter 8 bytes and 28 per counted key (an unset last key is not
// stored).
size_t ParamDataSize(const ParamList& params);
// False, nothing written, when the buffer is shorter than ParamDataSize.
bool WriteParams(const ParamList& params, uint8_t* buffer, size_t size);
// Applies the records that parse to `params` with SetKey (a key outside a
// parameter's span is dropped); a record whose index is not the next
// parameter's is left for the parameter it names. Stops at the first record
// whose counts do not fit the bytes left, so that parameter and all later
// ones keep what they had.
void RestoreParams(ParamList& params, const uint8_t* data, size_t size);

// ---------------------------------------------------------------------------
// The older form
// ---------------------------------------------------------------------------

// A parameter section of exactly a count word and one value per parameter.
bool IsOldParamForm(size_t size, size_t paramCount);
// The values of an older-form section, at most `maxCount` of them; false for
// a stored count below 1 or above `paramCount`.
bool ReadOldParamValues(const uint8_t* data, size_t size, size_t paramCount, size_t maxCount,
                        std::vector<ParamValue>* values);
