// What the shared effect-frame test expects of each built effect.
//
// A new effect adds its row in place of the comment line with its id
// (designated fields in the order of EffectExpectation; fields left out keep
// their defaults). A built effect without a row fails every shared test
// under its name.
#include "EffectExpectations.h"

#include "library/effects/VideoEffectBase.h"

namespace {

using Read = TestVideoHost::Read;

const std::vector<EffectExpectation> kExpectations = {
    {.id = 101,
     .flags = 0x3C1,
     .paramCount = 5,
     .presetCount = 7,
     .reads = {{0, ParamTypeColor}, {1, ParamTypeSlider}, {2, ParamTypeSlider}, {3, ParamTypeSlider},
               {4, ParamTypeSlider}},
     .gray = GrayOutcome::CopiedAndFalse},

    // A keyer; its default Scale serves one-channel frames too.
    {.id = 102,
     .flags = 0x3C5,
     .paramCount = 4,
     .presetCount = 5,
     .reads = {{0, ParamTypeSlider}, {1, ParamTypeSlider}, {2, ParamTypeSlider}, {3, ParamTypePopup}},
     .needsTiming = true,
     .gray = GrayOutcome::Processed,
     .alpha = AlphaOutcome::Own,
     .uniformLayout = false},

    // Strength first, then Definition.
    {.id = 103,
     .flags = 0x3C1,
     .paramCount = 2,
     .presetCount = 6,
     .reads = {{1, ParamTypeSlider}, {0, ParamTypeSlider}},
     .needsTiming = true,
     .rendersFields = true,
     .gray = GrayOutcome::UntouchedAndFalse},

    // A lone frame has no flash to remove; one-channel frames measure as
    // dark and pass.
    {.id = 104,
     .flags = 0x3E1,
     .paramCount = 1,
     .presetCount = 3,
     .reads = {{0, ParamTypeSlider}},
     .needsTiming = true,
     .gray = GrayOutcome::CopiedAndTrue,
     .passesLoneFrame = true,
     .snapshotReads = true,
     .hasResetPreset = false},

    // The oval's centre is a point.
    {.id = 105,
     .flags = 0x3C1,
     .paramCount = 4,
     .presetCount = 5,
     .reads = {{0, ParamTypePoint}, {1, ParamTypeSlider}, {2, ParamTypeSlider}, {3, ParamTypeSlider}},
     .needsTiming = true,
     .rendersFields = true,
     .gray = GrayOutcome::CopiedAndFalse},

    {.id = 106,
     .flags = 0x3C1,
     .paramCount = 1,
     .presetCount = 4,
     .reads = {{0, ParamTypeSlider}},
     .gray = GrayOutcome::CopiedAndFalse},

    // The blur and the mix serve one-channel images too.
    {.id = 107,
     .flags = 0x3C1,
     .paramCount = 2,
     .presetCount = 5,
     .reads = {{0, ParamTypeSlider}, {1, ParamTypeSlider}},
     .needsTiming = true,
     .rendersFields = true,
     .gray = GrayOutcome::Processed},

    // A strong colour, so that the change shows on a small noise picture.
    {.id = 108,
     .flags = 0x3C1,
     .paramCount = 5,
     .presetCount = 9,
     .reads = {{0, ParamTypeColor}, {1, ParamTypeSlider}, {2, ParamTypeSlider}, {3, ParamTypeSlider},
               {4, ParamTypeSlider}},
     .gray = GrayOutcome::CopiedAndFalse,
     .visible = {{0, ColorValue(0x3FEE35)}}},

    {.id = 109,
     .flags = 0x3C1,
     .paramCount = 1,
     .presetCount = 4,
     .reads = {{0, ParamTypeSlider}},
     .needsTiming = true,
     .rendersFields = true,
     .gray = GrayOutcome::CopiedAndFalse},

    {.id = 110,
     .flags = 0x3C1,
     .paramCount = 4,
     .presetCount = 10,
     .reads = {{0, ParamTypeSlider}, {1, ParamTypeSlider}, {2, ParamTypeSlider}, {3, ParamTypeSlider}},
     .gray = GrayOutcome::CopiedAndFalse,
     .layoutWidth = 48},

    // A one-channel frame would send either path past the image: refused.
    // The levels of a noise picture span the whole range already; the
    // vibrance shows.
    {.id = 111,
     .flags = 0x3C1,
     .paramCount = 2,
     .presetCount = 8,
     .reads = {{0, ParamTypeSlider}, {1, ParamTypeSlider}},
     .needsTiming = true,
     .gray = GrayOutcome::UntouchedAndFalse,
     .clearsParamInfo = true,
     .visible = {{1, SliderValue(1.0f)}},
     .layoutWidth = 48,
     .takesOtherChannelOrder = true},

    // Blur, Glow, Color, Ambience, Dim; controls 48 wide.
    {.id = 112,
     .flags = 0x3C1,
     .paramCount = 5,
     .presetCount = 15,
     .reads = {{1, ParamTypeSlider}, {2, ParamTypeSlider}, {0, ParamTypeColor}, {3, ParamTypeSlider},
               {4, ParamTypeSlider}},
     .needsTiming = true,
     .rendersFields = true,
     .gray = GrayOutcome::CopiedAndFalse,
     .clearsParamInfo = true,
     .uniformLayout = false},

    // The band sliders first, the "Test" check box last.
    {.id = 113,
     .flags = 0x3C1,
     .paramCount = 13,
     .presetCount = 14,
     .reads = {{1, ParamTypeSlider}, {2, ParamTypeSlider}, {6, ParamTypeSlider}, {7, ParamTypeSlider},
               {10, ParamTypeSlider}, {11, ParamTypeSlider}, {3, ParamTypeCheckbox}},
     .needsTiming = true,
     .gray = GrayOutcome::CopiedAndFalse,
     .clearsParamInfo = true,
     .layoutWidth = 0,
     .layoutHeight = 0,
     .everyParamHasToolTip = false},

    // The check box first; one-channel frames pass as copies. The staircases
    // of a small noise picture show at full strength.
    {.id = 114,
     .flags = 0x3C1,
     .paramCount = 3,
     .presetCount = 5,
     .reads = {{1, ParamTypeCheckbox}, {0, ParamTypeSlider}, {2, ParamTypeCheckbox}},
     .needsTiming = true,
     .gray = GrayOutcome::CopiedAndTrue,
     .clearsParamInfo = true,
     .uniformLayout = false},

    // Parameters read after the frames are checked; group entries not read.
    {.id = 115,
     .flags = 0x3C1,
     .paramCount = 16,
     .presetCount = 35,
     .reads = {{2, ParamTypeSlider}, {1, ParamTypePoint}, {3, ParamTypeSlider}, {6, ParamTypeColor},
               {7, ParamTypeSlider}, {8, ParamTypeSlider}, {12, ParamTypeSlider}, {11, ParamTypeColor},
               {13, ParamTypeSlider}, {15, ParamTypePopup}},
     .needsTiming = true,
     .rendersFields = true,
     .gray = GrayOutcome::UntouchedAndFalse,
     .clearsParamInfo = true,
     .uniformLayout = false,
     .noToolTip = {4},
     .presetsSortedIgnoringCase = true},

    // Corners, curves and blur read in the order of a frame flagged
    // bottom-up; a keyer whose presets keep their stated, unsorted order.
    {.id = 116,
     .flags = 0x3C5,
     .paramCount = 16,
     .presetCount = 21,
     .reads = {{8, ParamTypeSlider}, {7, ParamTypeSlider}, {9, ParamTypeSlider}, {10, ParamTypeSlider},
               {14, ParamTypeSlider}, {3, ParamTypePoint}, {4, ParamTypePoint}, {1, ParamTypePoint},
               {2, ParamTypePoint}, {12, ParamTypeSlider}, {13, ParamTypeSlider}, {15, ParamTypePoint}},
     .needsTiming = true,
     .gray = GrayOutcome::UntouchedAndFalse,
     .alpha = AlphaOutcome::Own,
     .clearsParamInfo = true,
     .uniformLayout = false,
     .noToolTip = {11},
     .visible = {{1, PointValue(0.25f, 0.25f)}},
     .layoutWidth = 0,
     .layoutHeight = 0,
     .everyParamHasToolTip = false,
     .presetsSorted = false,
     .frameGrowth = 16},

    // A filter whose guide inverts the picture; the angle read after the
    // thickness.
    {.id = 117,
     .flags = 0x3C1,
     .paramCount = 8,
     .presetCount = 7,
     .reads = {{0, ParamTypePopup}, {1, ParamTypeCheckbox}, {2, ParamTypeCheckbox}, {3, ParamTypePoint},
               {4, ParamTypeSlider}, {6, ParamTypeSlider}, {5, ParamTypeSlider}, {7, ParamTypeCheckbox}},
     .needsTiming = true,
     .rendersFields = true,
     .gray = GrayOutcome::UntouchedAndFalse,
     .clearsParamInfo = true,
     .uniformLayout = false,
     .layoutWidth = 0,
     .layoutHeight = 0},

    // A lone frame has no motion to correct and passes as it is; the
    // analysis reads Quality after the correction's own three.
    {.id = 118,
     .flags = 0x3E1,
     .paramCount = 4,
     .presetCount = 1,
     .reads = {{0, ParamTypeSlider}, {2, ParamTypePopup}, {3, ParamTypePopup}, {1, ParamTypeSlider}},
     .needsTiming = true,
     .gray = GrayOutcome::UntouchedAndFalse,
     .passesLoneFrame = true,
     .clearsParamInfo = true,
     .layoutWidth = 0},

    // A keyer: its alpha is the split. At the defaults the split is upright
    // and the small test frame's feather the same at either height, so a
    // field render matches the progressive one.
    {.id = 119,
     .flags = 0x3C5,
     .paramCount = 8,
     .presetCount = 30,
     .reads = {{5, ParamTypeSlider}, {6, ParamTypeColor}, {7, ParamTypeSlider}, {1, ParamTypeSlider},
               {0, ParamTypePoint}, {3, ParamTypeSlider}, {4, ParamTypeCheckbox}, {2, ParamTypePoint}},
     .needsTiming = true,
     .gray = GrayOutcome::UntouchedAndFalse,
     .alpha = AlphaOutcome::Own,
     .clearsParamInfo = true,
     .uniformLayout = false},

    // A keyer whose defaults change nothing; a brighter background shows.
    {.id = 120,
     .flags = 0x3C5,
     .paramCount = 24,
     .presetCount = 34,
     .reads = {{1, ParamTypePoint},   {2, ParamTypePoint},   {3, ParamTypeCheckbox}, {4, ParamTypeSlider},
               {5, ParamTypeSlider},  {9, ParamTypeColor},   {10, ParamTypeSlider},  {11, ParamTypeSlider},
               {12, ParamTypeSlider}, {13, ParamTypeSlider}, {14, ParamTypeSlider},  {17, ParamTypeColor},
               {18, ParamTypeSlider}, {19, ParamTypeSlider}, {20, ParamTypeSlider},  {21, ParamTypeSlider},
               {22, ParamTypeSlider}, {6, ParamTypeCheckbox}},
     .needsTiming = true,
     .rendersFields = true,
     .gray = GrayOutcome::UntouchedAndFalse,
     .alpha = AlphaOutcome::Own,
     .clearsParamInfo = true,
     .uniformLayout = false,
     .noToolTip = {7, 15, 16},
     .visible = {{20, SliderValue(0.8f)}}},
};

}  // namespace

const std::vector<EffectExpectation>& EffectExpectations() { return kExpectations; }

const EffectExpectation* FindEffectExpectation(int id) {
  for (const EffectExpectation& e : kExpectations) {
    if (e.id == id) return &e;
  }
  return nullptr;
}
