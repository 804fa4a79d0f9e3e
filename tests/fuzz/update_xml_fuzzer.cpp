// libFuzzer target: any bytes as a downloaded update description. The
// interpreter must not crash or trip a sanitizer and always leaves a
// message; an update found always starts with the latest-version line.
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
//         -DLUMASET_TESTS=ON -DLUMASET_SANITIZE=ON -DLUMASET_FUZZ=ON
//   build-fuzz/bin/update_xml_fuzzer -runs=1000000 tests/fuzz/update_xml_corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "library/core/UpdateChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CUpdateChecker checker;
  checker.ParseUpdateXml(text.c_str(), "Vantor", 100914);
  if (checker.Message().IsEmpty()) std::abort();
  if (checker.UpdateFound()) {
    static const KWUnicodeString latest("Latest available version ");
    if (checker.Message().Find(0, latest) != 0) std::abort();
  }
  return 0;
}
