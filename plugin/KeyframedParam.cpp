#include "KeyframedParam.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "SettingsBlobCodec.h"

namespace {

float FloatOf(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t BitsOf(float value) { return std::bit_cast<uint32_t>(value); }

const KeyFrameInterpolationStep kStep;
const KeyFrameInterpolationLinear kLinear;

}  // namespace

// ---------------------------------------------------------------------------
// CKeyframedParam
// ---------------------------------------------------------------------------

CKeyframedParam::CKeyframedParam() { InitDefaultKeys(); }

void CKeyframedParam::InitDefaultKeys() {
  KeyFrame key{};
  key.time = 0.0;
  key.segmentMode = kSegmentLinear;
  key.nextSegmentMode = kSegmentLinear;
  keys_.push_back(key);
  key.time = 1.0;
  keys_.push_back(key);
}

KeyFrame* CKeyframedParam::KeyAt(int index) {
  if (index < 0 || index >= ListSize()) return nullptr;
  return &keys_[static_cast<size_t>(index)];
}

const KeyFrame* CKeyframedParam::KeyAt(int index) const {
  if (index < 0 || index >= ListSize()) return nullptr;
  return &keys_[static_cast<size_t>(index)];
}

int CKeyframedParam::KeyCount() const { return ListSize() - (lastKeySet_ ? 0 : 1); }

bool CKeyframedParam::FindBracket(double x, int* lower, int* upper) const {
  int count = ListSize();
  int lo = 0;
  int hi = count - 1;
  bool found = false;
  // The keys stay sorted by time (SetKey inserts inside a bracket), so the
  // last segment t0 <= x <= t1 (a later one overrides an earlier) starts at
  // the last key not after x: found by bisection, which keeps restoring a
  // long list of keys in time order from being quadratic.
  if (count >= 2) {
    auto after = std::upper_bound(keys_.begin(), keys_.end(), x,
                                  [](double v, const KeyFrame& k) { return v < k.time; });
    int i = static_cast<int>(after - keys_.begin()) - 1;
    if (i > count - 2) i = count - 2;
    if (i >= 0) {
      const double t0 = keys_[static_cast<size_t>(i)].time;
      const double t1 = keys_[static_cast<size_t>(i) + 1].time;
      if (t0 <= x && x <= t1) {
        found = true;
        if (std::fabs(t0 - x) < kKeySnap) {
          lo = hi = i;
        } else if (std::fabs(t1 - x) < kKeySnap) {
          lo = hi = i + 1;
        } else {
          lo = i;
          hi = i + 1;
        }
      }
    }
  }
  if (lower) *lower = lo;
  if (upper) *upper = hi;
  return found;
}

ParamValue CKeyframedParam::ValueAt(const RenderTiming* timing) {
  double x = GetTimingPosition(timing);
  int lower = 0;
  int upper = 0;
  if (x < 0 || !FindBracket(x, &lower, &upper)) return ParamValue{0, 0, 0};
  int last = ListSize() - 1;
  // An unset last key carries the value of the key before it.
  if (!lastKeySet_ && upper == last) keys_[static_cast<size_t>(last)].value = keys_[static_cast<size_t>(last) - 1].value;
  if (lower == upper) return keys_[static_cast<size_t>(lower)].value;
  return InterpolateSegment(x, keys_[static_cast<size_t>(lower)], keys_[static_cast<size_t>(upper)]);
}

int CKeyframedParam::SetKey(const KeyFrame& key) {
  int lower = 0;
  int upper = 0;
  if (!FindBracket(key.time, &lower, &upper)) return -1;
  if (lower == upper) {
    keys_[static_cast<size_t>(lower)] = key;
    if (lower == ListSize() - 1) lastKeySet_ = true;
    return lower;
  }
  try {
    keys_.insert(keys_.begin() + upper, key);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return upper;
}

void CKeyframedParam::DeleteKey(int index) {
  int count = ListSize();
  if (index <= 0 || index >= count) return;
  size_t last = static_cast<size_t>(count) - 1;
  if (static_cast<size_t>(index) == last) {
    // The last key is never removed; it falls back to following its neighbour.
    lastKeySet_ = false;
    keys_[last].value = keys_[last - 1].value;
    return;
  }
  if (!lastKeySet_ && static_cast<size_t>(index) == last - 1) keys_[last].value = keys_[last - 1].value;
  keys_.erase(keys_.begin() + index);
}

// ---------------------------------------------------------------------------
// Interpolation
// ---------------------------------------------------------------------------

double GetTimingPosition(const RenderTiming* timing) {
  if (!timing) return -1;
  if (timing->flags & RenderTimingPosition) return timing->position;
  constexpr uint32_t timeAndDuration = RenderTimingTime | RenderTimingDuration;
  if ((timing->flags & timeAndDuration) == timeAndDuration) {
    // A clip without length has no place in it.
    if (timing->duration == 0) return -1;
    return timing->time / timing->duration;
  }
  return -1;
}

float Lerp(float a, float b, double t) { return static_cast<float>((1.0 - t) * a + t * b); }

ParamValue HoldValue(const KeyFrame& lower, const KeyFrame& upper, double t) {
  return t < 1.0 ? lower.value : upper.value;
}

ParamValue KeyFrameInterpolationStep::InterpolatePoint(const KeyFrame& lower, const KeyFrame& upper, double t) const {
  return HoldValue(lower, upper, t);
}
ParamValue KeyFrameInterpolationStep::InterpolatePopup(const KeyFrame& lower, const KeyFrame& upper, double t) const {
  return HoldValue(lower, upper, t);
}
ParamValue KeyFrameInterpolationStep::InterpolateSlider(const KeyFrame& lower, const KeyFrame& upper, double t) const {
  return HoldValue(lower, upper, t);
}
ParamValue KeyFrameInterpolationStep::InterpolateColor(const KeyFrame& lower, const KeyFrame& upper, double t) const {
  return HoldValue(lower, upper, t);
}
ParamValue KeyFrameInterpolationStep::InterpolateCheckbox(const KeyFrame& lower, const KeyFrame& upper,
                                                          double t) const {
  return HoldValue(lower, upper, t);
}

ParamValue KeyFrameInterpolationLinear::InterpolatePoint(const KeyFrame& lower, const KeyFrame& upper,
                                                         double t) const {
  ParamValue v = lower.value;
  v.value = BitsOf(Lerp(FloatOf(lower.value.value), FloatOf(upper.value.value), t));
  v.value2 = BitsOf(Lerp(FloatOf(lower.value.value2), FloatOf(upper.value.value2), t));
  return v;
}
ParamValue KeyFrameInterpolationLinear::InterpolatePopup(const KeyFrame& lower, const KeyFrame& upper,
                                                         double t) const {
  return HoldValue(lower, upper, t);
}
ParamValue KeyFrameInterpolationLinear::InterpolateSlider(const KeyFrame& lower, const KeyFrame& upper,
                                                          double t) const {
  ParamValue v = lower.value;
  v.value = BitsOf(Lerp(FloatOf(lower.value.value), FloatOf(upper.value.value), t));
  return v;
}
ParamValue KeyFrameInterpolationLinear::InterpolateColor(const KeyFrame& lower, const KeyFrame& upper,
                                                         double t) const {
  ParamValue v = lower.value;
  uint32_t packed = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    float a = static_cast<float>((lower.value.value >> shift) & 0xFF);
    float b = static_cast<float>((upper.value.value >> shift) & 0xFF);
    // Truncated toward zero; the clamp only keeps a stray t from leaving a byte.
    float mixed = std::clamp(Lerp(a, b, t), 0.0f, 255.0f);
    packed |= static_cast<uint32_t>(static_cast<int>(mixed)) << shift;
  }
  v.value = packed;
  return v;
}
ParamValue KeyFrameInterpolationLinear::InterpolateCheckbox(const KeyFrame& lower, const KeyFrame& upper,
                                                            double t) const {
  return HoldValue(lower, upper, t);
}

ParamValue InterpolateSegment(double x, const KeyFrame& k0, const KeyFrame& k1) {
  if (k1.segmentMode == kSegmentLinear) return InterpolateKeys(kLinear, x, k0, k1);
  return InterpolateKeys(kStep, x, k0, k1);
}

ParamValue InterpolateKeys(const KeyFrameInterpolationBase& interpolator, double x, const KeyFrame& k0,
                           const KeyFrame& k1) {
  if (std::fabs(x - k0.time) < kSegmentSnap) return k0.value;
  if (std::fabs(x - k1.time) < kSegmentSnap) return k1.value;
  double d = k1.time - k0.time;
  if (d > 0 && d <= 1) return InterpolateByType(interpolator, (x - k0.time) / d, k0, k1);
  return k0.value;
}

ParamValue InterpolateByType(const KeyFrameInterpolationBase& interpolator, double t, const KeyFrame& k0,
                             const KeyFrame& k1) {
  ParamValue result = k0.value;
  ParamValue v;
  switch (k0.value.type) {
    case ParamTypePoint:
      v = interpolator.InterpolatePoint(k0, k1, t);
      break;
    case ParamTypePopup:
      v = interpolator.InterpolatePopup(k0, k1, t);
      break;
    case ParamTypeSlider:
      v = interpolator.InterpolateSlider(k0, k1, t);
      break;
    case ParamTypeColor:
      v = interpolator.InterpolateColor(k0, k1, t);
      break;
    case ParamTypeCheckbox:
      v = interpolator.InterpolateCheckbox(k0, k1, t);
      break;
    default:
      return result;  // group entries hold no value
  }
  result.value = v.value;
  result.value2 = v.value2;
  return result;
}

// ---------------------------------------------------------------------------
// ParamSet
// ---------------------------------------------------------------------------

CKeyframedParamVantor* ParamSet::At(int index) {
  if (index < 0 || static_cast<size_t>(index) >= params_.size()) return nullptr;
  return &params_[static_cast<size_t>(index)];
}

void ParamSet::CommitBaseline() {
  ParamList copy = params_;
  baselineParams_.swap(copy);
}

void ParamSet::RevertToBaseline() {
  ParamList copy = baselineParams_;
  params_.swap(copy);
}

void ParamSet::Clear() {
  params_.clear();
  baselineParams_.clear();
  defaults_.clear();
}

void ParamSet::LoadParamDefaults(IVideoEffect* effect) {
  if (!effect) return;
  std::vector<ParamValue> values;
  try {
    ParamInfo info{};
    // Later declarations are asked for but dropped.
    for (int index = 0; index < std::numeric_limits<int>::max() && effect->GetParamInfo(index, &info); ++index) {
      if (values.size() < static_cast<size_t>(kMaxParams)) values.push_back(info.defaultValue);
      info = ParamInfo{};
    }
    CreateParams(static_cast<int>(values.size()), values.data());
    baselineParams_ = params_;
    defaults_ = std::move(values);
  } catch (const std::bad_alloc&) {
    Clear();
  }
}

void ParamSet::CreateParams(int count, const ParamValue* values) {
  params_.clear();
  if (count < 1 || !values) return;
  params_.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    CKeyframedParamVantor p;
    p.FirstKey().value = values[i];
    p.LastKey().value = values[i];
    params_.push_back(p);
  }
}

int ParamSet::GetParamDataSize() const {
  size_t size = ParamDataSize(params_);
  return size > static_cast<size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                      : static_cast<int>(size);
}

void ParamSet::WriteParamData(uint8_t* buffer, int size) const {
  if (size < 0) return;
  WriteParams(params_, buffer, static_cast<size_t>(size));
}

void ParamSet::RestoreParamData(int size, const uint8_t* data) {
  if (size <= 0 || !data) return;
  const size_t bytes = static_cast<size_t>(size);
  const size_t count = params_.size();
  try {
    if (IsOldParamForm(bytes, count)) {
      std::vector<ParamValue> stored;
      if (!ReadOldParamValues(data, bytes, count, static_cast<size_t>(kMaxParams), &stored)) return;
      std::vector<ParamValue> values;
      if (defaults_.size() == count) {
        values = defaults_;
      } else {
        for (CKeyframedParamVantor& p : params_) values.push_back(p.FirstKey().value);
      }
      // A value of another type belongs to another effect.
      for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].type == values[i].type) values[i] = stored[i];
      }
      // The baseline stays.
      CreateParams(static_cast<int>(values.size()), values.data());
      return;
    }
    RestoreParams(params_, data, bytes);
    // Keys of another type than the declaration come from another effect:
    // that parameter keeps its default.
    if (defaults_.size() == params_.size()) {
      for (size_t i = 0; i < params_.size(); ++i) {
        CKeyframedParamVantor& p = params_[i];
        bool fits = true;
        for (int k = 0; k < p.ListSize(); ++k) fits = fits && p.KeyAt(k)->value.type == defaults_[i].type;
        if (fits) continue;
        p = CKeyframedParamVantor();
        p.FirstKey().value = defaults_[i];
        p.LastKey().value = defaults_[i];
      }
    }
    baselineParams_ = params_;
  } catch (const std::bad_alloc&) {
    // What was restored so far stays.
  }
}
