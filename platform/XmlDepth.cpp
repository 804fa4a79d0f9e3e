#include "XmlDepth.h"

#include <cstring>

namespace platform {

bool XmlNestsDeeperThan(const std::string& s, int limit) {
  int depth = 0;
  size_t i = 0;
  const size_t n = s.size();
  while ((i = s.find('<', i)) != std::string::npos) {
    if (i + 1 >= n) break;
    const char next = s[i + 1];
    if (next == '/') {
      --depth;
      i += 2;
      continue;
    }
    if (next == '!' || next == '?') {
      const char* end = s.compare(i, 4, "<!--") == 0 ? "-->" : (s.compare(i, 9, "<![CDATA[") == 0 ? "]]>" : ">");
      size_t close = s.find(end, i + 2);
      if (close == std::string::npos) break;
      i = close + std::strlen(end);
      continue;
    }
    // An opening tag: find its end outside quoted values.
    size_t j = i + 1;
    char quote = 0;
    for (; j < n; ++j) {
      const char c = s[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (j >= n) break;
    if (s[j - 1] != '/' && ++depth > limit) return true;
    i = j + 1;
  }
  return false;
}

}  // namespace platform
