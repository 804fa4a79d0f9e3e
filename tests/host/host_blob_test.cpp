// The stored settings as the host reads and writes them, parameter values
// from text, and the parameter changes the render tool applies.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "host/SettingsBlob.h"

namespace {

using namespace host;

ParamValue Slider(float v) { return {std::bit_cast<uint32_t>(v), 0, ParamTypeSlider}; }

uint32_t WordAt(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

StoredSettings TwoParams() {
  StoredSettings s;
  s.kind = kSettingsKindMixer;
  s.name = u"Korvane Video Plug-In Tint Effect";
  s.previewResolution = 2;
  s.params.push_back({0, {StoredKey{0.0, Slider(0.25f), 1, 1}, StoredKey{0.5, Slider(0.75f), 0, 0}}});
  s.params.push_back({1, {StoredKey{0.0, ParamValue{0x00336699u, 7, ParamTypeColor}, 1, 1}}});
  return s;
}

TEST(StoredSettings, EncodesFieldByFieldAndDecodesBackTheSame) {
  StoredSettings s = TwoParams();
  std::vector<uint8_t> bytes = EncodeSettings(s);
  const size_t n = 68;  // the long name in UTF-16 with its NUL
  ASSERT_EQ(bytes.size(), 16 + n + (8 + 2 * 28) + (8 + 28));
  EXPECT_EQ(WordAt(bytes, 0), kSettingsKindMixer);
  EXPECT_EQ(WordAt(bytes, 4), n);
  EXPECT_EQ(bytes[8], 'K');
  EXPECT_EQ(bytes[9], 0);
  EXPECT_EQ(bytes[8 + n - 2], 0);
  EXPECT_EQ(WordAt(bytes, 8 + n), kSettingsVersion);
  EXPECT_EQ(WordAt(bytes, 12 + n), 2u);
  // The first parameter: index, key count, then the second key's value at
  // 8 (index, count) + 28 + 8 (time) into its record.
  EXPECT_EQ(WordAt(bytes, 16 + n), 0u);
  EXPECT_EQ(WordAt(bytes, 20 + n), 2u);
  EXPECT_EQ(WordAt(bytes, 16 + n + 8 + 28 + 8), std::bit_cast<uint32_t>(0.75f));
  double time;
  uint64_t timeBits = WordAt(bytes, 16 + n + 8 + 28) | static_cast<uint64_t>(WordAt(bytes, 16 + n + 8 + 32)) << 32;
  std::memcpy(&time, &timeBits, 8);
  EXPECT_EQ(time, 0.5);

  StoredSettings back;
  std::string error;
  ASSERT_TRUE(DecodeSettings(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_EQ(back.kind, s.kind);
  EXPECT_EQ(back.name, s.name);
  EXPECT_EQ(back.version, kSettingsVersion);
  EXPECT_EQ(back.previewResolution, 2);
  ASSERT_EQ(back.params.size(), 2u);
  ASSERT_EQ(back.params[0].keys.size(), 2u);
  EXPECT_EQ(back.params[0].keys[1].time, 0.5);
  EXPECT_EQ(back.params[0].keys[1].value.value, std::bit_cast<uint32_t>(0.75f));
  EXPECT_EQ(back.params[0].keys[1].segmentMode, 0);
  EXPECT_EQ(back.params[1].keys[0].value.value2, 7u);
  EXPECT_EQ(back.params[1].keys[0].value.type, ParamTypeColor);
  EXPECT_EQ(EncodeSettings(back), bytes);
}

TEST(StoredSettings, DamagedBytesFailWithAMessage) {
  const std::vector<uint8_t> good = EncodeSettings(TwoParams());
  const size_t n = 68;
  auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)); };
  auto withWord = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> noNul = good;
  noNul[8 + n - 2] = 'x';
  const Case cases[] = {
      {"empty", {}},
      {"inside the first words", cut(7)},
      {"odd name length", withWord(4, 67)},
      {"no room for a NUL", withWord(4, 0)},
      {"name longer than the bytes", withWord(4, 4000)},
      {"name without its NUL", noNul},
      {"cut after the name", cut(8 + n + 6)},
      {"cut inside a parameter's words", cut(16 + n + 5)},
      {"cut inside a key", cut(16 + n + 8 + 27)},
      {"more keys than bytes", withWord(20 + n, 4)},
      {"a negative key count", withWord(20 + n, 0xFFFFFFFFu)},
      {"a huge key count", withWord(20 + n, 0x7FFFFFFFu)},
      {"a stray byte at the end", [&] {
         std::vector<uint8_t> b = good;
         b.push_back(1);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    StoredSettings out;
    out.previewResolution = 99;
    std::string error;
    EXPECT_FALSE(DecodeSettings(c.bytes.data(), c.bytes.size(), &out, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(out.previewResolution, 99) << c.what << ": left as it was";
  }
  StoredSettings out;
  EXPECT_FALSE(DecodeSettings(nullptr, 20, &out, nullptr));
  EXPECT_FALSE(DecodeSettings(good.data(), good.size(), nullptr, nullptr));
}

TEST(ParamValueText, ReadsEachTypeAndRefusesTheRest) {
  const ParamValue slider = Slider(0.1f);
  const ParamValue point{0, 0, ParamTypePoint};
  const ParamValue colour{0, 0, ParamTypeColor};
  const ParamValue popup{0, 5, ParamTypePopup};
  const ParamValue check{0, 0, ParamTypeCheckbox};
  const ParamValue group{0, 0, ParamTypeGroup};
  struct Good {
    const char* text;
    const ParamValue* like;
    uint32_t value;
    uint32_t value2;
  };
  const Good good[] = {
      {"0.5", &slider, std::bit_cast<uint32_t>(0.5f), 0},
      {"-1.25", &slider, std::bit_cast<uint32_t>(-1.25f), 0},
      {"+2", &slider, std::bit_cast<uint32_t>(2.0f), 0},
      {"0.25,0.75", &point, std::bit_cast<uint32_t>(0.25f), std::bit_cast<uint32_t>(0.75f)},
      {"#FF8000", &colour, 0x000080FFu, 0},  // stored as 0x00BBGGRR
      {"#0a0B0c", &colour, 0x000C0B0Au, 0},
      {"2", &popup, 2, 5},  // the second word stays as declared
      {"on", &check, 1, 0},
      {"0", &check, 0, 0},
      {"true", &check, 1, 0},
  };
  for (const Good& g : good) {
    ParamValue out{};
    std::string error;
    ASSERT_TRUE(ParseParamValue(g.text, *g.like, &out, &error)) << g.text << ": " << error;
    EXPECT_EQ(out.value, g.value) << g.text;
    EXPECT_EQ(out.value2, g.value2) << g.text;
    EXPECT_EQ(out.type, g.like->type) << g.text;
  }
  struct Bad {
    const char* text;
    const ParamValue* like;
  };
  const Bad bad[] = {
      {"", &slider},          {"abc", &slider},     {"0.5x", &slider},  {"1e40", &slider},
      {"nan", &slider},       {"0.25", &point},     {"a,b", &point},    {"0.1,", &point},
      {"FF8000", &colour},    {"#FF80", &colour},   {"#GG0000", &colour}, {"-1", &popup},
      {"2.5", &popup},        {"yes", &check},      {"1", &group},
  };
  for (const Bad& b : bad) {
    ParamValue out{};
    std::string error;
    EXPECT_FALSE(ParseParamValue(b.text, *b.like, &out, &error)) << b.text;
    EXPECT_FALSE(error.empty()) << b.text;
  }
}

TEST(ParamEdits, ReplaceAddAndSnapKeysInOrder) {
  auto keysOf = [](const StoredSettings& s, int index) {
    std::vector<std::pair<double, float>> keys;
    for (const StoredKey& k : s.params[static_cast<size_t>(index)].keys) {
      keys.push_back({k.time, std::bit_cast<float>(k.value.value)});
    }
    return keys;
  };
  using Keys = std::vector<std::pair<double, float>>;
  struct Case {
    const char* what;
    std::vector<ParamEdit> edits;
    Keys expected;
  };
  const Case cases[] = {
      {"a value replaces every key", {{0, "0.9", false, 0}}, Keys{{0.0, 0.9f}}},
      {"a key is placed in time order", {{0, "0.6", true, 0.25}}, Keys{{0.0, 0.25f}, {0.25, 0.6f}, {0.5, 0.75f}}},
      {"a key within 0.00001 replaces the one there", {{0, "0.6", true, 0.500004}}, Keys{{0.0, 0.25f}, {0.500004, 0.6f}}},
      {"a little further is a new key", {{0, "0.6", true, 0.50002}}, Keys{{0.0, 0.25f}, {0.5, 0.75f}, {0.50002, 0.6f}}},
      {"a value then a key at the end ramps", {{0, "0.3", false, 0}, {0, "0.9", true, 1.0}}, Keys{{0.0, 0.3f}, {1.0, 0.9f}}},
      {"a key then a value leaves the value", {{0, "0.9", true, 1.0}, {0, "0.3", false, 0}}, Keys{{0.0, 0.3f}}},
  };
  for (const Case& c : cases) {
    StoredSettings s = TwoParams();
    std::string error;
    ASSERT_TRUE(ApplyParamEdits(&s, c.edits, &error)) << c.what << ": " << error;
    EXPECT_EQ(keysOf(s, 0), c.expected) << c.what;
    EXPECT_EQ(s.params[1].keys.size(), 1u) << c.what << ": the other parameter is untouched";
    for (const StoredKey& k : s.params[0].keys) {
      if (k.time == 0.5) continue;  // kept as it was stored
      EXPECT_EQ(k.segmentMode, 1) << c.what << ": new keys run linearly";
      EXPECT_EQ(k.nextSegmentMode, 1) << c.what;
    }
  }
}

TEST(ParamEdits, AFailedEditChangesNothing) {
  struct Case {
    const char* what;
    ParamEdit bad;
  };
  const Case cases[] = {
      {"no such parameter", {2, "0.5", false, 0}},
      {"not a colour", {1, "0.5", false, 0}},
      {"position past the end", {0, "0.5", true, 1.5}},
      {"negative position", {0, "0.5", true, -0.1}},
  };
  for (const Case& c : cases) {
    StoredSettings s = TwoParams();
    const std::vector<uint8_t> before = EncodeSettings(s);
    std::string error;
    EXPECT_FALSE(ApplyParamEdits(&s, {{0, "0.9", false, 0}, c.bad}, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(EncodeSettings(s), before) << c.what;
  }
  StoredSettings empty = TwoParams();
  empty.params[0].keys.clear();
  std::string error;
  EXPECT_FALSE(ApplyParamEdits(&empty, {{0, "0.5", false, 0}}, &error));
  EXPECT_NE(error.find("no stored keys"), std::string::npos) << error;
}

}  // namespace
