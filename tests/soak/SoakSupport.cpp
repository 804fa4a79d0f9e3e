#include "SoakSupport.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host/HostImage.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "plugin/YuvConvert.h"

namespace soak {
namespace {

using host::HostFrame;
using platform::Ref;

// Markers the two runs of a case prefill their destinations with: bytes and
// alpha samples no conversion writes (luma 16..239, chroma 16..240, alpha
// 0..4096).
struct Marker {
  uint8_t byte;
  uint16_t alpha;
  uint8_t workFill;  // what the host's working frames start with
};
constexpr Marker kMarkers[2] = {{0x00, 0xFFFF, 0x3C}, {0xFF, 0xFFFE, 0xC3}};

// A small generator of our own, so that a seed gives the same cases with
// every standard library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // lo..hi, both included.
  int32_t Int(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1));
  }
  float Unit() { return static_cast<float>(Next() >> 40) / static_cast<float>(1 << 24); }
  bool Chance(int percent) { return Int(0, 99) < percent; }

 private:
  uint64_t state_;
};

bool IsKeyer(int id) { return e2e::IsKeyer(id); }

template <typename... Parts>
std::string Text(const Parts&... parts) {
  std::ostringstream s;
  (s << ... << parts);
  return s.str();
}

int PreviewCode(const std::string& text) { return std::atoi(text.c_str()); }

AlphaRule RuleOf(int id, bool multiFrame) {
  if (IsKeyer(id)) return AlphaRule::Own;
  return multiFrame ? AlphaRule::Carried : AlphaRule::Source;
}

std::string TypeText(const ParamValue& v) {
  switch (v.type) {
    case ParamTypeSlider:
      return Text(std::bit_cast<float>(v.value));
    case ParamTypePoint:
      return Text("(", std::bit_cast<float>(v.value), ",", std::bit_cast<float>(v.value2), ")");
    case ParamTypeColor: {
      char text[16];
      std::snprintf(text, sizeof text, "#%06X", v.value & 0xFFFFFF);
      return text;
    }
    default:
      return std::to_string(v.value);
  }
}

// ---------------------------------------------------------------------------
// Pictures
// ---------------------------------------------------------------------------

uint8_t Clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Frame `frame` of the clip: the picture kind moved a little each frame and
// now and then brighter, as a flash is.
host::BgraImage DrawPicture(const SoakCase& c, int kind, uint32_t seed, int32_t frame) {
  Random r(seed * 0x2545F4914F6CDD1Dull + 77);
  host::BgraImage image = host::BgraImage::Filled(c.width, c.height, 0, 0, 0, 255);
  const int dx = r.Int(-3, 3) * frame;
  const int dy = r.Int(-2, 2) * frame;
  Random flashes(seed + static_cast<uint32_t>(frame) * 7919u);
  const int gain = flashes.Chance(25) ? 2 : 1;
  const uint8_t base[3] = {static_cast<uint8_t>(r.Int(0, 255)), static_cast<uint8_t>(r.Int(0, 255)),
                           static_cast<uint8_t>(r.Int(0, 255))};
  const int32_t bar = c.height / 8;  // letterbox bars for the shape pictures
  const int cx = r.Int(0, std::max(c.width - 1, 0)), cy = r.Int(0, std::max(c.height - 1, 0));
  const int radius = std::max(1, std::min(c.width, c.height) / 3);
  Random noise(seed ^ (static_cast<uint64_t>(frame) << 32));
  for (int32_t y = 0; y < c.height; ++y) {
    for (int32_t x = 0; x < c.width; ++x) {
      uint8_t* p = image.Pixel(x, y);
      const int sx = x + dx, sy = y + dy;
      int v[3];
      switch (kind) {
        case kNoise:
          for (int k = 0; k < 3; ++k) v[k] = static_cast<int>(noise.Next() & 0xFF);
          break;
        case kUniform:
          for (int k = 0; k < 3; ++k) v[k] = base[k];
          break;
        case kStripes:
          for (int k = 0; k < 3; ++k) v[k] = ((sx / 3 + sy / 5 + k) & 1) ? base[k] : 255 - base[k];
          break;
        default: {
          const bool inside = (sx - cx) * (sx - cx) + (sy - cy) * (sy - cy) < radius * radius;
          for (int k = 0; k < 3; ++k) {
            v[k] = inside ? base[k] : (sx * 255 / std::max(c.width, 1) + k * 60 + sy) & 0xFF;
          }
          if (y < bar || y >= c.height - bar) v[0] = v[1] = v[2] = 0;
          break;
        }
      }
      for (int k = 0; k < 3; ++k) p[k] = Clamp8(v[k] * gain);
    }
  }
  // Alpha.
  const uint8_t uniform = static_cast<uint8_t>(r.Int(0, 255));
  for (int32_t y = 0; y < c.height; ++y) {
    for (int32_t x = 0; x < c.width; ++x) {
      uint8_t& a = image.Pixel(x, y)[3];
      switch (c.alphaKind) {
        case kOpaque:
          a = 255;
          break;
        case kUniformAlpha:
          a = uniform;
          break;
        case kGradientAlpha:
          a = static_cast<uint8_t>((x + y) * 255 / std::max(c.width + c.height - 2, 1));
          break;
        default:
          a = static_cast<uint8_t>(noise.Next() & 0xFF);
          break;
      }
    }
  }
  return image;
}

HostFrame* NewMarkedFrame(const SoakCase& c, const Marker& m) {
  host::FormatDesc desc;
  desc.width = c.width;
  desc.height = c.height;
  desc.alpha = c.alpha;
  HostFrame* frame = HostFrame::Create(desc, 1, c.rowAlignment);
  if (!frame) return nullptr;
  std::fill(frame->Pixels().begin(), frame->Pixels().end(), m.byte);
  std::fill(frame->AlphaPlane().begin(), frame->AlphaPlane().end(), m.alpha);
  return frame;
}

// ---------------------------------------------------------------------------
// What the plug-in does to a picture besides the effect: conversion, field
// views, preview scaling there and back.
// ---------------------------------------------------------------------------

struct Geometry {
  bool bypass = false;
  bool scaled = false;
  int divisor = 1;
  int fieldMode = 1;
};

Geometry GeometryOf(const SoakCase& c) {
  Geometry g;
  const bool final = (c.modeWord & 0xFF0000) == kModeFinal;
  const bool forced = (c.modeWord & 0xFF0000) == kModeForced || (c.modeWord & 0xFF0000) == kModeForcedToo;
  const int p = PreviewCode(c.preview);
  g.bypass = !final && !forced && p == 3;
  g.scaled = !g.bypass && !final && !forced && p != 0;
  g.divisor = g.scaled ? (p == 1 ? 2 : (p == 2 ? 4 : 1)) : 1;
  g.fieldMode = std::min(c.fieldCount, 2);
  return g;
}

// `transform` turns each field's picture, as the effect would see it, into
// what the effect's destination would hold; the result comes back at full
// size as 8-bit BGRA of the plug-in's conversion.
template <typename Transform>
bool ThroughPlugIn(IEffectLibrary* library, const SoakCase& c, const Geometry& g, e2e::Picture& full,
                   Transform transform, e2e::Picture* out) {
  *out = e2e::Picture(c.width, c.height);
  IFrameProcessor* fp = library->CreateFrameProcessor();
  if (!fp) return false;
  bool ok = true;
  for (int field = 0; field < c.fieldCount && ok; ++field) {
    FrameRecord in = full.View(field, g.fieldMode);
    FrameRecord result = out->View(field, g.fieldMode);
    if (g.scaled) {
      e2e::Picture small(std::max(c.width / g.divisor, 1), std::max(c.height / g.divisor, 1));
      FrameRecord s = small.View(field, g.fieldMode);
      ok = fp->Resize(&in, &s, 1);
      if (ok) transform(&s, field);
      ok = ok && fp->Resize(&s, &result, 1);
    } else {
      for (int32_t y = 0; y < in.height; ++y) {
        std::memcpy(result.data + static_cast<ptrdiff_t>(y) * result.stride,
                    in.data + static_cast<ptrdiff_t>(y) * in.stride, static_cast<size_t>(in.width) * 4);
      }
      transform(&result, field);
    }
  }
  fp->Release();
  return ok;
}

// The source as an effect sees it: the plug-in's conversion into a working
// frame, an odd last column included.
e2e::Picture PlugInPicture(HostFrame* frame) {
  e2e::Picture p(frame->Desc().width, frame->Desc().height);
  host::FormatDesc desc = frame->Desc();
  desc.bits = kBgraBits;
  desc.alpha = false;
  Ref<HostFrame> work(HostFrame::Create(desc));
  if (!work || !ReadHostFrameToRgba(frame, work.Get(), 0, 1) || !ReadOddLastColumn(frame, work.Get(), 0, 1)) return p;
  for (int32_t y = 0; y < p.height; ++y) {
    std::memcpy(p.bytes.data() + static_cast<size_t>(y) * p.width * 4, work->Row(y), static_cast<size_t>(p.width) * 4);
  }
  return p;
}

// Effects that refuse frames below a size and leave their destination
// alone; the plug-in then hands back transparent black.
int32_t SmallestFrame(int id) { return id == 111 ? 2 : (id == 116 ? 16 : 1); }

// The alpha sample the plug-in writes for an 8-bit alpha, read back as 8 bits.
int Alpha8(uint16_t sample) { return sample * 255 >> 12; }

uint32_t Approx255(uint32_t p) { return (p + 1 + (p >> 8)) >> 8; }

// The case's settings (the plug-in's own, a built-in preset, then the keys)
// and preview setting stored, and its clip of sources and backgrounds.
struct Clip {
  std::vector<Ref<HostFrame>> sources, backgrounds;
};

// A frame of the clip, as a host makes one of a picture: storage that is not
// cleared, and every pixel written.
Ref<HostFrame> ClipFrame(const host::BgraImage& picture, const SoakCase& c) {
  host::FormatDesc desc;
  desc.width = picture.width;
  desc.height = picture.height;
  desc.alpha = c.alpha;
  Ref<HostFrame> frame(HostFrame::CreateToFill(desc, 1, c.rowAlignment));
  if (frame && !host::ImageToFrame(picture, frame.Get())) frame.Reset();
  return frame;
}

std::string PrepareCase(host::PluginSession& session, IEffectLibrary* library, const SoakCase& c,
                        std::vector<uint8_t>* settingsBlob, Clip* clip) {
  // The settings: the plug-in's own, a built-in preset, then the keys.
  std::string error;
  std::vector<uint8_t>& blob = *settingsBlob;
  if (!session.SettingsWithParams({}, nullptr, &blob, &error)) return Text("settings: ", error);
  host::StoredSettings settings;
  if (!host::DecodeSettings(blob.data(), blob.size(), &settings, &error)) return Text("settings: ", error);
  if (c.preset >= 0) {
    IVideoEffect* effect = library->CreateEffect(c.effectId);
    for (host::StoredParam& p : settings.params) {
      PresetValue v{};
      if (!effect || p.keys.empty() || p.keys.front().value.type == ParamTypeGroup ||
          !effect->GetPresetValue(c.preset, p.index, &v)) {
        continue;
      }
      host::StoredKey key;
      key.value = p.keys.front().value;
      key.value.value = v.value;
      key.value.value2 = v.value2;
      p.keys.assign(1, key);
    }
    if (effect) effect->Release();
  }
  for (const ParamSetting& setting : c.params) {
    host::StoredParam* p = settings.Find(setting.index);
    if (!p || p->keys.empty()) return Text("the settings hold no parameter ", setting.index);
    std::vector<host::StoredKey> keys;
    for (const Key& k : setting.keys) {
      host::StoredKey key;
      key.time = k.time;
      key.value = k.value;
      key.value.type = p->keys.front().value.type;
      key.segmentMode = k.segmentMode;
      key.nextSegmentMode = k.segmentMode;
      keys.push_back(key);
    }
    p->keys = keys;
  }
  blob = host::EncodeSettings(settings);

  if (platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Common", "PreviewResolution",
                         c.preview) != platform::kRegistryOk) {
    return "the preview setting could not be stored";
  }

  for (int32_t f = 0; f < c.frames; ++f) {
    const host::BgraImage picture = DrawPicture(c, c.pictureKind, c.pictureSeed, c.firstFrame + f);
    clip->sources.push_back(ClipFrame(picture, c));
    if (!clip->sources.back()) return "the host could not make the source frame";
    if (IsKeyer(c.effectId)) {
      const host::BgraImage back =
          DrawPicture(c, (c.pictureKind + 1) % kPictureKinds, c.pictureSeed + 1000, c.firstFrame + f);
      clip->backgrounds.push_back(ClipFrame(back, c));
      if (!clip->backgrounds.back()) return "the host could not make the background frame";
    }
  }

  return {};
}

// Renders every field of one frame.
std::string RenderFields(host::PluginInstance* instance, const SoakCase& c, HostFrame* src, HostFrame* back,
                         HostFrame* dst, int32_t frameIndex) {
  const RECT rect{0, 0, c.width, c.height};
  for (int32_t field = 0; field < c.fieldCount; ++field) {
    HRESULT hr = instance->Filter()
                     ? instance->Filter()->Render(src, dst, &rect, c.clipLength, frameIndex, field, c.fieldCount,
                                                  c.modeWord, instance->CurrentRenderContext())
                     : instance->Mixer()->Render(back, src, dst, &rect, c.opacity, c.clipLength, frameIndex, field,
                                                 c.fieldCount, c.modeWord, instance->CurrentRenderContext());
    if (hr != S_OK) return Text("Render of field ", field, " answered ", host::ResultText(hr));
  }
  return {};
}

// What a render gives: the whole pixel pairs and their alpha samples, less an
// odd last column, which the plug-in leaves as it was.
std::vector<uint8_t> WrittenBytes(HostFrame* dst, const SoakCase& c) {
  const int32_t pairs = c.width / 2;
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < c.height; ++y) {
    bytes.insert(bytes.end(), dst->Row(y), dst->Row(y) + pairs * 4);
    if (const uint16_t* a = dst->AlphaRow(y)) {
      for (int32_t x = 0; x < pairs * 2; ++x) {
        bytes.push_back(static_cast<uint8_t>(a[x]));
        bytes.push_back(static_cast<uint8_t>(a[x] >> 8));
      }
    }
  }
  return bytes;
}

// The instance of one case, given back however the case ends, with the
// host's row alignment (and, when the case set it, the new-frame fill) put
// back.
struct CaseInstance {
  host::PluginSession& session;
  host::PluginInstance* instance;
  bool setFill;
  ~CaseInstance() {
    if (setFill) host::SetNewFrameFill(std::nullopt);
    session.Host().SetRowAlignment(1);
    session.DestroyInstance(instance);
  }
};

}  // namespace

std::string Describe(const SoakCase& c) {
  std::ostringstream s;
  s << "effect " << c.effectId << " " << c.width << "x" << c.height << (c.alpha ? " alpha" : " no-alpha")
    << " rows " << c.rowAlignment
    << " fields " << c.fieldCount << " mode 0x" << std::hex << c.modeWord << std::dec << " preview \"" << c.preview
    << "\"";
  if (IsKeyer(c.effectId)) s << " opacity " << c.opacity;
  s << " clip " << c.clipLength << " frames " << c.firstFrame << ".." << c.firstFrame + c.frames - 1;
  if (c.preset >= 0) s << " preset " << c.preset;
  s << " picture " << c.pictureSeed << "/" << c.pictureKind << "/" << c.alphaKind;
  for (const ParamSetting& p : c.params) {
    s << " [" << p.index << ":";
    for (const Key& k : p.keys) s << " " << TypeText(k.value) << "@" << k.time << (k.segmentMode == 1 ? "" : "s");
    s << "]";
  }
  return s.str();
}

// ---------------------------------------------------------------------------
// Pack
// ---------------------------------------------------------------------------

struct Pack::Loaded {
  int id = 0;
  const char* name = "";
  host::PluginSession session;
  std::vector<ParamInfo> params;
  int presets = 0;
  bool multiFrame = false;
};

Pack::Pack() {
  if (!library_.Ok()) {
    error_ = library_.Error();
    return;
  }
  for (const host::EffectRow& row : host::EffectRows()) {
    if (!library_.Built(row.id)) continue;
    auto loaded = std::make_unique<Loaded>();
    loaded->id = row.id;
    loaded->name = row.name;
    std::string error;
    if (!loaded->session.Load(e2e::ModulePathOf(row), &error)) {
      error_ = Text(row.module, ": ", error);
      return;
    }
    loaded->params = library_.Params(row.id);
    IVideoEffect* effect = library_.Get()->CreateEffect(row.id);
    if (effect) {
      while (effect->GetPresetName(loaded->presets)) ++loaded->presets;
      loaded->multiFrame = (effect->GetFlags() & EffectFlagMultiFrame) != 0;
      effect->Release();
    }
    ids_.push_back(row.id);
    loaded_.push_back(std::move(loaded));
  }
  if (ids_.empty()) error_ = "no effect is built";
}

Pack::~Pack() = default;

bool Pack::Ok(std::string* error) const {
  if (error) *error = error_;
  return error_.empty();
}

Pack::Loaded* Pack::Find(int id) const {
  for (const auto& l : loaded_) {
    if (l->id == id) return l.get();
  }
  return nullptr;
}

const std::vector<ParamInfo>& Pack::Params(int id) const { return Find(id)->params; }
int Pack::PresetCount(int id) const { return Find(id)->presets; }
bool Pack::MultiFrame(int id) const { return Find(id)->multiFrame; }
const char* Pack::Name(int id) const { return Find(id)->name; }

std::string Pack::Run(const SoakCase& c) {
  Loaded* loaded = Find(c.effectId);
  if (!loaded) return Text("effect ", c.effectId, " is not built");
  host::PluginSession& session = loaded->session;
  const bool keyer = IsKeyer(c.effectId);
  const AlphaRule rule = RuleOf(c.effectId, loaded->multiFrame);
  const Geometry g = GeometryOf(c);
  const int32_t pairs = c.width / 2;
  // Columns the conversions write: an odd last column is left as it was.
  const int32_t columns = pairs * 2;
  std::string error;

  std::vector<uint8_t> blob;
  // The clip's pictures, the same for both runs.
  Clip clip;
  if (std::string failure = PrepareCase(session, library_.Get(), c, &blob, &clip); !failure.empty()) return failure;
  const std::vector<Ref<HostFrame>>& sources = clip.sources;
  const std::vector<Ref<HostFrame>>& backgrounds = clip.backgrounds;
  int minAlpha = 255, maxAlpha = 0;

  std::vector<std::vector<uint8_t>> outputs[2];
  for (int run = 0; run < 2; ++run) {
    const Marker& m = kMarkers[run];
    host::SetNewFrameFill(m.workFill);
    session.Host().SetRowAlignment(c.rowAlignment);
    host::PluginInstance* instance = session.CreateInstance(&blob, &error);
    if (!instance) return Text("CreateInstance: ", error);
    const CaseInstance given{session, instance, true};
    if (!instance->BeginRender(c.firstFrame, c.firstFrame + c.frames - 1, &error)) return Text("BeginRender: ", error);
    session.Copier().SetFieldCount(c.fieldCount);
    for (int32_t f = 0; f < c.frames; ++f) {
      const int32_t frameIndex = c.firstFrame + f;
      const std::string at = Text("run ", run, " frame ", frameIndex, ": ");
      HostFrame* src = sources[static_cast<size_t>(f)].Get();
      HostFrame* back = keyer ? backgrounds[static_cast<size_t>(f)].Get() : nullptr;
      Ref<HostFrame> dst(NewMarkedFrame(c, m));
      if (!dst) return Text(at, "the host could not make the destination");
      if (std::string failure = RenderFields(instance, c, src, back, dst.Get(), frameIndex); !failure.empty()) {
        return Text(at, failure);
      }

      // Every pixel written.
      for (int32_t y = 0; y < c.height; ++y) {
        const uint8_t* row = dst->Row(y);
        for (int32_t i = 0; i < pairs * 4; ++i) {
          if (row[i] == m.byte) {
            return Text(at, "pixel (", i / 4 * 2 + (i % 4 >= 2), ", ", y, ") never written (byte ", i % 4,
                        " of its pair)");
          }
        }
        // Nothing past the row's last pair.
        for (int32_t i = (c.width + 1) / 2 * 4; i < dst->RowBytes(); ++i) {
          if (row[i] != m.byte) return Text(at, "row ", y, " written past its last pixel, at byte ", i);
        }
        if (const uint16_t* a = dst->AlphaRow(y)) {
          for (int32_t x = 0; x < columns; ++x) {
            if (a[x] > kHostAlphaOpaque) {
              return Text(at, "alpha at (", x, ", ", y, a[x] == m.alpha ? ") never written" : ") is ", a[x]);
            }
          }
        }
      }

      // The alpha rule.
      if (c.alpha) {
        std::string broken;
        auto check = [&](int32_t x, int32_t y, int lo, int hi) {
          const int got = Alpha8(dst->AlphaRow(y)[x]);
          if (broken.empty() && (got < lo || got > hi)) {
            broken = Text(at, "alpha at (", x, ", ", y, ") is ", got, ", outside ", lo, "..", hi);
          }
        };
        e2e::Picture seen = PlugInPicture(src);
        if (g.bypass) {
          // The source copied, the label opaque.
          for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < columns; ++x) {
              const uint16_t a = dst->AlphaRow(y)[x];
              if (a != src->AlphaRow(y)[x] && a != kHostAlphaOpaque && broken.empty()) {
                broken = Text(at, "bypass alpha at (", x, ", ", y, ") is ", a, ", the source's ",
                              src->AlphaRow(y)[x]);
              }
            }
          }
        } else if (rule == AlphaRule::Source) {
          e2e::Picture expected;
          const int32_t smallest = SmallestFrame(c.effectId);
          auto refused = [smallest](FrameRecord* r, int) {
            if (r->width >= smallest && r->height >= smallest) return;
            for (int32_t y = 0; y < r->height; ++y) {
              std::memset(r->data + static_cast<ptrdiff_t>(y) * r->stride, 0, static_cast<size_t>(r->width) * 4);
            }
          };
          if (!ThroughPlugIn(library_.Get(), c, g, seen, refused, &expected)) {
            return Text(at, "the expected alpha could not be made");
          }
          for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < columns; ++x) {
              const int kept = expected.bytes[(static_cast<size_t>(y) * c.width + x) * 4 + 3];
              const int want = Alpha8(static_cast<uint16_t>(kept * 4096 / 255));
              check(x, y, want, want);
            }
          }
        } else if (rule == AlphaRule::Own) {
          // a' + m(aB (255 - a')) with the effect's a' anywhere in 0..factor.
          const int factor = std::clamp((c.opacity * 255 + 8) >> 12, 0, 255);
          e2e::Picture under = PlugInPicture(back);
          e2e::Picture bounds[2];
          for (int bound = 0; bound < 2; ++bound) {
            auto composite = [bound, factor](FrameRecord* r, int) {
              for (int32_t y = 0; y < r->height; ++y) {
                uint8_t* row = r->data + static_cast<ptrdiff_t>(y) * r->stride;
                for (int32_t x = 0; x < r->width; ++x) {
                  const uint32_t aB = row[4 * x + 3];
                  const uint32_t a = bound ? static_cast<uint32_t>(factor) : 0u;
                  row[4 * x + 3] = static_cast<uint8_t>(std::min<uint32_t>(a + Approx255(aB * (255 - a)), 255));
                }
              }
            };
            if (!ThroughPlugIn(library_.Get(), c, g, under, composite, &bounds[bound])) {
              return Text(at, "the alpha bounds could not be made");
            }
          }
          const int slack = g.scaled ? 2 : 1;
          for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < columns; ++x) {
              const size_t i = (static_cast<size_t>(y) * c.width + x) * 4 + 3;
              check(x, y, bounds[0].bytes[i] - slack, bounds[1].bytes[i] + slack);
            }
          }
        } else {
          for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < columns; ++x) {
              const int a = seen.bytes[(static_cast<size_t>(y) * c.width + x) * 4 + 3];
              minAlpha = std::min(minAlpha, a);
              maxAlpha = std::max(maxAlpha, a);
            }
          }
          for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < columns; ++x) check(x, y, minAlpha - 1, maxAlpha + 1);
          }
        }
        if (!broken.empty()) return broken;
      }

      outputs[run].push_back(WrittenBytes(dst.Get(), c));
    }
    if (!instance->EndRender(&error)) return Text("EndRender: ", error);
    if (session.RenderContexts().Live() != 0) return "render contexts left alive after EndRender";
  }

  // Working frames that start with other bytes give the same output: the
  // effect writes its whole destination and reads nothing it did not write.
  // The cross-frame effects keep what they saw in caches every instance
  // shares, so their second run starts from what the first left.
  if (loaded->multiFrame) return {};
  for (size_t f = 0; f < outputs[0].size(); ++f) {
    if (const std::string where = Difference(c, outputs[0][f], outputs[1][f]); !where.empty()) {
      return Text("frame ", c.firstFrame + static_cast<int32_t>(f),
                  ": the output depends on what the host's working frames held before: ", where, " differs");
    }
  }
  return {};
}

std::string Pack::Render(const SoakCase& c, std::vector<std::vector<uint8_t>>* outputs) {
  Loaded* loaded = Find(c.effectId);
  if (!loaded) return Text("effect ", c.effectId, " is not built");
  host::PluginSession& session = loaded->session;
  std::vector<uint8_t> blob;
  Clip clip;
  if (std::string failure = PrepareCase(session, library_.Get(), c, &blob, &clip); !failure.empty()) return failure;
  std::string error;
  session.Host().SetRowAlignment(c.rowAlignment);
  host::PluginInstance* instance = session.CreateInstance(&blob, &error);
  if (!instance) return Text("CreateInstance: ", error);
  const CaseInstance given{session, instance, false};
  if (!instance->BeginRender(c.firstFrame, c.firstFrame + c.frames - 1, &error)) return Text("BeginRender: ", error);
  session.Copier().SetFieldCount(c.fieldCount);
  host::FormatDesc desc;
  desc.width = c.width;
  desc.height = c.height;
  desc.alpha = c.alpha;
  for (int32_t f = 0; f < c.frames; ++f) {
    const int32_t frameIndex = c.firstFrame + f;
    Ref<HostFrame> dst(HostFrame::CreateToFill(desc, 1, c.rowAlignment));
    if (!dst) return Text("frame ", frameIndex, ": the host could not make the destination");
    HostFrame* back = clip.backgrounds.empty() ? nullptr : clip.backgrounds[static_cast<size_t>(f)].Get();
    const std::string failure =
        RenderFields(instance, c, clip.sources[static_cast<size_t>(f)].Get(), back, dst.Get(), frameIndex);
    if (!failure.empty()) return Text("frame ", frameIndex, ": ", failure);
    outputs->push_back(WrittenBytes(dst.Get(), c));
  }
  if (!instance->EndRender(&error)) return Text("EndRender: ", error);
  return {};
}

Pack& ThePack() {
  static Pack* pack = new Pack();
  return *pack;
}

std::string Difference(const SoakCase& c, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a == b) return {};
  if (a.size() != b.size()) return Text("the sizes, ", a.size(), " and ", b.size(), " bytes,");
  const size_t at = static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
  const size_t pairBytes = static_cast<size_t>(c.width / 2) * 4;
  const size_t rowBytes = pairBytes + (c.alpha ? static_cast<size_t>(c.width / 2) * 4 : 0);
  const size_t y = at / rowBytes, i = at % rowBytes;
  return i < pairBytes ? Text("pixel (", i / 4 * 2 + (i % 4 >= 2), ", ", y, ")")
                       : Text("alpha at (", (i - pairBytes) / 2, ", ", y, ")");
}

// ---------------------------------------------------------------------------
// Cases
// ---------------------------------------------------------------------------

namespace {

ParamValue RandomValue(Random& r, const ParamInfo& info) {
  ParamValue v = info.defaultValue;
  const int edge = r.Int(0, 9);  // 0, 1: the two edges; else inside
  switch (v.type) {
    case ParamTypeSlider:
      v.value = std::bit_cast<uint32_t>(edge == 0 ? 0.0f : (edge == 1 ? 1.0f : r.Unit()));
      break;
    case ParamTypePoint:
      v.value = std::bit_cast<uint32_t>(edge == 0 ? 0.0f : (edge == 1 ? 1.0f : r.Unit()));
      v.value2 = std::bit_cast<uint32_t>(r.Chance(20) ? static_cast<float>(r.Int(0, 1)) : r.Unit());
      break;
    case ParamTypeColor:
      v.value = edge == 0 ? 0u : (edge == 1 ? 0xFFFFFFu : static_cast<uint32_t>(r.Next() & 0xFFFFFF));
      break;
    case ParamTypePopup:
      if (info.itemCount > 0) {
        const int32_t last = info.itemCount - 1;
        v.value = static_cast<uint32_t>(edge == 0 ? 0 : (edge == 1 ? last : r.Int(0, last)));
      }
      break;
    case ParamTypeCheckbox:
      v.value = static_cast<uint32_t>(r.Int(0, 1));
      break;
    default:
      break;
  }
  return v;
}

}  // namespace

SoakCase Generate(const Pack& pack, uint64_t seed, uint64_t index) {
  Random r(seed * 0x9E3779B97F4A7C15ull ^ (index + 1) * 0xD1B54A32D192ED03ull);
  SoakCase c;
  const std::vector<int>& ids = pack.Effects();
  c.effectId = ids[index % ids.size()];
  const bool multiFrame = pack.MultiFrame(c.effectId);

  const int size = r.Int(0, 99);
  if (size < 85) {
    c.width = r.Int(1, 48);
    c.height = r.Int(1, 36);
  } else if (size < 98) {
    c.width = r.Int(49, 400);
    c.height = r.Int(37, 260);
  } else {
    static const int32_t kLarge[][2] = {{1920, 1080}, {4096, 2160}, {4095, 2159}, {2, 2160}, {4096, 1}, {1280, 720}};
    const auto& pick = kLarge[r.Int(0, 5)];
    c.width = pick[0];
    c.height = pick[1];
  }
  // Mostly even widths, as editors make them.
  if (c.width % 2 && c.width > 1 && r.Chance(60)) --c.width;
  c.alpha = r.Chance(80);
  static const int32_t kAlignments[] = {1, 1, 4, 16, 64};
  c.rowAlignment = kAlignments[r.Int(0, 4)];

  const int mode = r.Int(0, 99);
  // Final, forced to full quality (both words), previews, and any other word.
  if (mode < 40) {
    c.modeWord = kModeFinal;
  } else if (mode < 55) {
    c.modeWord = mode < 50 ? kModeForced : kModeForcedToo;
  } else {
    c.modeWord = mode < 90 ? kModePreview : static_cast<uint32_t>(r.Next() & 0x1FFFFF);
  }
  static const char* const kPreviews[] = {"0", "0", "1", "1", "2", "2", "3", "7", "0"};
  c.preview = kPreviews[r.Int(0, 8)];
  // Fields only where the rendered picture has a row for each.
  const Geometry g = GeometryOf(c);
  const int32_t rows = g.scaled ? std::max(c.height / g.divisor, 1) : c.height;
  c.fieldCount = rows >= 2 && r.Chance(25) ? 2 : 1;

  const int opacity = r.Int(0, 99);
  c.opacity = opacity < 15 ? 0 : (opacity < 40 ? 4096 : r.Int(0, 4096));

  if (multiFrame) {
    c.clipLength = r.Int(2, 12);
    c.frames = r.Int(2, std::min(c.clipLength, 6));
  } else {
    c.clipLength = r.Int(1, 100);
    c.frames = r.Chance(10) ? std::min(2, c.clipLength) : 1;
  }
  c.firstFrame = r.Int(0, c.clipLength - c.frames);

  const int presets = pack.PresetCount(c.effectId);
  if (presets > 0 && r.Chance(35)) c.preset = r.Int(0, presets - 1);
  const std::vector<ParamInfo>& params = pack.Params(c.effectId);
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i].defaultValue.type == ParamTypeGroup || r.Chance(45)) continue;
    ParamSetting s;
    s.index = static_cast<int32_t>(i);
    const int keys = r.Chance(70) ? 1 : r.Int(2, 3);
    double time = 0.0;
    for (int k = 0; k < keys; ++k) {
      Key key;
      key.time = time;
      key.value = RandomValue(r, params[i]);
      key.segmentMode = r.Chance(75) ? 1 : 0;
      s.keys.push_back(key);
      time = std::min(1.0, time + 0.05 + 0.5 * r.Unit());
      if (time >= 1.0) break;
    }
    c.params.push_back(s);
  }
  c.pictureSeed = static_cast<uint32_t>(r.Next());
  c.pictureKind = r.Int(0, kPictureKinds - 1);
  c.alphaKind = multiFrame && r.Chance(60) ? kUniformAlpha : r.Int(0, kAlphaKinds - 1);
  return c;
}

}  // namespace soak
