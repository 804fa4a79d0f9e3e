// libFuzzer target: any bytes as a preset file. The reader must not crash
// or trip a sanitizer, must leave the record exactly as it was when it
// answers false, and must fill it within its bounds when it answers true.
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
//         -DLUMASET_TESTS=ON -DLUMASET_SANITIZE=ON -DLUMASET_FUZZ=ON
//   build-fuzz/bin/read_preset_fuzzer -runs=1000000 tests/core/data
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "library/core/PresetFile.h"

namespace {

// One file per process, removed when the run ends.
struct InputFile {
  InputFile() {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/read-preset-fuzz-" + std::to_string(getpid()) + ".prs";
  }
  ~InputFile() { ::unlink(path.c_str()); }
  std::string path;
};

const std::string& InputPath() {
  static const InputFile file;
  return file.path;
}

bool WriteInput(const uint8_t* data, size_t size) {
  int fd = ::open(InputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInput(data, size)) return 0;
  PresetRecord before;
  std::memset(&before, 0xA5, sizeof before);
  PresetRecord record = before;
  if (!ReadPresetFile(InputPath().c_str(), &record)) {
    if (std::memcmp(&record, &before, sizeof record) != 0) std::abort();
    return 0;
  }
  if (record.count < 1 || record.count > 100) std::abort();
  for (const char* field : {record.name, record.libraryName, record.effectName}) {
    if (strnlen(field, 260) >= 260) std::abort();
  }
  return 0;
}
