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

bool ParseNamedParamEdit(const std::string& text, ParamEdit* out, std::string* name, std::string* error) {
  size_t equals = text.find('=');
  std::string key = text.substr(0, equals);
  name->clear();
  if (equals == std::string::npos || key.empty() || key.find_first_not_of("0123456789") == std::string::npos) {
    return ParseParamEdit(text, out, error);
  }
  std::string indexed = "0";
  indexed.append(text, equals, std::string::npos);
  ParamEdit e;
  std::string message;
  if (!ParseParamEdit(indexed, &e, &message)) {
    // Said with the name the user gave.
    const std::string said = "--param 0";
    if (message.compare(0, said.size(), said) == 0) message = "--param " + key + message.erase(0, said.size());
    return Fail(error, message);
  }
  e.index = -1;
  *name = key;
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
      std::string paramName;
      if (!take() || !ParseNamedParamEdit(value, &e, &paramName, error)) return false;
      o.params.push_back(e);
      o.paramNames.push_back(paramName);
    } else if (name == "--list") {
      if (!flag(&o.listModules)) return false;
    } else if (name == "--quiet" || name == "-q") {
      if (!flag(&o.quiet)) return false;
    } else if (name == "--ignore-bad-settings") {
      if (!flag(&o.ignoreBadSettings)) return false;
    } else if (name == "--allow-gaps") {
      if (!flag(&o.allowGaps)) return false;
    } else if (name == "--png-compression") {
      if (!flag(&o.pngCompression)) return false;
    } else if (name == "--jobs" || name == "-j") {
      if (!take()) return false;
      if (!ParseInt(value, &n) || n < 1 || n > 256) return bad("is not a number of frames at once in 1..256");
      o.jobs = n;
    } else if (name == "--preset") {
      if (!take()) return false;
      if (value.empty()) return bad("is no preset name or index");
      o.preset = value;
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
      o.opacityGiven = true;
    } else {
      return Fail(error, "unknown option " + name + " (see --help)");
    }
  }
  if (o.help) {
    *out = o;
    return true;
  }
  if (o.about) {
    if (!positional.empty() || o.listParams || o.listModules) return Fail(error, "--about takes nothing else");
    *out = o;
    return true;
  }
  if (o.listModules) {
    if (!positional.empty() || o.listParams) return Fail(error, "--list takes nothing else");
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
         "       " + program + " --params [--settings FILE] [--preset P] MODULE\n"
         "       " + program + " --list\n"
         "       " + program + " --about\n"
         "\n"
         "Renders a PNG picture, or a numbered sequence of them, through a plug-in\n"
         "module in the stand-in host. Standard output holds only the names of the\n"
         "files written; messages and progress go to standard error. Exit codes: 0\n"
         "done, 1 a failure while working, 2 a request refused before anything was\n"
         "written.\n"
         "\n"
         "  MODULE   a plug-in module: a path, a module name such as Tint, an\n"
         "           effect's name such as \"Soft Focus\" (any case) or its id such\n"
         "           as 107, for the module beside this program (see --list)\n"
         "  INPUT    a PNG picture, or a numbered sequence such as in_%04d.png (the\n"
         "           files from the first number on; a missing one before the last\n"
         "           is an error unless --allow-gaps is given)\n"
         "  OUTPUT   where the result goes; numbered like INPUT when INPUT is. Each\n"
         "           file is written under a temporary name and renamed when\n"
         "           complete; an input, a folder or a device is refused\n"
         "\n"
         "Options:\n"
         "  --param NAME=VALUE[@POSITION], --param INDEX=VALUE[@POSITION]\n"
         "           sets a parameter, by its name (any case) or index. Without a\n"
         "           position the parameter holds VALUE over the whole clip; with\n"
         "           one, a key at POSITION (0 the start, 1 the end of the clip) is\n"
         "           added or replaced, and the value runs linearly between keys.\n"
         "           Repeat it for several keys; the options apply in order. VALUE\n"
         "           by type: slider 0..1 (the settings window shows it scaled to the\n"
         "           range --params gives), point 0.25,0.75, colour #RRGGBB, pop-up\n"
         "           item 2, check box on/off. A value out of range is refused\n"
         "  --preset NAME|INDEX   start from one of the effect's built-in presets;\n"
         "                        --param options change single values after it\n"
         "  --params list the effect's parameters (index, name, type, range, default\n"
         "           or stored value, pop-up items) and its built-in presets\n"
         "  --list   list the modules with effect id, name, kind and whether built\n"
         "  --about  show what the library's About and Options dialog shows\n"
         "  --settings FILE       start from settings saved with --save-settings\n"
         "  --ignore-bad-settings hand a settings file the tool cannot read, or one\n"
         "                        saved by another effect, to the plug-in anyway\n"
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
         "           renders with the preview resolution N (0 full size, 1 half,\n"
         "           2 quarter, 3 the unprocessed picture with the effect's name)\n"
         "           for this run only: the stored \"PreviewResolution\" in the\n"
         "           per-user hive ($LUMASET_HKCU) is left as it is. Implies\n"
         "           --mode preview unless --mode is given\n"
         "  --fields 1|2          progressive (1, the default) or two interleaved\n"
         "                        fields rendered one after the other\n"
         "  --clip-length N       frames in the clip (default: up to the last frame)\n"
         "  --frame N             index of the (first) frame in the clip (default 0);\n"
         "                        keys are placed by frame / clip length, so the\n"
         "                        last frame of a 10-frame clip is at 0.9\n"
         "  --start N             number of the first file of a sequence (default 0,\n"
         "                        else 1 when no file 0 exists)\n"
         "  --allow-gaps          render the files of a sequence there are, with a\n"
         "                        warning for the missing ones\n"
         "  --rate N[/D]          frame rate of the clip (default 30)\n"
         "  --background FILE     keyers: the picture the result is laid over\n"
         "                        (numbered with a numbered input; default black)\n"
         "  --opacity N           keyers: 0..4096 (default 4096, opaque)\n"
         "  --alpha               frames carry an alpha plane from the PNG's alpha\n"
         "  -j, --jobs N          frames rendered at once (default: one per core);\n"
         "                        effects that look at earlier frames render in\n"
         "                        order. The files are the same whatever N is\n"
         "  --png-compression     smaller PNG files, written more slowly (default:\n"
         "                        libpng's fast settings)\n"
         "  -q, --quiet           no progress on standard error\n"
         "  -h, --help            this text\n";
}

}  // namespace host
