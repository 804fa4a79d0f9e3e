// The stored preview resolution: 0 full size, 1 half, 2 quarter, 3 previews
// show the unprocessed frame with the effect's name.
#pragma once

#include <cstdint>

inline constexpr char kCommonSection[] = "Common";
inline constexpr char kPreviewResolutionValue[] = "PreviewResolution";

// Decimal text read as atoi reads it (leading blanks, a sign, digits up to
// the first other character); a number beyond 32 bits, and the two extreme
// 32-bit values it would saturate to, give 0.
int32_t ParsePreviewResolution(const char* text);

// A host sets this for one run to give every plug-in in the process a
// preview resolution without touching the stored one.
inline constexpr char kPreviewResolutionEnvironment[] = "LUMASET_PREVIEW_RESOLUTION";

// The run's value from the environment when set, else the stored value, 0
// when none is stored.
int32_t ReadStoredPreviewResolution();
