// One parameter kept as keyframes over the clip (positions 0..1), with the
// step and linear interpolators, and the parameters of a host object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CustomUI.h"
#include "library/core/LumaInterfaces.h"

// Keys closer than this to a position are that position's key.
inline constexpr double kKeySnap = 0.00001;
// Positions closer than this to a segment's end take that end's value.
inline constexpr double kSegmentSnap = 0.000001;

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

// The plug-ins keep at most this many parameters of an effect.
inline constexpr int kMaxParams = 100;

using ParamList = std::vector<CKeyframedParamVantor>;

// The keyframed parameters of one host object: one per declared parameter,
// the baseline copy the settings window goes back to, and their part of the
// settings blob (SettingsBlobCodec.h).
class ParamSet {
 public:
  // The defaults of the first kMaxParams declarations (later ones are asked
  // for and dropped), each as the first and the last key; the baseline takes
  // a copy. Nothing for a null effect.
  void LoadParamDefaults(IVideoEffect* effect);
  void CreateParams(int count, const ParamValue* values);

  int GetParamDataSize() const;
  // Nothing when the buffer is shorter than GetParamDataSize.
  void WriteParamData(uint8_t* buffer, int size) const;
  // Keyframe records or, for a section of exactly the older form's size, one
  // value per parameter. A parameter whose stored keys or value are of
  // another type than its declaration keeps its default, and so does every
  // parameter past a damaged record.
  void RestoreParamData(int size, const uint8_t* data);

  // Null for an index outside the list.
  CKeyframedParamVantor* At(int index);
  int Count() const { return static_cast<int>(params_.size()); }
  const ParamList& Params() const { return params_; }
  const ParamList& BaselineParams() const { return baselineParams_; }
  // The baseline takes a copy of the parameters (the settings window's
  // commit), or the parameters go back to it (its revert). Either is whole
  // or, when memory runs out, not at all.
  void CommitBaseline();
  void RevertToBaseline();
  void Clear();

 private:
  ParamList params_;
  ParamList baselineParams_;
  // The declared defaults, for parameters a damaged blob does not give.
  std::vector<ParamValue> defaults_;
};
