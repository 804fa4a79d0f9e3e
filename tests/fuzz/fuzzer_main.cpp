// One libFuzzer program per entry (LUMASET_FUZZ_ENTRY names it). A fuzz
// build (clang):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DLUMASET_FUZZ=ON
//   cmake --build build-fuzz -j 6 --target fuzzers
//   build-fuzz/bin/settings_blob_fuzzer -runs=1000000 tests/fuzz/settings_blob_corpus
// Findings are kept in tests/fuzz/<name>_corpus, which the normal build's
// fuzz_tests run as a regression.
#include <cstdio>
#include <cstdlib>

#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const char* fault = fuzz::LUMASET_FUZZ_ENTRY(data, size)) {
    std::fprintf(stderr, "fuzz target fault: %s\n", fault);
    std::abort();
  }
  return 0;
}
