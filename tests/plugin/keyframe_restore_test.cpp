// Keys placed by bisection: the same brackets as the plain scan over every
// segment, and a long list of keys restored from a settings blob whole.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "plugin/KeyframedParam.h"

namespace {

// The bracket rule written out: every segment t0 <= x <= t1 is looked at and
// a later one overrides; keys within the snap distance are that key.
bool ScanBracket(const CKeyframedParam& p, double x, int* lower, int* upper) {
  int lo = 0, hi = p.ListSize() - 1;
  bool found = false;
  for (int i = 0; i + 1 < p.ListSize(); ++i) {
    const double t0 = p.KeyAt(i)->time, t1 = p.KeyAt(i + 1)->time;
    if (!(t0 <= x && x <= t1)) continue;
    found = true;
    if (std::fabs(t0 - x) < kKeySnap) {
      lo = hi = i;
    } else if (std::fabs(t1 - x) < kKeySnap) {
      lo = hi = i + 1;
    } else {
      lo = i, hi = i + 1;
    }
  }
  *lower = lo;
  *upper = hi;
  return found;
}

KeyFrame Key(double time, float value) {
  return {time, {std::bit_cast<uint32_t>(value), 0, ParamTypeSlider}, kSegmentLinear, kSegmentLinear};
}

TEST(KeyBrackets, BisectionFindsWhatTheScanFinds) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> unit(-0.1, 1.1);
  for (int round = 0; round < 200; ++round) {
    CKeyframedParam p;  // keys at 0 and 1
    // Keys in any order, with repeats and near-repeats within the snap.
    std::vector<double> placed;
    for (int k = 0; k < 40; ++k) {
      double t = unit(rng);
      if (!placed.empty() && rng() % 4 == 0) t = placed[rng() % placed.size()] + (rng() % 3 - 1) * 0.6 * kKeySnap;
      placed.push_back(t);
      p.SetKey(Key(t, static_cast<float>(k)));
    }
    std::vector<double> probes = placed;
    for (int k = 0; k < 60; ++k) probes.push_back(unit(rng));
    for (double t : std::vector<double>(probes)) {
      probes.push_back(t + 0.9 * kKeySnap);
      probes.push_back(t - 0.9 * kKeySnap);
      probes.push_back(std::nextafter(t, 2.0));
    }
    probes.insert(probes.end(), {0.0, 1.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity()});
    for (double x : probes) {
      int lo = -7, hi = -7, wantLo = -7, wantHi = -7;
      const bool found = p.FindBracket(x, &lo, &hi);
      ASSERT_EQ(found, ScanBracket(p, x, &wantLo, &wantHi)) << x;
      ASSERT_EQ(lo, wantLo) << x;
      ASSERT_EQ(hi, wantHi) << x;
    }
  }
}

// 100,000 keys in all, over four parameters (keys closer than the snap
// distance would be one key).
TEST(KeyBrackets, AHundredThousandKeysRestoreWhole) {
  constexpr int kParams = 4, kKeysEach = 25000;
  ParamSet saved;
  const ParamValue slider{std::bit_cast<uint32_t>(0.5f), 0, ParamTypeSlider};
  const std::vector<ParamValue> defaults(kParams, slider);
  saved.CreateParams(kParams, defaults.data());
  for (int i = 0; i < kParams; ++i)
    for (int k = 1; k <= kKeysEach; ++k) saved.At(i)->SetKey(Key(k / (kKeysEach + 1.0), static_cast<float>(k + i)));
  std::vector<uint8_t> blob(static_cast<size_t>(saved.GetParamDataSize()));
  saved.WriteParamData(blob.data(), static_cast<int>(blob.size()));

  ParamSet restored;
  restored.CreateParams(kParams, defaults.data());
  restored.RestoreParamData(static_cast<int>(blob.size()), blob.data());
  for (int i = 0; i < kParams; ++i) {
    const CKeyframedParamVantor& a = *saved.At(i);
    const CKeyframedParamVantor& b = *restored.At(i);
    ASSERT_EQ(a.ListSize(), kKeysEach + 2);
    ASSERT_EQ(b.ListSize(), a.ListSize());
    for (int k = 0; k < a.ListSize(); ++k) {
      // Copied out first: the packed records' fields are not aligned.
      const double ta = a.KeyAt(k)->time, tb = b.KeyAt(k)->time;
      const uint32_t va = a.KeyAt(k)->value.value, vb = b.KeyAt(k)->value.value;
      ASSERT_EQ(tb, ta) << k;
      ASSERT_EQ(vb, va) << k;
    }
  }
}

}  // namespace
