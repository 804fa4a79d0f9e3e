// One-time start-up of the image operations and the rules they share.
#pragma once

#include "platform/CpuFeatures.h"

// Code paths, best last: 0 generic, 1 SSE2, 2 SSE3, 3 SSSE3, 4 SSE4.1.
enum ImageCodePath { kPathGeneric = 0, kPathSse2 = 1, kPathSse3 = 2, kPathSsse3 = 3, kPathSse41 = 4 };

// The preferred path for a processor.
int ChooseCodePath(const platform::CpuFeatures& features);

// Runs once when the library module is loaded (later calls do nothing):
// binds the fastest kernels the processor runs and keeps the path chosen.
void InitImageLibrary();

// The path bound by InitImageLibrary.
int ImageLibraryCodePath();

// Points every operation at its kernels for `path`; false when the path has
// no complete set. Defined with the kernels.
bool BindImageKernels(int path, const platform::CpuFeatures& features);
