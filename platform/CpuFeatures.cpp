#include "CpuFeatures.h"

#include <unistd.h>

#include <fstream>
#include <string>

namespace platform {

CpuFeatures QueryCpuFeatures() {
  CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  f.queried = true;
  f.sse2 = __builtin_cpu_supports("sse2");
  f.sse3 = __builtin_cpu_supports("sse3");
  f.ssse3 = __builtin_cpu_supports("ssse3");
  f.sse41 = __builtin_cpu_supports("sse4.1");
  f.avx2 = __builtin_cpu_supports("avx2");
#endif
  return f;
}

size_t ParseCacheSize(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  size_t value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > (size_t{1} << 40)) return 0;  // no cache is that large
    value = value * 10 + static_cast<size_t>(text[i] - '0');
  }
  if (i == 0) return 0;
  const std::string_view unit = text.substr(i);
  if (unit.empty()) return value;
  if (unit == "K") return value << 10;
  if (unit == "M") return value << 20;
  if (unit == "G") return value << 30;
  return 0;
}

namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The highest-level data or unified cache in cpu0's cache description.
size_t CacheBytesFromSysfs() {
  size_t bytes = 0;
  int bestLevel = 0;
  for (int index = 0; index < 16; ++index) {
    const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
    const std::string type = FirstLine(dir + "type");
    if (type.empty()) break;
    if (type != "Data" && type != "Unified") continue;
    const std::string levelText = FirstLine(dir + "level");
    const int level = levelText.size() == 1 && levelText[0] >= '0' && levelText[0] <= '9' ? levelText[0] - '0' : 0;
    const size_t size = ParseCacheSize(FirstLine(dir + "size"));
    if (level > bestLevel && size > 0) {
      bestLevel = level;
      bytes = size;
    }
  }
  return bytes;
}

size_t CacheBytesFromLibc() {
  for (int name : {_SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
    const long v = sysconf(name);
    if (v > 0) return static_cast<size_t>(v);
  }
  return 0;
}

}  // namespace

// The kernel's description first: under a hypervisor the C library's figure
// can name more cache than this machine has.
size_t LastLevelCacheBytes() {
  const size_t fromSysfs = CacheBytesFromSysfs();
  return fromSysfs ? fromSysfs : CacheBytesFromLibc();
}

}  // namespace platform
