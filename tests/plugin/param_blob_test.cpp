// The keyframe part of the settings blob: its byte layout, the older value
// form, and damaged or random blobs, which must never be read past their end.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "PluginTestSupport.h"
#include "plugin/SettingsBlobCodec.h"
#include "plugin/VHost.h"

namespace {

using namespace plugintest;

struct KeyState {
  std::vector<KeyFrame> keys;
  bool lastSet;
};

std::vector<KeyState> Snapshot(const ParamList& params) {
  std::vector<KeyState> out;
  for (const CKeyframedParamVantor& p : params) {
    KeyState s{{}, p.LastKeySet()};
    for (int i = 0; i < p.ListSize(); ++i) s.keys.push_back(*p.KeyAt(i));
    out.push_back(s);
  }
  return out;
}

bool SameKeys(const KeyState& a, const KeyState& b) {
  if (a.lastSet != b.lastSet || a.keys.size() != b.keys.size()) return false;
  return std::memcmp(a.keys.data(), b.keys.data(), a.keys.size() * sizeof(KeyFrame)) == 0;
}

std::vector<uint8_t> Write(const VHost& host) {
  std::vector<uint8_t> bytes(static_cast<size_t>(host.Parameters().GetParamDataSize()));
  host.Parameters().WriteParamData(bytes.data(), static_cast<int>(bytes.size()));
  return bytes;
}

void PutI32(std::vector<uint8_t>& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

class ParamBlob : public ::testing::Test {
 protected:
  void SetUp() override {
    library_.defaults = {Slider(0.1f), Slider(0.2f), Point(0.3f, 0.4f), Color(0x123456), Slider(0.5f)};
  }

  // A host object whose parameters carry some keys of their own.
  void Edit(VHost& host) {
    ParamValue* v = nullptr;
    RenderTiming at = AtPosition(0.25);
    ASSERT_TRUE(host.SetKeyAt(0, &at, &v));
    *v = Slider(0.9f);
    at = AtPosition(1.0);
    ASSERT_TRUE(host.SetKeyAt(0, &at, &v));
    *v = Slider(0.7f);
    at = AtPosition(0.5);
    ASSERT_TRUE(host.SetKeyAt(2, &at, &v));
    *v = Point(0.8f, 0.1f);
    at = AtPosition(0.75);
    ASSERT_TRUE(host.SetKeyAt(3, &at, &v));
    *v = Color(0xABCDEF);
  }

  RegistrySandbox registry_;
  TestLibrary library_;
};

TEST_F(ParamBlob, WritesEachKeyFieldByFieldLittleEndian) {
  LibraryBinding bind(&library_);
  VHost host(kTestEffectId);
  host.Init(nullptr, nullptr);
  // Five parameters with their last key set: 5 x (8 + 2 x 28) bytes.
  for (int i = 0; i < 5; ++i) {
    ParamValue* v = nullptr;
    RenderTiming end = AtPosition(1.0);
    ASSERT_TRUE(host.SetKeyAt(i, &end, &v));
    *v = Slider(0.5f);
  }
  EXPECT_EQ(host.Parameters().GetParamDataSize(), 320);

  std::vector<uint8_t> bytes = Write(host);
  ASSERT_EQ(bytes.size(), 320u);
  auto i32 = [&](size_t at) {
    return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                static_cast<uint32_t>(bytes[at + 3]) << 24);
  };
  auto f64 = [&](size_t at) {
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = v << 8 | bytes[at + static_cast<size_t>(k)];
    return std::bit_cast<double>(v);
  };
  // Parameter 1: index, key count, then {time, value, value2, type, modes}.
  size_t p1 = 64;
  EXPECT_EQ(i32(p1), 1);
  EXPECT_EQ(i32(p1 + 4), 2);
  EXPECT_EQ(f64(p1 + 8), 0.0);
  EXPECT_EQ(static_cast<uint32_t>(i32(p1 + 16)), std::bit_cast<uint32_t>(0.2f));
  EXPECT_EQ(i32(p1 + 20), 0);
  EXPECT_EQ(i32(p1 + 24), ParamTypeSlider);
  EXPECT_EQ(i32(p1 + 28), 1);
  EXPECT_EQ(i32(p1 + 32), 1);
  EXPECT_EQ(f64(p1 + 36), 1.0);
  EXPECT_EQ(static_cast<uint32_t>(i32(p1 + 44)), std::bit_cast<uint32_t>(0.5f));

  // Too small a buffer is left alone.
  std::vector<uint8_t> small(319, 0xEE);
  host.Parameters().WriteParamData(small.data(), static_cast<int>(small.size()));
  EXPECT_EQ(small, std::vector<uint8_t>(319, 0xEE));
}

TEST_F(ParamBlob, RoundTripKeepsKeysAndUnsetLastKeys) {
  LibraryBinding bind(&library_);
  VHost a(kTestEffectId);
  a.Init(nullptr, nullptr);
  Edit(a);
  std::vector<uint8_t> bytes = Write(a);
  // An unset last key is not written: 8 + 28 x KeyCount per parameter.
  size_t expected = 0;
  for (const CKeyframedParamVantor& p : a.Parameters().Params()) expected += 8 + 28 * static_cast<size_t>(p.KeyCount());
  EXPECT_EQ(bytes.size(), expected);

  VHost b(kTestEffectId);
  b.Init(nullptr, nullptr);
  b.Parameters().RestoreParamData(static_cast<int>(bytes.size()), bytes.data());
  std::vector<KeyState> want = Snapshot(a.Parameters().Params());
  std::vector<KeyState> got = Snapshot(b.Parameters().Params());
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(b.GetKeyCount(static_cast<int>(i)), a.GetKeyCount(static_cast<int>(i))) << i;
    // Unset last keys differ only in the value they followed.
    for (size_t k = 0; k + (want[i].lastSet ? 0 : 1) < want[i].keys.size(); ++k) {
      EXPECT_EQ(std::memcmp(&got[i].keys[k], &want[i].keys[k], sizeof(KeyFrame)), 0) << i << "/" << k;
    }
  }
  // The restored state is the new baseline.
  std::vector<KeyState> baseline = Snapshot(b.Parameters().BaselineParams());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(SameKeys(baseline[i], got[i])) << i;
}

TEST_F(ParamBlob, OlderValueForm) {
  LibraryBinding bind(&library_);
  const ParamValue stored[] = {Slider(0.9f), Slider(0.8f), Point(0.1f, 0.2f), Color(0xFF), Slider(0.6f)};
  auto oldBlob = [&](int32_t count) {
    std::vector<uint8_t> b;
    PutI32(b, count);
    for (const ParamValue& v : stored) {
      PutI32(b, static_cast<int32_t>(v.value));
      PutI32(b, static_cast<int32_t>(v.value2));
      PutI32(b, v.type);
    }
    return b;
  };
  struct Case {
    int32_t count;
    int restored;  // parameters that take the stored value; the rest keep defaults
  };
  const Case cases[] = {{5, 5}, {3, 3}, {1, 1}, {0, 0}, {-1, 0}, {6, 0}, {std::numeric_limits<int32_t>::max(), 0}};
  for (const Case& c : cases) {
    VHost host(kTestEffectId);
    host.Init(nullptr, nullptr);
    std::vector<uint8_t> blob = oldBlob(c.count);
    ASSERT_EQ(blob.size(), 12u * 5 + 4);
    host.Parameters().RestoreParamData(static_cast<int>(blob.size()), blob.data());
    ASSERT_EQ(host.Parameters().Params().size(), 5u) << c.count;
    for (int i = 0; i < 5; ++i) {
      const CKeyframedParamVantor& p = host.Parameters().Params()[static_cast<size_t>(i)];
      ParamValue want = i < c.restored ? stored[i] : library_.defaults[static_cast<size_t>(i)];
      EXPECT_EQ(p.ListSize(), 2) << c.count << "/" << i;
      EXPECT_TRUE(SameValue(p.KeyAt(0)->value, want)) << c.count << "/" << i;
      EXPECT_TRUE(SameValue(p.KeyAt(1)->value, want)) << c.count << "/" << i;
      // The older form leaves the baseline at the declared defaults.
      EXPECT_TRUE(SameValue(host.Parameters().BaselineParams()[static_cast<size_t>(i)].KeyAt(0)->value,
                            library_.defaults[static_cast<size_t>(i)]));
    }
  }
}

TEST_F(ParamBlob, DamagedBlobsStopAtTheDamage) {
  LibraryBinding bind(&library_);
  VHost source(kTestEffectId);
  source.Init(nullptr, nullptr);
  Edit(source);
  std::vector<uint8_t> good = Write(source);
  std::vector<KeyState> edited = Snapshot(source.Parameters().Params());

  VHost plain(kTestEffectId);
  plain.Init(nullptr, nullptr);
  std::vector<KeyState> defaults = Snapshot(plain.Parameters().Params());

  // Where each parameter's record starts in the good blob.
  std::vector<size_t> starts;
  for (size_t at = 0, i = 0; i < source.Parameters().Params().size(); ++i) {
    starts.push_back(at);
    at += 8 + 28 * static_cast<size_t>(source.Parameters().Params()[i].KeyCount());
  }
  auto withWord = [&](size_t at, int32_t v) {
    std::vector<uint8_t> b = good;
    for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> blob;
    int restored;  // parameters 0 .. restored - 1 come back edited, the rest keep defaults
  };
  std::vector<Case> cases = {
      {"whole", good, 5},
      {"cut inside the third record", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(starts[2] + 20)), 2},
      {"cut after a key count", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(starts[3] + 8)), 3},
      {"cut inside an index", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(starts[1] + 2)), 1},
      {"negative key count", withWord(starts[2] + 4, -1), 2},
      {"huge key count", withWord(starts[2] + 4, std::numeric_limits<int32_t>::max()), 2},
      {"key count one too many", withWord(starts[4] + 4, source.Parameters().Params()[4].KeyCount() + 1), 4},
      {"three bytes", {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    VHost host(kTestEffectId);
    host.Init(nullptr, nullptr);
    host.Parameters().RestoreParamData(static_cast<int>(c.blob.size()), c.blob.data());
    std::vector<KeyState> got = Snapshot(host.Parameters().Params());
    for (size_t i = 0; i < got.size(); ++i) {
      const KeyState& want = static_cast<int>(i) < c.restored ? edited[i] : defaults[i];
      // Compare the keys a user set; an unset last key only follows.
      EXPECT_EQ(got[i].lastSet, want.lastSet) << c.name << " param " << i;
      ASSERT_EQ(got[i].keys.size(), want.keys.size()) << c.name << " param " << i;
      for (size_t k = 0; k + 1 < want.keys.size(); ++k) {
        EXPECT_EQ(std::memcmp(&got[i].keys[k], &want.keys[k], sizeof(KeyFrame)), 0) << c.name << " param " << i;
      }
    }
  }
}

TEST_F(ParamBlob, RecordOfAnotherIndexIsLeftForALaterParameter) {
  LibraryBinding bind(&library_);
  std::vector<uint8_t> blob;
  PutI32(blob, 3);  // a record for parameter 3 only
  PutI32(blob, 1);
  KeyFrame key = Key(0.5, Color(0x00FF00));
  std::vector<uint8_t> bytes(28);
  ByteWriter out(bytes.data(), bytes.size());
  ASSERT_TRUE(WriteKeyFrame(out, key));
  blob.insert(blob.end(), bytes.begin(), bytes.end());

  VHost host(kTestEffectId);
  host.Init(nullptr, nullptr);
  host.Parameters().RestoreParamData(static_cast<int>(blob.size()), blob.data());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(host.GetKeyCount(i), i == 3 ? 2 : 1) << i;
  KeyFrame got{};
  ASSERT_TRUE(host.GetKey(3, 1, &got));
  EXPECT_EQ(TimeOf(got), 0.5);
  EXPECT_EQ(got.value.value, 0x00FF00u);
}

TEST_F(ParamBlob, KeysThatCannotBePlacedAreDropped) {
  LibraryBinding bind(&library_);
  std::vector<uint8_t> blob;
  PutI32(blob, 0);
  PutI32(blob, 4);
  const double times[] = {std::nan(""), 1.5, -0.25, 0.5};
  for (double t : times) {
    std::vector<uint8_t> bytes(28);
    ByteWriter out(bytes.data(), bytes.size());
    WriteKeyFrame(out, Key(t, Slider(0.9f)));
    blob.insert(blob.end(), bytes.begin(), bytes.end());
  }
  VHost host(kTestEffectId);
  host.Init(nullptr, nullptr);
  host.Parameters().RestoreParamData(static_cast<int>(blob.size()), blob.data());
  EXPECT_EQ(host.GetKeyCount(0), 2);
  KeyFrame got{};
  ASSERT_TRUE(host.GetKey(0, 1, &got));
  EXPECT_EQ(TimeOf(got), 0.5);
}

TEST_F(ParamBlob, NothingToRestore) {
  LibraryBinding bind(&library_);
  VHost host(kTestEffectId);
  host.Init(nullptr, nullptr);
  std::vector<KeyState> before = Snapshot(host.Parameters().Params());
  uint8_t byte = 0;
  host.Parameters().RestoreParamData(0, &byte);
  host.Parameters().RestoreParamData(-5, &byte);
  host.Parameters().RestoreParamData(64, nullptr);
  std::vector<KeyState> after = Snapshot(host.Parameters().Params());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(SameKeys(before[i], after[i])) << i;
}

// Random blobs and damaged copies of a good one, fed to the restore path: no
// read past the end (the sanitizer build checks), parameters always keep
// their invariants, and what was restored writes and restores again the same.
TEST_F(ParamBlob, RandomAndDamagedBlobs) {
  LibraryBinding bind(&library_);
  VHost source(kTestEffectId);
  source.Init(nullptr, nullptr);
  Edit(source);
  const std::vector<uint8_t> good = Write(source);

  VHost host(kTestEffectId);
  host.Init(nullptr, nullptr);
  const std::vector<KeyState> defaults = Snapshot(host.Parameters().Params());
  VHost again(kTestEffectId);
  again.Init(nullptr, nullptr);

  std::mt19937 random(20240611);
  auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
  const int kRounds = 20000;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<uint8_t> blob;
    bool pureRandom = round % 3 == 0;
    if (pureRandom) {
      blob.resize(random() % 400);
      for (uint8_t& b : blob) b = byte();
    } else {
      blob = good;
      int edits = 1 + static_cast<int>(random() % 6);
      for (int e = 0; e < edits && !blob.empty(); ++e) {
        size_t at = random() % blob.size();
        switch (random() % 4) {
          case 0:
            blob[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
          case 1:
            blob.resize(at);
            break;
          case 2:
            for (size_t k = at; k < std::min(blob.size(), at + 4); ++k) blob[k] = 0xFF;
            break;
          default:
            for (size_t k = at; k < std::min(blob.size(), at + 4); ++k) blob[k] = byte();
            break;
        }
      }
    }
    // The exact size, on its own heap block, so that any over-read is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[blob.size() + 1]);
    if (!blob.empty()) std::memcpy(exact.get(), blob.data(), blob.size());

    host.Parameters().LoadParamDefaults(host.Effect());
    host.Parameters().RestoreParamData(static_cast<int>(blob.size()), exact.get());

    const ParamList& params = host.Parameters().Params();
    ASSERT_EQ(params.size(), defaults.size());
    for (const CKeyframedParamVantor& p : params) {
      ASSERT_GE(p.ListSize(), 2);
      ASSERT_GE(p.KeyCount(), 1);
      for (int k = 0; k + 1 < p.ListSize(); ++k) ASSERT_LE(TimeOf(*p.KeyAt(k)), TimeOf(*p.KeyAt(k + 1)));
      ASSERT_GE(TimeOf(*p.KeyAt(0)), 0.0);
      ASSERT_LE(TimeOf(*p.KeyAt(p.ListSize() - 1)), 1.0);
    }
    // Blobs that start with no parameter's index and are not of the older
    // form's size restore nothing.
    int32_t first = blob.size() >= 4 ? static_cast<int32_t>(blob[0] | blob[1] << 8 | blob[2] << 16 |
                                                            static_cast<uint32_t>(blob[3]) << 24)
                                     : -1;
    if (pureRandom && (first < 0 || first >= 5) && blob.size() != 12 * 5 + 4) {
      std::vector<KeyState> got = Snapshot(params);
      for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(SameKeys(got[i], defaults[i])) << round;
    }
    // What was restored survives a second round trip unchanged.
    std::vector<uint8_t> written = Write(host);
    again.Parameters().LoadParamDefaults(again.Effect());
    again.Parameters().RestoreParamData(static_cast<int>(written.size()), written.data());
    for (size_t i = 0; i < params.size(); ++i) {
      ASSERT_EQ(again.Parameters().Params()[i].KeyCount(), params[i].KeyCount()) << round;
    }
  }
}

}  // namespace
