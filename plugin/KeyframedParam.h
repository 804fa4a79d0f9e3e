// One parameter kept as keyframes over the clip (positions 0..1), with the
// step and linear interpolators and the keyframe part of the settings blob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ByteStream.h"
#include "CustomUI.h"
#include "library/core/LumaInterfaces.h"

// Keys closer than this to a position are that position's key.
inline constexpr double kKeySnap = 0.00001;
// Positions closer than this to a segment's end take that end's value.
inline constexpr double kSegmentSnap = 0.000001;

// Bytes of one key in the settings blob.
inline constexpr size_t kStoredKeyBytes = 28;

class CKeyframedParam {
 public:
  CKeyframedParam();
  virtual ~CKeyframedParam() = default;
  CKeyframedParam(const CKeyframedParam&) = default;
  CKeyframedParam& operator=(const CKeyframedParam&) = default;

  // Appends the keys at 0.0 and 1.0 (value all zero, linear).
  void InitDefaultKeys();

  // Null for an index outside the list.
  KeyFrame* KeyAt(int index);
  const KeyFrame* KeyAt(int index) const;
  KeyFrame& FirstKey() { return keys_.front(); }
  KeyFrame& LastKey() { return keys_.back(); }

  // Keys in the list, the unset last key included.
  int ListSize() const { return static_cast<int>(keys_.size()); }
  // Keys the user set: the last key counts only once its value was set.
  int KeyCount() const;
  bool LastKeySet() const { return lastKeySet_; }

  bool FindBracket(double x, int* lower, int* upper) const;
  ParamValue ValueAt(const RenderTiming* timing);
  // The index of the key set, or -1 when the time lies outside the keys.
  int SetKey(const KeyFrame& key);
  void DeleteKey(int index);

 protected:
  std::vector<KeyFrame> keys_;  // sorted by time
  bool lastKeySet_ = false;
};

// The form the host object keeps; one per declared parameter.
class CKeyframedParamVantor : public CKeyframedParam {
 public:
  CKeyframedParamVantor() = default;
  CKeyframedParamVantor(const CKeyframedParamVantor& other) = default;
  CKeyframedParamVantor& operator=(const CKeyframedParamVantor& other) = default;
};

class KeyFrameInterpolationBase {
 public:
  virtual ~KeyFrameInterpolationBase() = default;
  virtual ParamValue InterpolatePoint(const KeyFrame& lower, const KeyFrame& upper, double t) const = 0;
  virtual ParamValue InterpolatePopup(const KeyFrame& lower, const KeyFrame& upper, double t) const = 0;
  virtual ParamValue InterpolateSlider(const KeyFrame& lower, const KeyFrame& upper, double t) const = 0;
  virtual ParamValue InterpolateColor(const KeyFrame& lower, const KeyFrame& upper, double t) const = 0;
  virtual ParamValue InterpolateCheckbox(const KeyFrame& lower, const KeyFrame& upper, double t) const = 0;
};

class KeyFrameInterpolationStep final : public KeyFrameInterpolationBase {
 public:
  ParamValue InterpolatePoint(const KeyFrame& lower, const KeyFrame& upper, double t) const override;
  ParamValue InterpolatePopup(const KeyFrame& lower, const KeyFrame& upper, double t) const override;
  ParamValue InterpolateSlider(const KeyFrame& lower, const KeyFrame& upper, double t) const override;
  ParamValue InterpolateColor(const KeyFrame& lower, const KeyFrame& upper, double t) const override;
  ParamValue InterpolateCheckbox(const KeyFrame& lower, const KeyFrame& upper, double t) const override;
};

class KeyFrameInterpolationLinear final : public KeyFrameInterpolationBase {
 public:
  ParamValue InterpolatePoint(const KeyFrame& lower, const KeyFrame& upper, double t) const override;
  ParamValue InterpolatePopup(const KeyFrame& lower, const KeyFrame& upper, double t) const override;
  ParamValue InterpolateSlider(const KeyFrame& lower, const KeyFrame& upper, double t) const override;
  ParamValue InterpolateColor(const KeyFrame& lower, const KeyFrame& upper, double t) const override;
  ParamValue InterpolateCheckbox(const KeyFrame& lower, const KeyFrame& upper, double t) const override;
};

// The render's place in the clip, 0..1, or -1 when the timing gives none.
double GetTimingPosition(const RenderTiming* timing);

ParamValue InterpolateSegment(double x, const KeyFrame& k0, const KeyFrame& k1);
ParamValue InterpolateKeys(const KeyFrameInterpolationBase& interpolator, double x, const KeyFrame& k0,
                           const KeyFrame& k1);
ParamValue InterpolateByType(const KeyFrameInterpolationBase& interpolator, double t, const KeyFrame& k0,
                             const KeyFrame& k1);
float Lerp(float a, float b, double t);
ParamValue HoldValue(const KeyFrame& lower, const KeyFrame& upper, double t);

// One key in its stored form: time, value, value2, type, the two modes.
bool WriteKeyFrame(ByteWriter& out, const KeyFrame& key);
bool ReadKeyFrame(ByteReader& in, KeyFrame* key);

// The keyframe part of the settings blob: per parameter in index order its
// index, its KeyCount and that many keys.
using ParamList = std::vector<CKeyframedParamVantor>;
size_t ParamDataSize(const ParamList& params);
bool WriteParams(const ParamList& params, uint8_t* buffer, size_t size);
// Applies the records that parse to `params`; stops at the first record whose
// counts do not fit the bytes left, so that parameter and all later ones keep
// what they had.
void RestoreParams(ParamList& params, const uint8_t* data, size_t size);
