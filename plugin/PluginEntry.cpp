// The exports of one plug-in module. The build gives the effect's id, its
// display name and whether it keeps a frame history:
//   LUMASET_EFFECT_ID=108 LUMASET_EFFECT_NAME="Tint" LUMASET_FRAME_HISTORY=0
#include "LibLink.h"
#include "PluginBuild.h"
#include "PluginEntry.h"
#include "PluginModule.h"
#include "YuvConvert.h"

#if !defined(LUMASET_EFFECT_ID) || !defined(LUMASET_EFFECT_NAME) || !defined(LUMASET_FRAME_HISTORY)
#error "A plug-in build names its effect id, display name and frame history"
#endif

namespace {

constexpr PluginBuild kBuild = {
    LUMASET_EFFECT_ID,
    LUMASET_EFFECT_NAME,
    u"Korvane Video Plug-In " LUMASET_EFFECT_NAME u" Effect",
    u"" LUMASET_EFFECT_NAME,
    u"Korvane " LUMASET_EFFECT_NAME u" effect",
    LUMASET_FRAME_HISTORY != 0,
};

// Process attach: the module learns its own handle and binds its kernel
// families (the YUV conversions) to what the processor runs, once.
__attribute__((constructor)) void AttachPluginModule() {
  GetPluginModule();
  BindPluginKernels();
}

}  // namespace

LUMA_EXPORT int Startup(IHvpHost* host) {
  try {
    return PluginStartup(host, kBuild);
  } catch (...) {
    return 0;
  }
}

LUMA_EXPORT int Shutdown() {
  try {
    return PluginShutdown();
  } catch (...) {
    return 1;
  }
}
