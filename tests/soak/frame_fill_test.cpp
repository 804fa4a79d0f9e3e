// The host hands out frames without clearing them: its working frames, the
// destination and the clip's frames hold whatever their storage held. Every
// module renders a table of cases three times, with the host's new frames
// starting as zeros and as two markers, and must give the same output each
// time: nothing the plug-in or its effect reads is left unwritten.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "SoakSupport.h"
#include "host/HostFrame.h"

namespace {

using namespace soak;
using Outputs = std::vector<std::vector<uint8_t>>;

constexpr uint8_t kFills[] = {0x00, 0xA5, 0x5A};

std::string RenderWithFill(const SoakCase& c, uint8_t fill, Outputs* outputs) {
  host::SetNewFrameFill(fill);
  std::string failure = ThePack().Render(c, outputs);
  host::SetNewFrameFill(std::nullopt);
  return failure;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteBytes(int fd, const void* data, uint64_t size) {
  return WriteAll(fd, &size, sizeof size) && WriteAll(fd, data, size);
}

bool ReadBytes(int fd, std::vector<uint8_t>* bytes) {
  uint64_t size = 0;
  if (!ReadAll(fd, &size, sizeof size) || size > (uint64_t{1} << 32)) return false;
  bytes->resize(size);
  return ReadAll(fd, bytes->data(), size);
}

// The cross-frame effects keep what they saw in the library's caches, which
// every instance shares: each of their runs is a child process, so that all
// three start from the caches as this process holds them.
std::string RenderApart(const SoakCase& c, uint8_t fill, Outputs* outputs) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no child process";
  if (child == 0) {
    close(fds[0]);
    Outputs got;
    const std::string failure = RenderWithFill(c, fill, &got);
    bool ok = WriteBytes(fds[1], failure.data(), failure.size());
    const uint64_t count = got.size();
    ok = ok && WriteAll(fds[1], &count, sizeof count);
    for (const std::vector<uint8_t>& frame : got) ok = ok && WriteBytes(fds[1], frame.data(), frame.size());
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  std::vector<uint8_t> failure;
  uint64_t count = 0;
  bool ok = ReadBytes(fds[0], &failure) && ReadAll(fds[0], &count, sizeof count) && count < 4096;
  for (uint64_t i = 0; ok && i < count; ++i) {
    outputs->emplace_back();
    ok = ReadBytes(fds[0], &outputs->back());
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !ok) return "the child process failed";
  return std::string(failure.begin(), failure.end());
}

// A case of the module at `position` among the pack's effects, with
// parameter values and keys drawn from `draw` (defaults often leave the
// picture as it was).
SoakCase DrawnCase(size_t position, uint64_t draw, int32_t width, int32_t height) {
  const SoakCase drawn = Generate(ThePack(), 20261228, draw * ThePack().Effects().size() + position);
  SoakCase c;
  c.effectId = drawn.effectId;
  c.params = drawn.params;
  c.pictureSeed = drawn.pictureSeed;
  c.width = width;
  c.height = height;
  c.opacity = 2048;
  return c;
}

// The ways a host renders one module: final and forced renders, previews at
// each stored resolution, fields, alpha or none, odd sizes, padded rows,
// frames below an effect's smallest, every built-in preset, and short runs
// of a clip.
std::vector<SoakCase> CasesOf(size_t position, int presets, bool multiFrame) {
  std::vector<SoakCase> cases;
  uint64_t draw = 0;
  auto Case = [&](int32_t width, int32_t height) { return DrawnCase(position, draw++, width, height); };
  auto add = [&](SoakCase c) {
    if (multiFrame) {
      c.clipLength = 6;
      c.frames = 4;
    }
    cases.push_back(c);
  };
  add(Case(38, 22));
  {
    SoakCase c = Case(37, 23);
    c.alpha = false;
    c.rowAlignment = 16;
    c.pictureKind = kNoise;
    c.alphaKind = kNoiseAlpha;
    add(c);
  }
  {
    SoakCase c = Case(64, 36);
    c.modeWord = kModeForced;
    c.rowAlignment = 64;
    c.fieldCount = 2;
    add(c);
  }
  {
    SoakCase c = Case(51, 31);
    c.modeWord = kModeForcedToo;
    c.preview = std::string("3");
    c.opacity = 4096;
    add(c);
  }
  for (const char* preview : {"0", "1", "2", "3", "7"}) {
    SoakCase c = Case(50, 30);
    c.modeWord = kModePreview;
    c.preview = std::string(preview);
    c.fieldCount = preview[0] == '2' ? 1 : 2;
    c.rowAlignment = preview[0] == '1' ? 4 : 1;
    c.pictureKind = kStripes;
    add(c);
  }
  {
    SoakCase c = Case(45, 27);
    c.modeWord = kModePreview;
    c.preview = std::string("2");
    c.alpha = false;
    add(c);
  }
  {
    SoakCase c = Case(40, 24);
    c.fieldCount = 3;
    add(c);
  }
  for (int32_t side : {1, 2, 3}) add(Case(side, side));
  {
    SoakCase c = Case(320, 180);
    c.alphaKind = kUniformAlpha;
    add(c);
  }
  for (int preset = 0; preset < presets; ++preset) {
    SoakCase c = Case(42, 26);
    c.params.clear();
    c.preset = preset;
    c.pictureKind = preset % 2 ? kNoise : kShapes;
    add(c);
  }
  if (!multiFrame) {
    SoakCase c = Case(30, 20);
    c.clipLength = 5;
    c.firstFrame = 1;
    c.frames = 3;
    add(c);
  }
  return cases;
}

TEST(UnclearedFrames, RendersDoNotDependOnWhatTheyHeld) {
  std::string error;
  ASSERT_TRUE(ThePack().Ok(&error)) << error;
  const std::vector<int>& ids = ThePack().Effects();
  for (size_t position = 0; position < ids.size(); ++position) {
    const bool multiFrame = ThePack().MultiFrame(ids[position]);
    for (const SoakCase& c : CasesOf(position, ThePack().PresetCount(ids[position]), multiFrame)) {
      SCOPED_TRACE(Describe(c));
      Outputs first;
      std::string failure = multiFrame ? RenderApart(c, kFills[0], &first) : RenderWithFill(c, kFills[0], &first);
      ASSERT_EQ(failure, "");
      ASSERT_EQ(first.size(), static_cast<size_t>(c.frames));
      for (size_t run = 1; run < std::size(kFills); ++run) {
        Outputs again;
        failure = multiFrame ? RenderApart(c, kFills[run], &again) : RenderWithFill(c, kFills[run], &again);
        ASSERT_EQ(failure, "");
        ASSERT_EQ(again.size(), first.size());
        for (size_t f = 0; f < first.size(); ++f) {
          EXPECT_EQ(Difference(c, first[f], again[f]), "")
              << "frame " << c.firstFrame + static_cast<int32_t>(f) << " with new frames of 0x" << std::hex
              << int{kFills[run]} << " differs from the render with zeroed ones";
        }
      }
    }
  }
}

}  // namespace
