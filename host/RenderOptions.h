// The command line of the render tool, and numbered picture sequences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PluginSession.h"
#include "SettingsBlob.h"

namespace host {

// A file name with one "%d" or "%0Nd" in it stands for a numbered sequence.
struct SequencePattern {
  bool numbered = false;
  std::string prefix;
  std::string suffix;
  int width = 0;  // digits, zero-padded; 0: as many as needed

  std::string Name(int64_t number) const;
};

bool ParseSequencePattern(const std::string& path, SequencePattern* out, std::string* error);

struct RenderOptions {
  bool help = false;
  bool listParams = false;
  bool about = false;  // shows the library's About and Options dialog
  std::string module;
  std::string input;
  std::string output;
  std::string background;
  std::vector<ParamEdit> params;
  // Beside each edit: the parameter's name when the command line gave one in
  // place of the index (the index is then -1 until the tool looks it up).
  std::vector<std::string> paramNames;
  std::string settingsIn;
  std::string settingsOut;
  std::string presetIn;
  std::string presetOut;
  std::string language;  // two letters, or empty for the English titles
  std::optional<int32_t> preview;
  uint32_t modeWord = kRenderModeFinal;
  bool modeGiven = false;
  int32_t fields = 1;
  std::optional<int32_t> clipLength;
  int32_t frame = 0;
  std::optional<int32_t> start;
  int32_t rateNumerator = 30;
  int32_t rateDenominator = 1;
  int32_t opacity = kHostAlphaOpaque;
  bool alpha = false;
  bool opacityGiven = false;
  std::optional<std::string> preset;  // a built-in preset's name or index
  bool ignoreBadSettings = false;
  bool allowGaps = false;
  bool quiet = false;
  bool listModules = false;
  bool pngCompression = false;
  int32_t jobs = 0;  // frames at once; 0: one per core  // smaller files instead of libpng's fast settings
};

// Settings files larger than this are refused before they are read.
inline constexpr uint64_t kSettingsFileLimit = uint64_t{64} << 20;

// False with a message for anything it cannot use; `args` without the
// program name.
bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions* out, std::string* error);

// "INDEX=VALUE" or "INDEX=VALUE@POSITION".
bool ParseParamEdit(const std::string& text, ParamEdit* out, std::string* error);

// The same, or "NAME=VALUE..." with a parameter's name in place of its index.
bool ParseNamedParamEdit(const std::string& text, ParamEdit* out, std::string* name, std::string* error);

std::string RenderUsage(const std::string& program);

}  // namespace host
