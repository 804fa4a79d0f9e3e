// Regions of code compiled for a wider instruction set than the build's
// baseline. Functions defined inside run only where the processor has it.
#pragma once

#if defined(__clang__)
#define LUMA_TARGET_BEGIN_SSE41 \
  _Pragma("clang attribute push(__attribute__((target(\"sse4.1\"))), apply_to = function)")
#define LUMA_TARGET_BEGIN_AVX2 \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define LUMA_TARGET_END _Pragma("clang attribute pop")
#elif defined(__GNUC__)
#define LUMA_TARGET_BEGIN_SSE41 _Pragma("GCC push_options") _Pragma("GCC target(\"sse4.1\")")
#define LUMA_TARGET_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define LUMA_TARGET_END _Pragma("GCC pop_options")
#endif
