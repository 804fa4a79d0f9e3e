// Any bytes as the settings blob a project stored for a plug-in instance,
// restored the way the stand-in host does it: an instance made from the
// blob renders a small frame and saves; an instance made from that save
// saves the same bytes again. The host reads every blob a plug-in saves,
// and writes a blob it reads back byte for byte. The first byte picks the module (low two
// bits) and how the frame is rendered (the others): with alpha, in two
// fields, as a preview, and where in a clip of eight frames.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "FuzzEntries.h"
#include "host/PluginSession.h"
#include "platform/Module.h"

namespace fuzz {
namespace {

// A plain filter, one with a frame history, and two keyers (one with points).
constexpr std::array<const char*, 4> kModules = {"Tint", "Strobeguard", "Quadwarp", "Halfview"};

struct Sessions {
  Sessions() {
    for (size_t i = 0; i < kModules.size(); ++i) {
      auto session = std::make_unique<host::PluginSession>();
      std::string error;
      if (session->Load(ProgramDir() + "/" + kModules[i] + platform::kModuleSuffix, &error)) {
        loaded[i] = std::move(session);
      }
    }
  }
  std::array<std::unique_ptr<host::PluginSession>, kModules.size()> loaded;
};

host::PluginSession* SessionFor(size_t pick) {
  static Sessions sessions;
  return sessions.loaded[pick].get();
}

host::BgraImage Picture(uint8_t seed) {
  host::BgraImage image = host::BgraImage::Filled(8, 4, 0, 0, 0, 255);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    if (i % 4 != 3) image.pixels[i] = static_cast<uint8_t>(seed + i * 37);
  }
  return image;
}

// Destroys the instance when the run leaves.
struct InstanceHold {
  host::PluginSession* session;
  host::PluginInstance* instance;
  ~InstanceHold() {
    if (instance) session->DestroyInstance(instance);
  }
};

const char* Check(host::PluginSession* session, uint8_t how, const std::vector<uint8_t>& blob) {
  std::string error;
  // What the host reads of the stored bytes, it writes back unchanged.
  host::StoredSettings stored;
  if (host::DecodeSettings(blob.data(), blob.size(), &stored, &error) && host::EncodeSettings(stored) != blob) {
    return "the host does not write a stored blob back as it read it";
  }
  InstanceHold restored{session, session->CreateInstance(&blob, &error)};
  if (!restored.instance) return "a stored blob gave no instance";
  const host::BgraImage source = Picture(1);
  const host::BgraImage background = Picture(90);
  host::RenderJob job;
  job.source = &source;
  job.background = &background;
  job.alpha = (how & 4) != 0;
  job.fieldCount = (how & 8) ? 2 : 1;
  job.modeWord = (how & 16) ? host::kRenderModePreview : host::kRenderModeFinal;
  job.frameIndex = how >> 5;
  job.clipLength = 8;
  job.opacity = 3000;
  host::BgraImage out;
  // A render may refuse what the blob set; it must not fault.
  restored.instance->Render(job, &out, &error);
  std::vector<uint8_t> first;
  if (!restored.instance->SaveSettings(&first, &error)) return "a restored instance does not save";
  host::StoredSettings read;
  if (!host::DecodeSettings(first.data(), first.size(), &read, &error)) return "the host cannot read a saved blob";
  if (host::EncodeSettings(read) != first) return "the host does not write a saved blob back as it read it";

  InstanceHold again{session, session->CreateInstance(&first, &error)};
  if (!again.instance) return "a saved blob gave no instance";
  std::vector<uint8_t> second;
  if (!again.instance->SaveSettings(&second, &error)) return "an instance restored from a save does not save";
  if (second != first) return "a save restored and saved again is not the same bytes";
  return nullptr;
}

}  // namespace

const char* SettingsBlobEntry(const uint8_t* data, size_t size) {
  if (size == 0) return nullptr;
  host::PluginSession* session = SessionFor(data[0] & 3);
  if (!session) return "a plug-in module does not load";
  return Check(session, data[0], std::vector<uint8_t>(data + 1, data + size));
}

}  // namespace fuzz
