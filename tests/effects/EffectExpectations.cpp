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
    // 101 Color Fixer Plus

    // 102 Crop Borders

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

    // 105 Pixelator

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

    // 109 Touch Up

    // 110 Video Tuneup

    // 111 Auto Contrast

    // 112 Diffusion

    // 113 Dual Booster

    // 114 Edge Smoother

    // 115 Gradient Tint

    // 116 Image Mapper

    // 117 Proportion Helper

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

    // 119 Split Screen

    // 120 Spotlight
};

}  // namespace

const std::vector<EffectExpectation>& EffectExpectations() { return kExpectations; }

const EffectExpectation* FindEffectExpectation(int id) {
  for (const EffectExpectation& e : kExpectations) {
    if (e.id == id) return &e;
  }
  return nullptr;
}
