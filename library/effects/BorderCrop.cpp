#include "BorderCrop.h"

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

// A crop slider held to 0..1 (NaN gives 0).
float CropSlider(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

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

// Inside the kept rectangle the unscaled picture, outside it the stretched
// one, blended across the feathered edge; the source's alpha throughout.
bool CropOverlay(const CImageBuffer& src, CImageBuffer& dst, float featherRadius, bool field,
                 MemoryAllocator* allocator, const CropRect& rect) {
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  const int c = AlphaChannelOf(src.format);
  CImageBuffer mask, zoom;
  const bool allocated =
      mask.Allocate(w, h, OneChannelBytesFor(src.format), OneChannelFormatFor(src.format), src.bottomUp, allocator) &&
      zoom.Allocate(src.width, src.height, src.bytesPerPixel, src.format, src.bottomUp, allocator);
  bool result = allocated && ResizeRegion(src, zoom, rect.x0, rect.y0, rect.x1, rect.y1, 0, 0, w, h);
  if (IsFourChannelFloat(src.format)) ClampFloatArea(zoom, w, h);
  ExtendBorders(src, dst, rect);
  // Only a mask that was built becomes alpha, and only a zoom image that
  // was drawn is blended in; otherwise the extended picture stays.
  if (!BuildCropMask(&mask, featherRadius, field, allocator, rect)) result = false;
  if (result) {
    CopyChannel(mask, dst, 0, c);
    SetChannel(zoom, c, 255);
    AlphaComposite(dst, dst, zoom, false);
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
  bool ok = ExtendBorders(src, dst, rect);
  CImageBuffer mask;
  if (ok) {
    ok = mask.Allocate(w, h, OneChannelBytesFor(src.format), OneChannelFormatFor(src.format), false, allocator) &&
         BuildCropMask(&mask, featherRadius, field, allocator, rect);
  }
  CImageBuffer black, work;
  const bool result = ok && black.Allocate(w, h, src.bytesPerPixel, src.format, src.bottomUp, allocator) &&
                      work.Allocate(w, h, src.bytesPerPixel, src.format, src.bottomUp, allocator);
  if (!result) return false;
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
  const float hc = CropSlider(horizCrop) * 0.1f;
  const float vc = CropSlider(vertCrop) * 0.1f;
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
  CImageBuffer a, b;
  const bool allocated = b.Allocate(mask->width, mask->height, workBytes, workFormat, mask->bottomUp, allocator) &&
                         a.Allocate(mask->width, mask->height, workBytes, workFormat, mask->bottomUp, allocator);
  FillImage(b, 0xFFFFFFFF);
  FillImage(a, 0);
  bool ok = allocated &&
            CopyRegion(b, a, rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0, rect.x0, rect.y0);
  if (ok) {
    const float ry = featherRadius;
    const float rx = field ? featherRadius * 2.0f : featherRadius;
    ok = BlurImage(a, a, rx, ry, allocator);
  }
  // The outermost ring repeats its inner neighbours, as it always has.
  ok = CopyReplicateBorder(a, a, 1, 1) && ok;
  if (!ok) return false;
  return floatMask ? CopyChannel(a, *mask, 0, 0) : CopyImage(a, *mask);
}

bool CBorderCrop::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                          const RenderTiming* timing) {
  if (!host || !source || !destination || !source->data || !destination->data) return false;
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
  // Only the fields need the timing; without one nothing can be told.
  if (!timing) return false;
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
