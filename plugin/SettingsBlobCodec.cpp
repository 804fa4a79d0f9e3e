#include "SettingsBlobCodec.h"

size_t SettingsBlobSize(size_t nameBytes, size_t paramBytes) { return kBlobFixedBytes + nameBytes + paramBytes; }

bool WriteSettingsHeader(uint8_t* block, size_t size, uint32_t kind, const char16_t* longName, size_t nameBytes,
                         int32_t previewResolution) {
  if (!block || nameBytes < 2 || nameBytes % 2 != 0 || nameBytes > UINT32_MAX || size < kBlobFixedBytes + nameBytes)
    return false;
  ByteWriter out(block, size);
  out.WriteU32(kind);
  out.WriteU32(static_cast<uint32_t>(nameBytes));
  const size_t characters = nameBytes / 2 - 1;
  for (size_t i = 0; i <= characters; ++i) {
    const uint16_t c = i < characters && longName ? static_cast<uint16_t>(longName[i]) : 0;
    out.WriteU16(c);
  }
  out.WriteU32(kBlobVersion);
  out.WriteI32(previewResolution);
  return true;
}

bool ReadSettingsHeader(const uint8_t* data, size_t size, size_t nameBytes, StoredSettingsHeader* out) {
  if (!data || !out || size < kBlobFixedBytes + nameBytes) return false;
  StoredSettingsHeader h;
  ByteReader(data, size).ReadU32(&h.kind);
  ByteReader(data + 12 + nameBytes, 4).ReadI32(&h.previewResolution);
  h.paramData = data + kBlobFixedBytes + nameBytes;
  h.paramBytes = size - kBlobFixedBytes - nameBytes;
  *out = h;
  return true;
}

bool WriteKeyFrame(ByteWriter& out, const KeyFrame& key) {
  if (out.Remaining() < kStoredKeyBytes) return false;
  out.WriteF64(key.time);
  out.WriteU32(key.value.value);
  out.WriteU32(key.value.value2);
  out.WriteI32(key.value.type);
  out.WriteI32(key.segmentMode);
  out.WriteI32(key.nextSegmentMode);
  return true;
}

bool ReadKeyFrame(ByteReader& in, KeyFrame* key) {
  if (in.Remaining() < kStoredKeyBytes) return false;
  KeyFrame k{};
  in.ReadF64(&k.time);
  in.ReadU32(&k.value.value);
  in.ReadU32(&k.value.value2);
  in.ReadI32(&k.value.type);
  in.ReadI32(&k.segmentMode);
  in.ReadI32(&k.nextSegmentMode);
  *key = k;
  return true;
}

size_t ParamDataSize(const ParamList& params) {
  size_t size = 0;
  for (const CKeyframedParamVantor& p : params) size += 8 + kStoredKeyBytes * static_cast<size_t>(p.KeyCount());
  return size;
}

bool WriteParams(const ParamList& params, uint8_t* buffer, size_t size) {
  if (!buffer || size < ParamDataSize(params)) return false;
  ByteWriter out(buffer, size);
  for (size_t i = 0; i < params.size(); ++i) {
    const CKeyframedParamVantor& p = params[i];
    int count = p.KeyCount();
    out.WriteI32(static_cast<int32_t>(i));
    out.WriteI32(count);
    // An unset last key is not stored.
    for (int k = 0; k < count; ++k) WriteKeyFrame(out, *p.KeyAt(k));
  }
  return true;
}

void RestoreParams(ParamList& params, const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  for (size_t i = 0; i < params.size(); ++i) {
    int32_t index;
    if (!in.PeekI32(&index)) return;
    // A record of another index is left for the next parameter.
    if (index < 0 || static_cast<size_t>(index) != i) continue;
    in.Skip(4);
    int32_t keyCount;
    if (!in.ReadI32(&keyCount)) return;
    if (keyCount < 0 || static_cast<uint64_t>(keyCount) * kStoredKeyBytes > in.Remaining()) return;
    for (int32_t k = 0; k < keyCount; ++k) {
      KeyFrame key;
      ReadKeyFrame(in, &key);
      params[i].SetKey(key);  // a key outside the list's span is dropped
    }
  }
}

bool IsOldParamForm(size_t size, size_t paramCount) { return size == kStoredValueBytes * paramCount + 4; }

bool ReadOldParamValues(const uint8_t* data, size_t size, size_t paramCount, size_t maxCount,
                        std::vector<ParamValue>* values) {
  if (!values) return false;
  ByteReader in(data, size);
  int32_t stored = 0;
  if (!in.ReadI32(&stored) || stored < 1 || static_cast<size_t>(stored) > paramCount) return false;
  values->clear();
  for (int32_t i = 0; i < stored && static_cast<size_t>(i) < maxCount; ++i) {
    ParamValue v{};
    if (!in.ReadU32(&v.value) || !in.ReadU32(&v.value2) || !in.ReadI32(&v.type)) return false;
    values->push_back(v);
  }
  return true;
}
