#include "RenderOptions.h"

#include <charconv>
#include <cmath>

namespace host {
namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool ParseInt(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  int32_t v = 0;
  auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || stop != text.data() + text.size()) return false;
  *out = v;
  return true;
}

bool ParsePosition(const std::string& text, double* out) {
  if (text.empty()) return false;
  double v = 0;
  auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || stop != text.data() + text.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParseMode(const std::string& text, uint32_t* out) {
  if (text == "final") {
    *out = kRenderModeFinal;
  } else if (text == "full") {
    *out = kRenderModeForced;
  } else if (text == "preview") {
    *out = kRenderModePreview;
  } else {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    uint32_t v = 0;
    auto [stop, ec] = std::from_chars(begin, end, v, hex ? 16 : 10);
    if (begin == end || ec != std::errc() || stop != end) return false;
    *out = v;
  }
  return true;
}

bool ParseRate(const std::string& text, int32_t* numerator, int32_t* denominator) {
  size_t slash = text.find('/');
  int32_t n = 0, d = 1;
  if (!ParseInt(text.substr(0, slash), &n)) return false;
  if (slash != std::string::npos && !ParseInt(text.substr(slash + 1), &d)) return false;
  if (n <= 0 || d <= 0) return false;
  *numerator = n;
  *denominator = d;
  return true;
}

}  // namespace

std::string SequencePattern::Name(int64_t number) const {
  if (!numbered) return prefix;
  std::string digits = std::to_string(number < 0 ? -number : number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return prefix + (number < 0 ? "-" : "") + digits + suffix;
}

bool ParseSequencePattern(const std::string& path, SequencePattern* out, std::string* error) {
  SequencePattern p;
  size_t percent = path.find('%');
  if (percent == std::string::npos) {
    p.prefix = path;
    *out = p;
    return true;
  }
  size_t i = percent + 1;
  if (i < path.size() && path[i] == '0') {
    size_t digitsEnd = i + 1;
    while (digitsEnd < path.size() && path[digitsEnd] >= '1' && path[digitsEnd] <= '9' && digitsEnd - i < 2) {
      ++digitsEnd;
    }
    if (digitsEnd == i + 1) return Fail(error, path + ": a width follows the 0 in %0Nd (for example %04d)");
    p.width = path[i + 1] - '0';
    i = digitsEnd;
  }
  if (i >= path.size() || path[i] != 'd') {
    return Fail(error, path + ": a numbered name holds %d or %0Nd (for example in_%04d.png)");
  }
  p.numbered = true;
  p.prefix = path.substr(0, percent);
  p.suffix = path.substr(i + 1);
  if (p.suffix.find('%') != std::string::npos) return Fail(error, path + ": only one %d may stand in the name");
  *out = p;
  return true;
}

bool ParseParamEdit(const std::string& text, ParamEdit* out, std::string* error) {
  const std::string form = " (the form is INDEX=VALUE or INDEX=VALUE@POSITION)";
  size_t equals = text.find('=');
  if (equals == std::string::npos) return Fail(error, "--param " + text + ": no '='" + form);
  ParamEdit e;
  std::string index = text.substr(0, equals);
  if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos || !ParseInt(index, &e.index)) {
    return Fail(error, "--param " + text + ": \"" + index + "\" is not a parameter index" + form);
  }
  std::string rest = text.substr(equals + 1);
  size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    std::string position = rest.substr(at + 1);
    if (!ParsePosition(position, &e.position)) {
      return Fail(error, "--param " + text + ": \"" + position + "\" is not a position" + form);
    }
    if (!(e.position >= 0.0 && e.position <= 1.0)) {
      return Fail(error, "--param " + text + ": the position lies outside 0..1 (0 is the first frame, 1 the last)");
    }
    e.atPosition = true;
    rest = rest.substr(0, at);
  }
  if (rest.empty()) return Fail(error, "--param " + text + ": no value" + form);
  e.text = rest;
  *out = e;
  return true;
}

bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions* out, std::string* error) {
  if (!out) return Fail(error, "no options to fill");
  RenderOptions o;
  std::vector<std::string> positional;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      inlineValue = arg.substr(equals + 1);
    }
    auto flag = [&](bool* target) {
      if (inlineValue) return Fail(error, name + " takes no value");
      *target = true;
      return true;
    };
    std::string value;
    auto take = [&]() {
      if (inlineValue) {
        value = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) return Fail(error, name + " needs a value (see --help)");
      value = args[++i];
      return true;
    };
    auto bad = [&](const std::string& what) { return Fail(error, name + " " + value + ": " + what); };
    int32_t n = 0;
    if (name == "--alpha") {
      if (!flag(&o.alpha)) return false;
    } else if (name == "--params") {
      if (!flag(&o.listParams)) return false;
    } else if (name == "--about") {
      if (!flag(&o.about)) return false;
    } else if (name == "--param") {
      ParamEdit e;
      if (!take() || !ParseParamEdit(value, &e, error)) return false;
      o.params.push_back(e);
    } else if (name == "--settings") {
      if (!take()) return false;
      o.settingsIn = value;
    } else if (name == "--save-settings") {
      if (!take()) return false;
      o.settingsOut = value;
    } else if (name == "--preset-file") {
      if (!take()) return false;
      if (value.empty()) return bad("is not a file name");
      o.presetIn = value;
    } else if (name == "--save-preset") {
      if (!take()) return false;
      if (value.empty()) return bad("is not a file name");
      o.presetOut = value;
    } else if (name == "--language") {
      if (!take()) return false;
      auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
      if (value.size() != 2 || !letter(value[0]) || !letter(value[1])) {
        return bad("is not a two-letter language code such as fr or de");
      }
      o.language = value;
    } else if (name == "--background") {
      if (!take()) return false;
      o.background = value;
    } else if (name == "--preview") {
      if (!take()) return false;
      if (!ParseInt(value, &n)) return bad("is not a whole number (0 full size, 1 half, 2 quarter, 3 bypass)");
      o.preview = n;
    } else if (name == "--mode") {
      if (!take()) return false;
      if (!ParseMode(value, &o.modeWord)) return bad("is not final, full, preview or a mode word such as 0x20000");
      o.modeGiven = true;
    } else if (name == "--fields") {
      if (!take()) return false;
      if (!ParseInt(value, &n) || (n != 1 && n != 2)) return bad("is not 1 (progressive) or 2 (interleaved)");
      o.fields = n;
    } else if (name == "--clip-length") {
      if (!take()) return false;
      if (!ParseInt(value, &n) || n < 1) return bad("is not a frame count of 1 or more");
      o.clipLength = n;
    } else if (name == "--frame") {
      if (!take()) return false;
      if (!ParseInt(value, &n) || n < 0) return bad("is not a frame index of 0 or more");
      o.frame = n;
    } else if (name == "--start") {
      if (!take()) return false;
      if (!ParseInt(value, &n) || n < 0) return bad("is not a file number of 0 or more");
      o.start = n;
    } else if (name == "--rate") {
      if (!take()) return false;
      if (!ParseRate(value, &o.rateNumerator, &o.rateDenominator)) {
        return bad("is not a frame rate such as 25 or 30000/1001");
      }
    } else if (name == "--opacity") {
      if (!take()) return false;
      if (!ParseInt(value, &n) || n < 0 || n > kHostAlphaOpaque) return bad("is not an opacity in 0..4096");
      o.opacity = n;
    } else {
      return Fail(error, "unknown option " + name + " (see --help)");
    }
  }
  if (o.help) {
    *out = o;
    return true;
  }
  if (o.about) {
    if (!positional.empty() || o.listParams) return Fail(error, "--about takes nothing else");
    *out = o;
    return true;
  }
  if (o.listParams) {
    if (positional.size() != 1) return Fail(error, "--params takes one module and nothing else");
    o.module = positional[0];
    *out = o;
    return true;
  }
  if (positional.size() != 3) {
    return Fail(error, "give MODULE INPUT OUTPUT (" + std::to_string(positional.size()) + " given; see --help)");
  }
  o.module = positional[0];
  o.input = positional[1];
  o.output = positional[2];
  SequencePattern in, outName, back;
  if (!ParseSequencePattern(o.input, &in, error) || !ParseSequencePattern(o.output, &outName, error)) return false;
  if (in.numbered != outName.numbered) {
    return Fail(error, in.numbered ? "the input is a numbered sequence, so the output needs a %d in its name too"
                                   : "the output has a %d in its name but the input is one picture");
  }
  if (!o.background.empty()) {
    if (!ParseSequencePattern(o.background, &back, error)) return false;
    if (back.numbered && !in.numbered) return Fail(error, "a numbered background needs a numbered input");
  }
  if (o.start && !in.numbered) return Fail(error, "--start numbers the files of a sequence; the input is one picture");
  if (o.clipLength && o.frame >= *o.clipLength) {
    return Fail(error, "--frame " + std::to_string(o.frame) + " lies outside a clip of " +
                           std::to_string(*o.clipLength) + " frames");
  }
  if (o.preview && !o.modeGiven) o.modeWord = kRenderModePreview;
  *out = o;
  return true;
}

std::string RenderUsage(const std::string& program) {
  return "Usage: " + program + " [options] MODULE INPUT OUTPUT\n"
         "       " + program + " --params MODULE\n"
         "       " + program + " --about\n"
         "\n"
         "Renders a PNG picture, or a numbered sequence of them, through a plug-in\n"
         "module in the stand-in host.\n"
         "\n"
         "  MODULE   a plug-in module: a path, or a name such as Tint for the module\n"
         "           beside this program\n"
         "  INPUT    a PNG picture, or a numbered sequence such as in_%04d.png (the\n"
         "           files from the first number on, until one is missing)\n"
         "  OUTPUT   where the result goes; numbered like INPUT when INPUT is\n"
         "\n"
         "Options:\n"
         "  --param INDEX=VALUE[@POSITION]\n"
         "           sets a parameter. Without a position the parameter holds VALUE\n"
         "           over the whole clip; with one, a key at POSITION (0 the start,\n"
         "           1 the end of the clip) is added or replaced, and the value runs\n"
         "           linearly between keys. Repeat it for several keys; the options\n"
         "           apply in order. VALUE by type: slider 0..1 (the settings window\n"
         "           shows it scaled to the range --params gives), point 0.25,0.75,\n"
         "           colour #RRGGBB, pop-up item 2, check box on/off\n"
         "  --params list the effect's parameters with index, type and default\n"
         "  --about  show what the library's About and Options dialog shows\n"
         "  --settings FILE       start from settings saved with --save-settings\n"
         "  --save-settings FILE  save the instance's settings after the render\n"
         "  --preset-file FILE    load a preset file of the effect through the\n"
         "                        library's preset saver (its open dialog answers\n"
         "                        FILE); each parameter it holds is set over the\n"
         "                        whole clip, after --settings and before --param\n"
         "  --save-preset FILE    save the parameters as a preset file through the\n"
         "                        preset saver after the render; a parameter with\n"
         "                        keys is saved with its value at the clip's start\n"
         "  --language CODE       the preset dialogs' titles in that language (fr,\n"
         "                        de, ...; the texts of Lumawords.xml). Messages\n"
         "                        stay English\n"
         "  --mode final|full|preview|WORD\n"
         "           the render's mode word: final (0x20000, the default), full\n"
         "           (0x60000, a preview forced to full quality), preview (0), or a\n"
         "           number\n"
         "  --preview N\n"
         "           renders with the stored preview resolution N (0 full size, 1\n"
         "           half, 2 quarter, 3 the unprocessed picture with the effect's\n"
         "           name). It is written as \"PreviewResolution\" in the per-user\n"
         "           hive ($LUMASET_HKCU) for the render and put back after. Implies\n"
         "           --mode preview unless --mode is given\n"
         "  --fields 1|2          progressive (1, the default) or two interleaved\n"
         "                        fields rendered one after the other\n"
         "  --clip-length N       frames in the clip (default: up to the last frame)\n"
         "  --frame N             index of the (first) frame in the clip (default 0);\n"
         "                        keys are placed by frame / clip length\n"
         "  --start N             number of the first file of a sequence (default 0,\n"
         "                        else 1 when no file 0 exists)\n"
         "  --rate N[/D]          frame rate of the clip (default 30)\n"
         "  --background FILE     keyers: the picture the result is laid over\n"
         "                        (numbered with a numbered input; default black)\n"
         "  --opacity N           keyers: 0..4096 (default 4096, opaque)\n"
         "  --alpha               frames carry an alpha plane from the PNG's alpha\n"
         "  -h, --help            this text\n";
}

}  // namespace host
