// How each built effect is measured, and the OpenCV composition doing the
// same work on the same frame that its line is compared with (rows in
// EffectPeers.cpp).
#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

#include "library/core/LumaInterfaces.h"

namespace bench {

// What the effect and its peer work on: the clip's source frames (one for
// most effects) and the destination, 1920x1080 Bgra8 as OpenCV sees them,
// and the parameter values the effect reads.
struct PeerFrames {
  std::vector<cv::Mat> sources;
  cv::Mat destination;
  std::vector<ParamValue> params;  // index order: the defaults with the row's settings
  // The effect itself at the same settings on a small Bgra8 frame of the
  // peer's own (for tables the peer reads off the effect, not retyped);
  // only while the peer is made.
  std::function<cv::Mat(const cv::Mat& source)> render;

  float Slider(int index) const;
  uint32_t Value(int index) const;
};

// One iteration of the peer: source frame i of the clip into the destination.
using PeerRun = std::function<void(const cv::Mat& source, cv::Mat& destination)>;

struct EffectBenchRow {
  int id = 0;
  // Empty for the defaults; otherwise the line is "NAME_variant".
  const char* variant = "";
  // Parameter values beside the defaults, for the effect and its peer.
  std::vector<std::pair<int, PresetValue>> settings = {};
  // The peer as named on the line (no spaces), and what it runs: made once
  // from the frames and the parameter values, outside the timing.
  const char* peer = "";
  PeerRun (*makePeer)(const PeerFrames&) = nullptr;
  // The source frames the effect runs through in turn, one per frame
  // number (null: the one test frame).
  std::vector<std::vector<uint8_t>> (*clip)() = nullptr;
};

const std::vector<EffectBenchRow>& EffectBenchRows();

}  // namespace bench
