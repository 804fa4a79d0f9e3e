#include "BorderCrop.h"

#include <algorithm>
#include <cstring>

#include "KeyerRows.h"
#include "library/image/ImageOps.h"

namespace {

constexpr const char* kStyles[] = {"Scale", "Overlay", "Extend", "Transparent"};

constexpr ParamRow kParams[] = {
    SliderRow(0, "Horiz Crop", 0.0f, 100.0f, 0.75f, 1, {0, 0, 48, 30}),
    SliderRow(1, "Vert Crop", 0.0f, 100.0f, 0.75f, 1, {66, 0, 48, 30}),
    SliderRow(2, "Feather", 0.0f, 100.0f, 0.02f, 1, {132, 0, 48, 30}),
    PopupRow(3, "Crop Style", 0, kStyles, {0, 90, 180, 20}),
};

constexpr const char* kToolTips[] = {
    "Sets the width of the cropping",
    "Sets the height of the cropping",
    "Smoothes edges between image and background",
    "Sets crop style with Scale, Overlay, Extend and Transparent options",
};

constexpr const char* kPresetNames[] = {"Fix Overscan", "Max Crop", "Picture in Picture", "Reset to None", "Zoom In"};

enum Style { kScale = 0, kOverlay = 1, kExtend = 2, kTransparent = 3 };

// Horiz Crop, Vert Crop, Feather, Crop Style.
constexpr PresetValue kPresetValues[] = {
    SliderValue(0.215f), SliderValue(0.17f),    SliderValue(0.35f),   ItemValue(kScale),        //
    SliderValue(1.0f),   SliderValue(1.0f),     SliderValue(0.835f),  ItemValue(kOverlay),      //
    SliderValue(1.0f),   SliderValue(1.0f),     SliderValue(0.0f),    ItemValue(kTransparent),  //
    SliderValue(0.0f),   SliderValue(0.0001f),  SliderValue(0.0001f), ItemValue(kScale),        //
    SliderValue(1.0f),   SliderValue(1.0f),     SliderValue(0.0f),    ItemValue(kScale),        //
};

constexpr EffectTables kTables = {"Crop Borders", GetKeyerEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues};
static_assert(TablesAgree(kTables));

enum Param { kHorizCrop, kVertCrop, kFeather, kCropStyle };

// trunc(v) toward zero for the rectangle's corners; NaN gives 0.
int TruncCorner(float v) {
  if (!(v > 0.0f)) return 0;
  if (v > 1.0e9f) return 1000000000;
  return static_cast<int>(v);
}

bool ExtendBorders(const CImageBuffer& src, CImageBuffer& dst, const CropRect& rect) {
  return CopyReplicateBorder(src, dst, rect.x0, rect.y0);
}

// Every channel, alpha included, of the top-left w x h pixels of a
// four-channel float image held to [0, 1]; a NaN stays.
void ClampFloatArea(CImageBuffer& image, int w, int h) {
  if (!image.data || image.bytesPerPixel != 16) return;
  w = w < image.width ? w : image.width;
  h = h < image.height ? h : image.height;
  for (int y = 0; y < h; ++y) {
    float* p = reinterpret_cast<float*>(image.data + static_cast<ptrdiff_t>(y) * image.stride);
    for (int i = 0; i < 4 * w; ++i) {
      if (p[i] > 1.0f) p[i] = 1.0f;
      if (p[i] < 0.0f) p[i] = 0.0f;
    }
  }
}

int OneChannelFormatFor(int format) { return IsFourChannelFloat(format) ? Gray32f : Gray8; }
int OneChannelBytesFor(int format) { return IsFourChannelFloat(format) ? 4 : 1; }

// The blend of the overlay row by row, for a destination of the source's
// size that already holds the stretched picture: the extended source (the
// source at its inner rectangle's nearest pixel) with the mask as alpha,
// laid over the stretched picture made opaque by AlphaComposite, then the
// source's alpha. rx, ry: the inner rectangle's first column and row.
template <class Order, class Sample>
bool BlendOverlay(const CImageBuffer& src, const CImageBuffer& mask, CImageBuffer& dst, int rx, int ry,
                  CImageBuffer& over) {
  if (!over.data || over.width < dst.width) return false;
  const int lastX = src.width - rx - 1, lastY = src.height - ry - 1;
  const size_t pixelBytes = 4 * sizeof(Sample);
  for (int y = 0; y < dst.height; ++y) {
    const int sy = y < ry ? ry : (y > lastY ? lastY : y);
    const uint8_t* e = src.data + static_cast<ptrdiff_t>(sy) * src.stride;
    const Sample* m = reinterpret_cast<const Sample*>(mask.data + static_cast<ptrdiff_t>(y) * mask.stride);
    Sample* o = reinterpret_cast<Sample*>(over.data);
    // The extended row: the inner part as it stands, the margins repeating
    // its first and last pixels.
    for (int x = 0; x < rx; ++x) std::memcpy(o + 4 * x, e + pixelBytes * rx, pixelBytes);
    std::memcpy(o + 4 * rx, e + pixelBytes * rx, pixelBytes * (lastX - rx + 1));
    for (int x = lastX + 1; x < dst.width; ++x) std::memcpy(o + 4 * x, e + pixelBytes * lastX, pixelBytes);
    keyer_rows::PutChannel<Order>(o, m, dst.width);
    Sample* d = reinterpret_cast<Sample*>(dst.data + static_cast<ptrdiff_t>(y) * dst.stride);
    keyer_rows::FillAlpha<Order>(d, dst.width);
    CImageBuffer under;
    // One row: its stride is its own length, a whole number of pixels.
    under.Attach(d, dst.width * dst.bytesPerPixel, dst.width, 1, dst.bytesPerPixel, dst.format, false);
    AlphaComposite(under, over, under, false);
    keyer_rows::CopyAlpha<Order>(d, reinterpret_cast<const Sample*>(src.data + static_cast<ptrdiff_t>(y) * src.stride),
                                 dst.width);
  }
  return true;
}

bool BlendOverlayByFormat(const CImageBuffer& src, const CImageBuffer& mask, CImageBuffer& dst, int rx, int ry,
                          CImageBuffer& over) {
  bool blended = false;
  WithFourChannelLayout(src.format, [&](auto layout) {
    using L = decltype(layout);
    blended = BlendOverlay<typename L::Order, typename L::Sample>(src, mask, dst, rx, ry, over);
  });
  return blended;
}

// Inside the kept rectangle the unscaled picture, outside it the stretched
// one, blended across the feathered edge; the source's alpha throughout.
// The stretched picture is drawn into the destination itself when both have
// one size (as the plug-ins pass them), else into an image of its own.
bool CropOverlay(const CImageBuffer& src, CImageBuffer& dst, float featherRadius, bool field,
                 MemoryAllocator* allocator, const CropRect& rect) {
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  const int c = AlphaChannelOf(src.format);
  const bool isFloat = IsFourChannelFloat(src.format);
  const bool sameSize = src.width == dst.width && src.height == dst.height && src.width - 2 * rect.x0 >= 1 &&
                        src.height - 2 * rect.y0 >= 1 && (IsFourChannel8(src.format) || isFloat);
  // All work memory and the mask come first: memory that runs out leaves
  // the destination as it was.
  CImageBuffer mask, zoom, over;
  bool result = mask.Allocate(w, h, OneChannelBytesFor(src.format), OneChannelFormatFor(src.format), src.bottomUp,
                              allocator);
  if (sameSize) {
    result = result && over.Allocate(dst.width, 1, dst.bytesPerPixel, dst.format, false, allocator);
    const bool built = result && BuildCropMask(&mask, featherRadius, field, allocator, rect);
    if (allocator && allocator->outOfMemory) return false;
    result = result && ResizeRegion(src, dst, rect.x0, rect.y0, rect.x1, rect.y1, 0, 0, w, h);
    if (result && isFloat) ClampFloatArea(dst, w, h);
    result = built && result;
    if (!result) {
      // Without both the extended picture stays, with the source's alpha.
      ExtendBorders(src, dst, rect);
      CopyChannel(src, dst, c, c);
      return false;
    }
    if (!BlendOverlayByFormat(src, mask, dst, rect.x0, rect.y0, over)) {
      ExtendBorders(src, dst, rect);
      CopyChannel(src, dst, c, c);
      return false;
    }
    return true;
  }
  result = result && zoom.Allocate(src.width, src.height, src.bytesPerPixel, src.format, src.bottomUp, allocator);
  // Only a mask that was built becomes alpha, and only a stretched picture
  // that was drawn is blended in; otherwise the extended picture stays.
  const bool built = BuildCropMask(&mask, featherRadius, field, allocator, rect);
  if (allocator && allocator->outOfMemory) return false;
  result = result && ResizeRegion(src, zoom, rect.x0, rect.y0, rect.x1, rect.y1, 0, 0, w, h);
  if (isFloat) ClampFloatArea(zoom, w, h);
  ExtendBorders(src, dst, rect);
  if (!built) result = false;
  if (result) {
    CopyChannel(mask, dst, 0, c);
    SetChannel(zoom, c, 255);
    result = AlphaComposite(dst, dst, zoom, false);
  }
  CopyChannel(src, dst, c, c);
  return result;
}

// The source's colour (extended under the margins) with alpha = source
// alpha x mask: the margins transparent, a soft ramp across the edge.
bool CropTransparent(const CImageBuffer& src, CImageBuffer& dst, float featherRadius, bool field,
                     MemoryAllocator* allocator, const CropRect& rect) {
  const int cs = AlphaChannelOf(src.format);
  const int cd = AlphaChannelOf(dst.format);
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  // All work memory and the mask before the destination is written.
  CImageBuffer mask, black, work;
  const bool built =
      mask.Allocate(w, h, OneChannelBytesFor(src.format), OneChannelFormatFor(src.format), false, allocator) &&
      BuildCropMask(&mask, featherRadius, field, allocator, rect) &&
      black.Allocate(w, h, src.bytesPerPixel, src.format, src.bottomUp, allocator) &&
      work.Allocate(w, h, src.bytesPerPixel, src.format, src.bottomUp, allocator);
  if (allocator && allocator->outOfMemory) return false;
  if (!ExtendBorders(src, dst, rect) || !built) return false;
  FillImage(black, 0xFF000000);
  // The source alpha rides in a colour channel of the work image, laid over
  // opaque black with the mask as alpha: it comes out multiplied by the mask.
  CopyChannel(src, work, cs, 3 - cs);
  CopyChannel(mask, work, 0, cs);
  AlphaComposite(work, work, black, false);
  CopyChannel(work, dst, 3 - cs, cd);
  return true;
}

}  // namespace

const EffectTables& CBorderCrop::Tables() const { return kTables; }

IVideoEffect* CreateCropBordersEffect() { return NewEffect<CBorderCrop>(); }

CropRect CropRectangle(float horizCrop, float vertCrop, int width, int height) {
  // At most 10 % off each side.
  const float hc = ClampFloat(horizCrop) * 0.1f;
  const float vc = ClampFloat(vertCrop) * 0.1f;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  return {TruncCorner(hc * w + 0.5f), TruncCorner(vc * h + 0.5f), TruncCorner((1.0f - hc) * w + 0.5f),
          TruncCorner((1.0f - vc) * h + 0.5f)};
}

bool BuildCropMask(CImageBuffer* mask, float featherRadius, bool field, MemoryAllocator* allocator,
                   const CropRect& rect) {
  if (!mask || !mask->data) return false;
  const bool floatMask = mask->format == Gray32f;
  // A byte mask is built in one channel: its blur is channel for channel
  // the blur of the four-channel picture the float mask is built from.
  const int workFormat = floatMask ? Bgra32f : Gray8;
  const int workBytes = floatMask ? 16 : 1;
  CImageBuffer work;
  bool ok = work.Allocate(mask->width, mask->height, workBytes, workFormat, mask->bottomUp, allocator) &&
            FillImage(work, 0);
  // The kept rectangle at full value, cut to the image.
  const int cw = std::min(rect.x1 - rect.x0, mask->width - rect.x0);
  const int ch = std::min(rect.y1 - rect.y0, mask->height - rect.y0);
  ok = ok && rect.x0 >= 0 && rect.y0 >= 0 && cw >= 1 && ch >= 1;
  if (ok) {
    CImageBuffer kept;
    ok = kept.Attach(work.PixelAddress(rect.x0, rect.y0, 0), work.stride, cw, ch, workBytes, workFormat,
                     work.bottomUp) &&
         FillImage(kept, 0xFFFFFFFF);
  }
  if (ok) {
    const float ry = featherRadius;
    const float rx = field ? featherRadius * 2.0f : featherRadius;
    ok = BlurImage(work, work, rx, ry, allocator);
  }
  // The outermost ring repeats its inner neighbours, as it always has.
  ok = CopyReplicateBorder(work, work, 1, 1) && ok;
  if (!ok) return false;
  return floatMask ? CopyChannel(work, *mask, 0, 0) : CopyImage(work, *mask);
}

bool CBorderCrop::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                          const RenderTiming* timing) {
  // The timing tells the fields apart; without one nothing is read or written.
  if (!host || !source || !destination || !source->data || !destination->data || !timing) return false;
  MemoryAllocator allocator(host);
  const float horizCrop = ReadSlider(host, kHorizCrop);
  const float vertCrop = ReadSlider(host, kVertCrop);
  const float feather = ReadSlider(host, kFeather);
  const uint32_t style = ReadParam(host, kCropStyle).value;

  RenderViews views;
  if (!views.Attach(source, destination)) return false;
  const int w = views.Width(), h = views.Height();
  const float featherRadius = feather * static_cast<float>(h) * 0.15f;
  const CropRect rect = CropRectangle(horizCrop, vertCrop, w, h);
  const bool field = IsFieldRender(*timing);

  switch (style) {
    case kScale: {
      const bool result = ResizeRegion(views.src, views.dst, rect.x0, rect.y0, rect.x1, rect.y1, 0, 0, w, h);
      if (IsFourChannelFloat(views.src.format)) ClampFloatArea(views.dst, w, h);
      return result;
    }
    case kOverlay:
      return CropOverlay(views.src, views.dst, featherRadius, field, &allocator, rect);
    case kExtend:
      return ExtendBorders(views.src, views.dst, rect);
    case kTransparent:
      return CropTransparent(views.src, views.dst, featherRadius, field, &allocator, rect);
    default:
      return false;
  }
}
