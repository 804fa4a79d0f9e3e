#include "EffectsLibCache.h"

namespace {
CEffectsLibCacheMT<FlashInfo> g_flashCache(1);
}  // namespace

CEffectsLibCacheMT<FlashInfo>& FlashCache() { return g_flashCache; }
