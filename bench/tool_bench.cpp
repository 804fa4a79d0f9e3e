// The render tool over a 1080p sequence through Sharpen, run as a user runs
// it, against reading the same PNGs and writing the same rendered pictures
// with the same settings on the same number of threads (the part of the work
// that is not the effect or the host's frames).
// "tool:sequence:jobs=1" is the same sequence one frame at a time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/EffectCatalog.h"
#include "host/HostImage.h"
#include "host/TestPicture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 30;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The input sequence, written once, in a folder removed at exit.
struct Sequence {
  std::string dir;
  bool ok = false;
  Sequence() {
    char pattern[] = "/tmp/lumaset-tool-bench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir = pattern;
    // The tool's preview setting and hives stay inside the folder.
    setenv("LUMASET_HKCU", (dir + "/user.xml").c_str(), 1);
    setenv("LUMASET_HKLM", (dir + "/machine.xml").c_str(), 1);
    host::BgraImage base;
    base.width = kWidth;
    base.height = kHeight;
    base.pixels = host::MakeTestPicture(kWidth, kHeight);
    ok = true;
    for (int i = 0; i < kFrames && ok; ++i) {
      host::BgraImage frame = base;
      for (size_t k = 0; k < frame.pixels.size(); k += 4) frame.pixels[k] = static_cast<uint8_t>(frame.pixels[k] + 3 * i);
      ok = host::WritePng(Name("in", i), frame, nullptr, true);
    }
  }
  ~Sequence() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  std::string Name(const char* stem, int i) const {
    char text[32];
    std::snprintf(text, sizeof text, "/%s_%04d.png", stem, i);
    return dir + text;
  }
};

const Sequence& TheSequence() {
  static Sequence sequence;
  return sequence;
}

int Jobs() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

bool RunRender(const std::string& jobs) {
  const Sequence& s = TheSequence();
  std::vector<std::string> args{host::ProgramFolder() + "/lumaset-render", "--quiet", "--jobs", jobs, "Sharpen",
                                s.dir + "/in_%04d.png", s.dir + "/out_%04d.png"};
  std::vector<char*> raw;
  for (std::string& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  // Spawned, not forked: a fork copies the page tables of this process,
  // which holds every other benchmark's frames, and that is no part of the
  // tool's time.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  pid_t child = -1;
  const bool started =
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
      posix_spawn(&child, raw[0], &actions, nullptr, raw.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return started && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ToolSequence(benchmark::State& state, int jobs) {
  if (!TheSequence().ok) {
    state.SkipWithError("cannot write the input sequence");
    return;
  }
  for (auto _ : state) {
    if (!RunRender(std::to_string(jobs))) {
      state.SkipWithError("lumaset-render failed");
      return;
    }
  }
}

// Each worker reads a frame and writes the picture the tool renders of it,
// as the tool's workers do: the same PNGs read and written with the same
// settings on as many threads. The rendered pictures are made and held in
// memory before the timing starts.
void IoOnly(benchmark::State& state) {
  const Sequence& s = TheSequence();
  if (!s.ok) {
    state.SkipWithError("cannot write the input sequence");
    return;
  }
  std::vector<host::BgraImage> rendered(kFrames);
  if (!RunRender(std::to_string(Jobs()))) {
    state.SkipWithError("lumaset-render failed");
    return;
  }
  for (int i = 0; i < kFrames; ++i) {
    if (!host::ReadPng(s.Name("out", i), &rendered[static_cast<size_t>(i)], nullptr)) {
      state.SkipWithError("cannot read the rendered sequence");
      return;
    }
  }
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (int k = 0; k < std::min(Jobs(), kFrames); ++k) {
      workers.emplace_back([&] {
        // Reused frame after frame, as the tool's workers reuse theirs.
        host::BgraImage picture;
        for (int i; (i = next.fetch_add(1)) < kFrames;) {
          if (!host::ReadPng(s.Name("in", i), &picture, nullptr) ||
              !host::WritePng(s.Name("io", i), rendered[static_cast<size_t>(i)], nullptr, true)) {
            failed = true;
          }
        }
      });
    }
    for (std::thread& t : workers) t.join();
    if (failed) {
      state.SkipWithError("PNG reading or writing failed");
      return;
    }
  }
}

BENCHMARK_CAPTURE(ToolSequence, "tool:sequence:frames=30", Jobs())->Name("tool:sequence:frames=30")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(IoOnly)->Name("tool:sequence:io_only")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ToolSequence, "tool:sequence:jobs=1", 1)->Name("tool:sequence:jobs=1")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
