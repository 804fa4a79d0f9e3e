#include "EffectsLibCache.h"

namespace {
// Built in this order when the module loads.
CEffectsLibCacheMT<FlashInfo> g_flashCache(1);
CEffectsLibCacheMT<CRsInfo> g_rsCache(kRsSlotsPerCache);
}  // namespace

CEffectsLibCacheMT<FlashInfo>& FlashCache() { return g_flashCache; }
CEffectsLibCacheMT<CRsInfo>& RsCache() { return g_rsCache; }
