// The render tool's command line and numbered sequence names.
#include <gtest/gtest.h>

#include "host/RenderOptions.h"

namespace {

using namespace host;

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    size_t end = line.find(' ', i);
    if (end == std::string::npos) end = line.size();
    if (end > i) words.push_back(line.substr(i, end - i));
    i = end + 1;
  }
  return words;
}

TEST(SequencePattern, NumberedNamesAndPlainOnes) {
  struct Case {
    const char* path;
    bool numbered;
    int64_t number;
    const char* name;
  };
  const Case good[] = {
      {"in_%04d.png", true, 7, "in_0007.png"},
      {"in_%04d.png", true, 123456, "in_123456.png"},
      {"%d.png", true, 12, "12.png"},
      {"dir/f%02d", true, 3, "dir/f03"},
      {"plain.png", false, 5, "plain.png"},
  };
  for (const Case& c : good) {
    SequencePattern p;
    std::string error;
    ASSERT_TRUE(ParseSequencePattern(c.path, &p, &error)) << c.path << ": " << error;
    EXPECT_EQ(p.numbered, c.numbered) << c.path;
    EXPECT_EQ(p.Name(c.number), c.name) << c.path;
  }
  for (const char* bad : {"a%5d.png", "a%04d%d.png", "a%0d.png", "a%s.png", "100%", "a%010d.png", "a%%d"}) {
    SequencePattern p;
    std::string error;
    EXPECT_FALSE(ParseSequencePattern(bad, &p, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(ParamEditText, IndexValueAndPosition) {
  struct Case {
    const char* text;
    int32_t index;
    const char* value;
    bool atPosition;
    double position;
  };
  const Case good[] = {
      {"3=-0.5@0.25", 3, "-0.5", true, 0.25},  // a sign in the value is no option
      {"0=0.1,0.2", 0, "0.1,0.2", false, 0},
      {"12=#FF0000@1", 12, "#FF0000", true, 1.0},
      {"1=on@0", 1, "on", true, 0.0},
      {"2=a=b", 2, "a=b", false, 0},  // only the first '=' splits
  };
  for (const Case& c : good) {
    ParamEdit e;
    std::string error;
    ASSERT_TRUE(ParseParamEdit(c.text, &e, &error)) << c.text << ": " << error;
    EXPECT_EQ(e.index, c.index) << c.text;
    EXPECT_EQ(e.text, c.value) << c.text;
    EXPECT_EQ(e.atPosition, c.atPosition) << c.text;
    EXPECT_EQ(e.position, c.position) << c.text;
  }
  for (const char* bad : {"3", "=1", "x=1", "-1=2", "3=", "3=@0.5", "3=1@", "3=1@abc", "3=1@1.5", "3=1@-0.1",
                          "3=1@0.5x", "99999999999=1"}) {
    ParamEdit e;
    std::string error;
    EXPECT_FALSE(ParseParamEdit(bad, &e, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(RenderCommandLine, OptionsAndTheirValues) {
  RenderOptions o;
  std::string error;
  ASSERT_TRUE(ParseRenderOptions(Split("--param 0=0.5 --param=1=#00FF00@0.5 --fields 2 --clip-length=10 --frame 4 "
                                       "--rate 30000/1001 --opacity 2048 --alpha --background bg.png "
                                       "--settings in.bin --save-settings out.bin Tint a.png b.png"),
                                 &o, &error))
      << error;
  EXPECT_EQ(o.module, "Tint");
  EXPECT_EQ(o.input, "a.png");
  EXPECT_EQ(o.output, "b.png");
  ASSERT_EQ(o.params.size(), 2u);
  EXPECT_EQ(o.params[1].index, 1);
  EXPECT_EQ(o.params[1].text, "#00FF00");
  EXPECT_EQ(o.params[1].position, 0.5);
  EXPECT_EQ(o.fields, 2);
  EXPECT_EQ(o.clipLength, 10);
  EXPECT_EQ(o.frame, 4);
  EXPECT_EQ(o.rateNumerator, 30000);
  EXPECT_EQ(o.rateDenominator, 1001);
  EXPECT_EQ(o.opacity, 2048);
  EXPECT_TRUE(o.alpha);
  EXPECT_EQ(o.background, "bg.png");
  EXPECT_EQ(o.settingsIn, "in.bin");
  EXPECT_EQ(o.settingsOut, "out.bin");
  EXPECT_EQ(o.modeWord, kRenderModeFinal);
  EXPECT_FALSE(o.preview.has_value());
}

TEST(RenderCommandLine, ModeWordAndPreviewResolution) {
  struct Case {
    const char* line;
    uint32_t mode;
    int32_t preview;  // -100: none given
  };
  const Case cases[] = {
      {"T a.png b.png", kRenderModeFinal, -100},
      {"--mode full T a.png b.png", kRenderModeForced, -100},
      {"--mode preview T a.png b.png", kRenderModePreview, -100},
      {"--mode 0x70000 T a.png b.png", 0x70000, -100},
      {"--mode 131072 T a.png b.png", 0x20000, -100},
      // A preview resolution alone asks for a preview render...
      {"--preview 2 T a.png b.png", kRenderModePreview, 2},
      // ...unless the mode is given, before or after it.
      {"--mode final --preview 3 T a.png b.png", kRenderModeFinal, 3},
      {"--preview 3 --mode final T a.png b.png", kRenderModeFinal, 3},
      // Values outside 0..3 are the plug-in's to judge.
      {"--preview -1 T a.png b.png", kRenderModePreview, -1},
  };
  for (const Case& c : cases) {
    RenderOptions o;
    std::string error;
    ASSERT_TRUE(ParseRenderOptions(Split(c.line), &o, &error)) << c.line << ": " << error;
    EXPECT_EQ(o.modeWord, c.mode) << c.line;
    EXPECT_EQ(o.preview.value_or(-100), c.preview) << c.line;
  }
}

TEST(RenderCommandLine, PositionalsSequencesAndListing) {
  RenderOptions o;
  std::string error;
  ASSERT_TRUE(ParseRenderOptions(Split("--start 1 Tint in_%04d.png out/%04d.png"), &o, &error)) << error;
  EXPECT_EQ(o.start, 1);
  // After "--" a name may start with a dash.
  ASSERT_TRUE(ParseRenderOptions({"--", "Tint", "-in.png", "-out.png"}, &o, &error)) << error;
  EXPECT_EQ(o.input, "-in.png");
  ASSERT_TRUE(ParseRenderOptions(Split("--params Tint"), &o, &error)) << error;
  EXPECT_TRUE(o.listParams);
  EXPECT_EQ(o.module, "Tint");
  ASSERT_TRUE(ParseRenderOptions(Split("--about"), &o, &error)) << error;
  EXPECT_TRUE(o.about);
  // Help needs nothing else and wins over what is missing.
  ASSERT_TRUE(ParseRenderOptions(Split("-h"), &o, &error)) << error;
  EXPECT_TRUE(o.help);
}

TEST(RenderCommandLine, HelpNamesEveryOption) {
  const std::string usage = RenderUsage("lumaset-render");
  for (const char* option : {"--param ", "--params", "--settings", "--save-settings", "--mode", "--preview",
                             "--fields", "--clip-length", "--frame", "--start", "--rate", "--background",
                             "--opacity", "--alpha", "--about", "--help", "LUMASET_HKCU", "%04d"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

TEST(RenderCommandLine, RefusesWhatItCannotUse) {
  const char* cases[] = {
      "",                                            // nothing to render
      "Tint a.png",                                  // no output
      "Tint a.png b.png c.png",                      // one too many
      "--params Tint a.png",                         // listing takes only the module
      "--about Tint",                                // the About box takes nothing else
      "--bogus Tint a.png b.png",                    // unknown option
      "--fields 3 Tint a.png b.png",                 // 1 or 2 only
      "--fields two Tint a.png b.png",
      "--opacity 4097 Tint a.png b.png",
      "--opacity -1 Tint a.png b.png",
      "--clip-length 0 Tint a.png b.png",
      "--clip-length 5 --frame 5 Tint a.png b.png",  // frame outside the clip
      "--frame -1 Tint a.png b.png",
      "--rate 0 Tint a.png b.png",
      "--rate 25/0 Tint a.png b.png",
      "--rate 25/ Tint a.png b.png",
      "--mode fast Tint a.png b.png",
      "--mode 0x Tint a.png b.png",
      "--mode 0x1G Tint a.png b.png",
      "--preview 2x Tint a.png b.png",               // the tool takes whole numbers only
      "--preview 99999999999 Tint a.png b.png",
      "--alpha=1 Tint a.png b.png",                  // a flag takes no value
      "--param 0 Tint a.png b.png",
      "Tint a.png b.png --param",                    // value missing at the end
      "Tint in_%04d.png out.png",                    // sequence into one picture
      "Tint in.png out_%04d.png",
      "Tint in_%4d.png out_%04d.png",                // not a pattern we read
      "--background bg_%04d.png Tint in.png out.png",
      "--start 1 Tint in.png out.png",               // --start numbers a sequence
  };
  for (const char* line : cases) {
    RenderOptions o;
    std::string error;
    EXPECT_FALSE(ParseRenderOptions(Split(line), &o, &error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}

}  // namespace
