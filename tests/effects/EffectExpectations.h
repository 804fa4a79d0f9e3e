// What the shared effect-frame test expects of each built effect, one row
// per effect id (EffectExpectations.cpp).
#pragma once

#include <utility>
#include <vector>

#include "TestVideoHost.h"
#include "library/core/LumaInterfaces.h"

// What a one-channel frame gets.
enum class GrayOutcome {
  CopiedAndFalse,  // the frame's default for a format without a kernel
  UntouchedAndFalse,
  Processed,
  CopiedAndTrue,  // passed through unchanged, as the effect means to
};

// What the destination's alpha holds after a render.
enum class AlphaOutcome {
  Source,  // the source's alpha, untouched
  Own,     // the effect's own (keyers)
};

struct EffectExpectation {
  int id = 0;
  uint32_t flags = 0;  // the flag word GetFlags answers
  int paramCount = 0;
  int presetCount = 0;
  std::vector<TestVideoHost::Read> reads = {};  // what Process asks of the host, in order
  bool needsTiming = false;                // Process fails without a timing record
  bool rendersFields = false;              // a field render differs from a progressive one
  GrayOutcome gray = GrayOutcome::CopiedAndFalse;
  AlphaOutcome alpha = AlphaOutcome::Source;
  // Effects that work across frames: a frame with no history passes
  // unchanged, so a single render shows nothing.
  bool passesLoneFrame = false;
  // Further reads after `reads`: the cross-frame cache's parameter snapshot.
  bool snapshotReads = false;
  bool hasResetPreset = true;  // a preset named "Reset to None"
  // GetParamInfo zeroes the whole record before filling it (for any index).
  bool clearsParamInfo = false;
  // Every control is laid out 198 x 30 (effects with panels of their own
  // layout say false).
  bool uniformLayout = true;
  // Parameters whose tooltip entry is null.
  std::vector<int> noToolTip = {};
  // Preset names sorted as stored without regard to case ("Dark and Light"
  // before "Dark Corner").
  bool presetsSortedIgnoringCase = false;
  // Settings, beside the defaults, under which a small noise picture
  // visibly changes (none: the defaults do).
  std::vector<std::pair<int, PresetValue>> visible = {};
  // The width and height of every declaration's layout; 0 where they vary
  // from one declaration to the next (the effect's own test reads them).
  int layoutWidth = 198;
  int layoutHeight = 30;
  // Every parameter has a tooltip; false where some (group entries) have
  // none (the effect's own test reads them).
  bool everyParamHasToolTip = true;
  // The destination may be in the other channel order of the source's
  // depth, each image read in its own order.
  bool takesOtherChannelOrder = false;
  // The preset names stand sorted (false where their stated order is not).
  bool presetsSorted = true;
  // Pixels added to each side of the shared tests' frames, for effects that
  // refuse frames below a size.
  int frameGrowth = 0;
};

const std::vector<EffectExpectation>& EffectExpectations();
const EffectExpectation* FindEffectExpectation(int id);
