// Writes the seed corpus of every fuzz target once, valid and near-valid
// inputs made through the pack's own writers where it has them:
//   build/bin/fuzz_tests --gtest_also_run_disabled_tests --gtest_filter=FuzzSeeds.*
// Files a fuzzer found faults with sit beside them under names of their own.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzEntries.h"
#include "host/HostImage.h"
#include "host/PluginSession.h"
#include "library/core/PresetFile.h"
#include "platform/Module.h"
#include "platform/Registry.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::filesystem::path FuzzDir() { return std::filesystem::path(__FILE__).parent_path().parent_path(); }

void Put(const char* target, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path dir = FuzzDir() / (std::string(target) + "_corpus");
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << dir / name;
}

void Put(const char* target, const std::string& name, const std::string& text) {
  Put(target, name, Bytes(text.begin(), text.end()));
}

Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(std::min(bytes.size(), size));
  return bytes;
}

Bytes FileBytes(const std::string& path) {
  std::string text;
  EXPECT_TRUE(fuzz::ReadWholeFile(path, &text)) << path;
  return Bytes(text.begin(), text.end());
}

void PutU32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(FuzzSeeds, DISABLED_Write) {
  // Settings blobs: what each module saves, with keys, cut short, in the
  // older one-value form and of another kind.
  const char* modules[] = {"Tint", "Strobeguard", "Quadwarp", "Halfview"};
  for (uint8_t m = 0; m < 4; ++m) {
    host::PluginSession session;
    std::string error;
    ASSERT_TRUE(session.Load(fuzz::ProgramDir() + "/" + modules[m] + platform::kModuleSuffix, &error)) << error;
    Bytes saved;
    ASSERT_TRUE(session.SettingsWithParams({}, nullptr, &saved, &error)) << error;
    host::StoredSettings settings;
    ASSERT_TRUE(host::DecodeSettings(saved.data(), saved.size(), &settings, &error)) << error;
    // The first byte: the module, then how the frame is rendered.
    auto seed = [&](const std::string& what, const Bytes& blob, uint8_t how = 0) {
      Bytes bytes{static_cast<uint8_t>(m | how)};
      bytes.insert(bytes.end(), blob.begin(), blob.end());
      Put("settings_blob", std::string(modules[m]) + "_" + what, bytes);
    };
    seed("saved", saved);
    host::StoredSettings keyed = settings;
    for (host::StoredParam& p : keyed.params) {
      if (p.keys.empty()) continue;
      host::StoredKey key = p.keys.front();
      key.time = 0.5;
      key.value.value ^= 0x3F800000;
      key.segmentMode = 0;
      p.keys.insert(p.keys.begin() + 1, key);
    }
    seed("keyed", host::EncodeSettings(keyed), 4 | 8 | 3 << 5);
    seed("cut", Cut(saved, saved.size() - 5));
    Bytes header = Cut(saved, saved.size() - settings.params.size() * 8);
    for (const host::StoredParam& p : settings.params) header.resize(header.size() - p.keys.size() * 28);
    Bytes old = header;
    old.resize(old.size() + 4);
    PutU32(old, header.size(), static_cast<uint32_t>(settings.params.size()));
    for (const host::StoredParam& p : settings.params) {
      const ParamValue v = p.keys.empty() ? ParamValue{} : p.keys.front().value;
      for (uint32_t word : {v.value, v.value2, static_cast<uint32_t>(v.type)}) {
        old.resize(old.size() + 4);
        PutU32(old, old.size() - 4, word);
      }
    }
    seed("older_form", old, 16 | 7 << 5);
    Bytes other = saved;
    PutU32(other, 0, 0x30000);
    seed("other_kind", other);
  }

  // Presets: the preset writer's own file, and files it would never write.
  PresetRecord record{};
  CopyPresetName(record.name, "Warm <\"mix\"> & more");
  CopyPresetName(record.libraryName, "Korvane Lumaset for Vantor");
  CopyPresetName(record.effectName, "Tint");
  record.count = 3;
  record.params[0] = {0x3E800000, 0, ParamTypeSlider};
  record.params[1] = {0x00FF8000, 0, ParamTypeColor};
  record.params[2] = {0x3E800000, 0x3F400000, ParamTypePoint};
  const std::string preset = fuzz::ScratchDir() + "/seed.prs";
  ASSERT_TRUE(WritePresetFile(preset.c_str(), &record));
  const Bytes written = FileBytes(preset);
  Put("read_preset", "written.prs", written);
  Put("read_preset", "cut.prs", Cut(written, written.size() / 2));
  Put("read_preset", "every_type.prs", FileBytes((FuzzDir().parent_path() / "core/data/every_type.fxpqzvi").string()));
  Put("read_preset", "no_parameters.prs", "<Preset Name=\"x\" LibraryName=\"y\" EffectName=\"z\"></Preset>");
  Put("read_preset", "odd_values.prs",
      "<Preset Name=\"x\"><parameter type=\"2\" value=\"nan\"/><parameter type=\"0\" x=\"1e99\"/>"
      "<parameter type=\"9\" value=\"-5\"/><parameter type=\"1\" value=\"99999999999\"/></Preset>");

  // Registry hives: what the registry writes, and damaged or foreign ones.
  {
    const std::string hive = fuzz::ScratchDir() + "/seed-hive.xml";
    const std::string old = std::getenv("LUMASET_HKCU") ? std::getenv("LUMASET_HKCU") : "";
    setenv("LUMASET_HKCU", hive.c_str(), 1);
    ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Common", "PreviewResolution", "2"), 0);
    ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Common", "Server", "a <&> \"b\"\n c"),
              0);
    ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Tint", "Last", "caf\xc3\xa9"), 0);
    setenv("LUMASET_HKCU", old.c_str(), 1);
    const Bytes bytes = FileBytes(hive);
    Put("registry_hive", "written.xml", bytes);
    Put("registry_hive", "cut.xml", Cut(bytes, bytes.size() * 2 / 3));
  }
  Put("registry_hive", "not_utf8.xml",
      "<registry><key name=\"Software\\Korvane\\Common\"><value name=\"A\" data=\"\xff\xfe ok\"/>"
      "<value name=\"B\" data=\"&#x41;&amp;&#10;\"/></key></registry>");
  Put("registry_hive", "other_root.xml", "<hive><key name=\"K\"><value name=\"V\" data=\"1\"/></key></hive>");
  Put("registry_hive", "same_names.xml",
      "<registry><key name=\"k\"><value name=\"v\" data=\"1\"/><value name=\"V\" data=\"2\"/></key>"
      "<key name=\"K\"><value name=\"v\"/></key><key><value name=\"x\" data=\"y\"/></key></registry>");

  // Language files: the shipped one, and near misses.
  const Bytes words = FileBytes((FuzzDir().parent_path().parent_path() / "modules/Lumalang/Lumawords.xml").string());
  Put("lang_file", "Lumawords.xml", words);
  Put("lang_file", "cut.xml", Cut(words, words.size() / 3));
  Put("lang_file", "small.xml",
      "<Lumawords><language code=\"fr\"><table id=\"10\"><text key=\"OK\" text=\"D&#39;accord &#x2603;\"/>"
      "</table></language><language code=\"\"/></Lumawords>");
  Put("lang_file", "odd_tables.xml",
      "<Lumawords><language code=\"de\"><table id=\"x\"><text key=\"a\" text=\"b\"/></table>"
      "<table id=\"-7\"><text key=\"a\"/><text text=\"b\"/></table></language></Lumawords>");

  // PNG pictures in several colour types and depths through libpng, and
  // damaged ones.
  struct Form {
    const char* name;
    png_uint_32 format;
  };
  for (const Form& form : {Form{"gray", PNG_FORMAT_GRAY}, Form{"rgb", PNG_FORMAT_RGB}, Form{"bgra", PNG_FORMAT_BGRA},
                           Form{"gray16", PNG_FORMAT_LINEAR_Y}, Form{"rgba16", PNG_FORMAT_LINEAR_RGB_ALPHA}}) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 5;
    image.height = 3;
    image.format = form.format;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 29 + 7);
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    Bytes png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr));
    png.resize(size);
    Put("png_image", std::string(form.name) + ".png", png);
    if (form.format == PNG_FORMAT_RGB) {
      Put("png_image", "cut.png", Cut(png, png.size() - 20));
      // The header claims a picture far over the memory limit (its CRC made
      // to match, so only the size is wrong).
      Bytes huge = png;
      for (size_t at : {16, 20}) {
        huge[at] = 0x00;
        huge[at + 1] = 0x00;
        huge[at + 2] = 0x3F;
        huge[at + 3] = 0xFF;
      }
      const uint32_t crc = static_cast<uint32_t>(crc32(0, huge.data() + 12, 17));
      for (int i = 0; i < 4; ++i) huge[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
      Put("png_image", "huge_header.png", huge);
    }
  }
}

}  // namespace
