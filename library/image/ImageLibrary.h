// One-time start-up of the image operations.
#pragma once

#include "platform/CpuFeatures.h"

// Runs once when the library module is loaded (later calls do nothing):
// binds every kernel family to the highest level the processor runs and
// reads the cache size the copies' streaming threshold follows.
void InitImageLibrary();
