// Any bytes as a downloaded update description. The interpreter always
// leaves a message; an update found always starts with the latest-version
// line.
#include <string>

#include "FuzzEntries.h"
#include "library/core/UpdateChecker.h"

namespace fuzz {

const char* UpdateXmlEntry(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CUpdateChecker checker;
  checker.ParseUpdateXml(text.c_str(), "Vantor", 100914);
  if (checker.Message().IsEmpty()) return "the update description left no message";
  if (checker.UpdateFound()) {
    static const KWUnicodeString latest("Latest available version ");
    if (checker.Message().Find(0, latest) != 0) return "an update was found without the latest-version line";
  }
  return nullptr;
}

}  // namespace fuzz
