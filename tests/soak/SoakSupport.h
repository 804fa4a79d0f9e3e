// The soak's cases and their run: one render pass of one plug-in module in
// the stand-in host with its settings, frame size, fields, render mode,
// preview setting and opacity, over a clip of one or more frames, and the
// checks on every output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"
#include "host/SettingsBlob.h"

namespace soak {

inline constexpr uint32_t kModeFinal = 0x20000;
inline constexpr uint32_t kModeForced = 0x60000;
inline constexpr uint32_t kModeForcedToo = 0x70000;
inline constexpr uint32_t kModePreview = 0x10000;

// What the destination's alpha must hold.
enum class AlphaRule {
  Source,   // the source's alpha, scaled as the preview scales the picture
  Own,      // a keyer's: between the background's and the opacity's bounds
  Carried,  // moved or mixed with the colour: within the clip's alphas
};

struct Key {
  double time = 0.0;
  ParamValue value{};
  int32_t segmentMode = 1;  // 1 linear, 0 step
};

struct ParamSetting {
  int32_t index = 0;
  std::vector<Key> keys;
};

// Pictures the source and background frames are drawn from.
enum PictureKind : int { kNoise, kUniform, kShapes, kStripes, kPictureKinds };
enum AlphaKind : int { kOpaque, kUniformAlpha, kGradientAlpha, kNoiseAlpha, kAlphaKinds };

struct SoakCase {
  int effectId = 0;
  int32_t width = 16;
  int32_t height = 16;
  bool alpha = true;  // the frames carry an alpha plane
  int32_t rowAlignment = 1;  // of the host's frames, the given and the working ones
  int32_t fieldCount = 1;
  uint32_t modeWord = kModeFinal;
  std::string preview = "0";  // the stored PreviewResolution
  int32_t opacity = 4096;     // keyers
  int32_t clipLength = 1;
  int32_t firstFrame = 0;
  int32_t frames = 1;  // rendered in order from firstFrame in one pass
  int preset = -1;     // a built-in preset under the parameter settings
  std::vector<ParamSetting> params;
  uint32_t pictureSeed = 1;
  int pictureKind = kShapes;
  int alphaKind = kGradientAlpha;
};

std::string Describe(const SoakCase& c);

// Every plug-in module loaded once, and the library for the declarations.
class Pack {
 public:
  Pack();
  ~Pack();
  bool Ok(std::string* error) const;
  const std::vector<int>& Effects() const { return ids_; }
  const std::vector<ParamInfo>& Params(int id) const;
  int PresetCount(int id) const;
  bool MultiFrame(int id) const;
  const char* Name(int id) const;

  // An empty text when the case renders and passes every check, else what
  // went wrong.
  std::string Run(const SoakCase& c);
  // One render pass of the case through frames the host makes, the
  // destination and the clip's frames included; `outputs` gets what each
  // frame's render wrote. An empty text when every frame renders.
  std::string Render(const SoakCase& c, std::vector<std::vector<uint8_t>>* outputs);

 private:
  struct Loaded;
  Loaded* Find(int id) const;

  plugintest::RegistrySandbox registry_;
  e2e::Library library_;
  std::vector<std::unique_ptr<Loaded>> loaded_;
  std::vector<int> ids_;
  std::string error_;
};

// The pack, loaded once for the process: a module is held by one session at
// a time.
Pack& ThePack();

// Where two outputs of the case differ: an empty text when they do not.
std::string Difference(const SoakCase& c, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// A case drawn from the seed: the same seed and index always give the same
// case.
SoakCase Generate(const Pack& pack, uint64_t seed, uint64_t index);

}  // namespace soak
