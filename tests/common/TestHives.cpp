// Linked into every test program: unless a test run names its own hives,
// the registry hives live in a folder of this process, so no test reads or
// writes the user's own settings. Tests that need particular hives set
// LUMASET_HKCU and LUMASET_HKLM themselves.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct ProcessHives {
  ProcessHives() {
    if (std::getenv("LUMASET_HKCU") && std::getenv("LUMASET_HKLM")) return;
    char pattern[] = "/tmp/lumaset-test-hives-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir = pattern;
    setenv("LUMASET_HKCU", (dir + "/user.xml").c_str(), 0);
    setenv("LUMASET_HKLM", (dir + "/machine.xml").c_str(), 0);
  }
  ~ProcessHives() {
    if (dir.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
};

const ProcessHives g_processHives;

}  // namespace
