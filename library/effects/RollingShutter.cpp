#include "RollingShutter.h"

#include <cmath>

#include "RollingShutterAnalysis.h"
#include "library/image/ImageOps.h"

namespace {

constexpr const char* kDirectionItems[] = {"Down", "Up"};
constexpr const char* kFillItems[] = {"Source", "Zoom", "Stretch"};

constexpr ParamRow kParams[] = {
    SliderRowNoFlag(0, "Correction", 0.0f, 100.0f, 0.11f, {0, 0, 65, 30}),
    SliderRowNoFlag(1, "Quality", 0.0f, 100.0f, 0.55f, {66, 0, 65, 30}),
    PopupRow(2, "Scanning Direction", 0, kDirectionItems, {132, 0, 100, 30}),
    PopupRow(3, "Border Fill", kFillStretch, kFillItems, {132, 45, 100, 30}),
};

constexpr const char* kToolTips[] = {
    "Sets % of rolling shutter to correct",
    "Sets power of analysis program",
    "Can set top down or bottom up",
    "Adjusts the edges of the image",
};

constexpr const char* kPresetNames[] = {"Reset to None"};

constexpr PresetValue kPresetValues[] = {
    SliderValue(0.1101f),
    SliderValue(0.5501f),
    ItemValue(0),
    ItemValue(kFillStretch),
};

constexpr EffectTables kTables = {"Rolling Shutter", GetMultiFrameEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues, true};
static_assert(TablesAgree(kTables));

enum Param { kCorrection, kQuality, kScanningDirection, kBorderFill };
enum Direction { kDown = 0, kUp = 1 };

static_assert(kQuality == kQualityParam);

constexpr uint32_t kWarpMode = WarpLinear | WarpSmoothEdge;

// Truncated toward zero; a shift no frame could use is none.
int ShiftOf(long double v) {
  if (!std::isfinite(v) || std::fabs(v) > 1e9L) return 0;
  return static_cast<int>(v);
}

// The source into the pixels of the w x h area outside the quad's rows.
bool CopyUncovered(const CImageBuffer& src, CImageBuffer& dst, const WarpQuad& quad, int w, int h) {
  for (int y = 0; y < h; ++y) {
    int begin = w, end = w;
    if (!WarpQuadRowSpan(quad, y, 0, w, &begin, &end)) begin = end = w;
    if (begin > 0 && !CopyRegion(src, dst, 0, y, begin, 1, 0, y)) return false;
    if (end < w && !CopyRegion(src, dst, end, y, w - end, 1, end, y)) return false;
  }
  return true;
}

WarpQuad Quad(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
  return {{{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}}};
}

}  // namespace

const EffectTables& CSkewscanFixer::Tables() const { return kTables; }

IVideoEffect* CreateRollingShutterEffect() { return NewEffect<CSkewscanFixer>(); }

RsShift CorrectionShift(double motionX, double motionY, int w, int h, float correction, bool field) {
  if (w < 1 || h < 1) return {};
  const long double c = ClampFloat(correction);
  const long double x = motionX, y = motionY, lw = w, lh = h;
  const long double f = field ? 0.25L : 0.5L;
  return {ShiftOf((x / lw) * 0.01L * lw * lw * c), ShiftOf((y / lh) * f * 0.01L * lh * lh * c)};
}

WarpQuad BuildWarpQuad(int mode, int w, int h, int dx, int dy) {
  const int hx = dx >> 1, hy = dy >> 1;
  switch (mode) {
    case kWholeFrame:
      return Quad(0, 0, w, 0, w, h, 0, h);
    case kFillSource:
    case kFillStretch:
      return Quad((-dx) >> 1, hy, w - hx, hy, w + hx, h - hy, hx, h - hy);
    default:  // Zoom
      if (dx > 0) return Quad(-dx, hy, w, hy, w + dx, h - hy, 0, h - hy);
      return Quad(0, hy, w - dx, hy, w, h - hy, dx, h - hy);
  }
}

bool BuildBorderQuads(int band, int w, int h, int dx, int dy, WarpQuad* strip, WarpQuad* gap) {
  const int hx = dx >> 1, hy = dy >> 1, hh = h >> 1;
  switch (band) {
    case 5:  // bottom edge
      if (dy < 1) return false;
      *strip = Quad(0, h - 2, w, h - 2, w, h - 1, 0, h - 1);
      *gap = Quad(hx, h - hy, w + hx, h - hy, w + hx, h, hx, h);
      return true;
    case 6:  // top edge
      if (dy < 1) return false;
      *strip = Quad(0, 0, w, 0, w, 2, 0, 2);
      *gap = Quad(-hx, 0, w - hx, 0, w - hx, hy, -hx, hy);
      return true;
    case 7:  // left edge
      if (dx < 1) {
        *strip = Quad(1, 0, 3, 0, 3, hh, 1, hh);
        *gap = Quad(1, hy, (-dx) >> 1, hy, 3, hh, 1, hh);
      } else {
        *strip = Quad(0, hh, 1, hh, 1, h, 0, h);
        *gap = Quad(0, hh, 1, hh, hx, h - hy, 0, h - hy);
      }
      return true;
    case 8:  // right edge
      if (dx < 1) {
        *strip = Quad(w - 4, hh, w - 1, hh, w - 1, h, w - 4, h);
        *gap = Quad(w - 4, hh, w - 1, hh, w - 1, h - hy, w - 5 + hx, h - hy);
      } else {
        *strip = Quad(w - 4, 0, w - 1, 0, w - 1, hh, w - 4, hh);
        *gap = Quad(w - hx, hy, w - 1, hy, w - 1, hh, w - 4, hh);
      }
      return true;
    case 9:  // bottom corner
      if (dy < 1) return false;
      if (dx > 0) {
        *strip = Quad(0, h - 4, 4, h - 4, 4, h - 1, 0, h - 1);
        *gap = Quad(0, h - hy, hx, h - hy, hx, h, 0, h);
      } else {
        *strip = Quad(w - 4, h - 4, w - 1, h - 4, w - 1, h - 1, w - 4, h - 1);
        *gap = Quad(w + hx, h - hy, w, h - hy, w, h, w + hx, h);
      }
      return true;
    case 10:  // top corner
      if (dy < 1) return false;
      if (dx < 1) {
        *strip = Quad(1, 0, 4, 0, 4, 4, 1, 4);
        *gap = Quad(0, 0, -hx, 0, -hx, hy, 0, hy);
      } else {
        *strip = Quad(w - 4, 0, w - 1, 0, w - 1, 4, w - 4, 4);
        *gap = Quad(w - hx, 0, w, 0, w, hy, w - hx, hy);
      }
      return true;
    default:
      return false;
  }
}

bool CSkewscanFixer::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*,
                             FrameRecord* destination, const RenderTiming* timing) {
  if (!host || !source || !destination || !timing) return false;
  if (source->format != destination->format) return false;
  if (!IsUsableFrame(source) || !IsUsableFrame(destination)) return false;
  switch (source->format) {
    case Bgra8:
    case Argb8:
      return CorrectFrame(host, source, destination, timing) != Outcome::Failed;
    case Bgra32f:
    case Argb32f:
      return CorrectFrameFloat(host, source, destination, timing);
    default:
      return false;
  }
}

CSkewscanFixer::Outcome CSkewscanFixer::CorrectFrame(IVideoHost* host, const FrameRecord* source,
                                                     FrameRecord* destination, const RenderTiming* timing) {
  if (!host || !source || !destination || !timing) return Outcome::Failed;
  MemoryAllocator allocator(host);
  RenderViews views;
  if (!views.Attach(source, destination)) return Outcome::Failed;
  const float c = ReadSlider(host, kCorrection);
  const uint32_t direction = ReadParam(host, kScanningDirection).value;
  const uint32_t fill = ReadParam(host, kBorderFill).value;

  MotionEstimate motion;
  {
    // The choice of path reads state the analysis keeps under this lock.
    RsCacheLock hold(host);
    HostInfo info{};
    const HostInfo* got = host->GetHostInfo(&info);
    const bool fetches = got && (got->flags & HostCanFetchFrames) != 0 && !RsState().frameNumbersFromTime;
    motion = fetches ? AnalyseWithHostFrames(host, source, timing) : AnalyseWithCache(host, source, timing);
  }
  if (motion.outOfMemory) return Outcome::Failed;
  // Rows read later show the content further along its motion: sheared
  // with it across, stretched where it moves towards them. Both shifts take
  // the rows to be read as Scanning Direction says (on the plug-ins'
  // frames, "Down" from row 0 on): the shear against the motion across,
  // and a height that shortens a stretched picture, hence the turned y.
  double x = motion.invalid ? 0.0 : motion.motionX;
  double y = motion.invalid ? 0.0 : -motion.motionY;
  if (direction == kUp) {
    x = -x;
    y = -y;
  }
  // The view's orientation, which is the record's for every forward stride.
  if (views.src.bottomUp) {
    x = -x;
    y = -y;
  }

  const int w = views.Width(), h = views.Height();
  const RsShift shift = CorrectionShift(x, y, w, h, c, timing->fieldOrder != 3);
  // No shift: the picture as it is, without resampling.
  if (shift.dx == 0 && shift.dy == 0) return CopyImage(views.src, views.dst) ? Outcome::Unshifted : Outcome::Failed;

  const WarpRegion region{0, 0, w, h};
  const WarpQuad whole = BuildWarpQuad(kWholeFrame, w, h, 0, 0);
  const int mode = fill == kFillSource ? kFillSource : (fill == kFillStretch ? kFillStretch : kFillZoom);
  const WarpQuad picture = BuildWarpQuad(mode, w, h, shift.dx, shift.dy);
  // Every pixel the picture does not cover starts as the source's, so the
  // smoothed edges and whatever no quad covers show the picture rather than
  // what the buffer held.
  if (!CopyUncovered(views.src, views.dst, picture, w, h)) return Outcome::Failed;
  if (mode == kFillStretch) {
    for (int band : kBorderBands) {
      WarpQuad strip, gap;
      if (BuildBorderQuads(band, w, h, shift.dx, shift.dy, &strip, &gap)) {
        // A band too thin to draw is left to the source beneath.
        WarpBilinearQuad(views.src, region, strip, views.dst, region, gap, kWarpMode);
      }
    }
  }
  if (WarpBilinearQuad(views.src, region, whole, views.dst, region, picture, kWarpMode) != WarpStatus::Ok) {
    return Outcome::Failed;
  }
  return Outcome::Corrected;
}

bool CSkewscanFixer::CorrectFrameFloat(IVideoHost* host, const FrameRecord* source, FrameRecord* destination,
                                       const RenderTiming* timing) {
  if (!host || !source || !destination || !timing) return false;
  MemoryAllocator allocator(host);
  RenderViews views;
  if (!views.Attach(source, destination)) return false;
  // The 8-bit copies are Bgra8 whatever the float order: the floats are
  // read as Bgra32f, channel for channel.
  CImageBuffer floatsIn, floatsOut;
  if (!floatsIn.Attach(views.src.data, views.src.stride, views.src.width, views.src.height, 16, Bgra32f,
                       views.src.bottomUp) ||
      !floatsOut.Attach(views.dstArea.data, views.dstArea.stride, views.dstArea.width, views.dstArea.height, 16,
                        Bgra32f, views.dstArea.bottomUp)) {
    return false;
  }
  CImageBuffer in8, out8;
  if (!in8.Allocate(views.src.width, views.src.height, 4, Bgra8, views.src.bottomUp, &allocator) ||
      !out8.Allocate(views.dst.width, views.dst.height, 4, Bgra8, views.dst.bottomUp, &allocator)) {
    return false;
  }
  if (!ConvertPixelFormat(floatsIn, in8)) return false;
  FrameRecord in8Record{}, out8Record{};
  in8.ToFrame(&in8Record);
  out8.ToFrame(&out8Record);
  switch (CorrectFrame(host, &in8Record, &out8Record, timing)) {
    case Outcome::Failed:
      return false;
    case Outcome::Unshifted:
      return CopyImage(views.src, views.dst);
    case Outcome::Corrected:
      break;
  }
  // Back over the common area only: the rest of the 8-bit image was never
  // written.
  CImageBuffer corrected;
  if (!corrected.Attach(out8.data, out8.stride, views.Width(), views.Height(), 4, Bgra8, out8.bottomUp)) return false;
  return ConvertPixelFormat(corrected, floatsOut);
}
