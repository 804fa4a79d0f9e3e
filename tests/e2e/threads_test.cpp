// Several host threads render through one plug-in module at once, one
// plug-in instance each; every frame must come out as it does alone.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "E2eSupport.h"
#include "platform/Registry.h"
#include "platform/Ref.h"

namespace {

using namespace e2e;
using host::HostFrame;
using platform::Ref;

constexpr int kThreads = 4;
constexpr int kFramesPerThread = 6;
constexpr uint32_t kFinal = 0x20000;
constexpr uint32_t kPreview = 0x10000;

struct Job {
  int32_t fieldCount;
  uint32_t mode;
};
// Whole frames, fields and half-size previews in turn.
const Job kJobs[] = {{1, kFinal}, {2, kFinal}, {1, kPreview}, {2, kPreview}};

HRESULT RenderFrame(IHvpPlugInVideoFilter* filter, RenderContext* context, HostFrame* src, HostFrame* dst,
                    const Job& job, int32_t frameIndex) {
  const RECT rect{0, 0, src->Desc().width, src->Desc().height};
  for (int32_t field = 0; field < job.fieldCount; ++field) {
    HRESULT hr = filter->Render(src, dst, &rect, 16, frameIndex, field, job.fieldCount, job.mode, context);
    if (Failed(hr)) return hr;
  }
  return S_OK;
}

TEST(Threads, RenderThroughOneModuleAtOnce) {
  plugintest::RegistrySandbox registry;
  ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Common", "PreviewResolution", "1"),
            platform::kRegistryOk);
  Library library;
  ASSERT_TRUE(library.Ok()) << library.Error();
  const host::EffectRow* row = host::FindEffectByName("Tint");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(library.Built(row->id));

  host::PluginSession session;
  std::string error;
  ASSERT_TRUE(session.Load(ModulePathOf(*row), &error)) << error;
  std::vector<host::PluginInstance*> instances;
  for (int i = 0; i < kThreads + 1; ++i) {
    host::PluginInstance* instance = session.CreateInstance(nullptr, &error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_NE(instance->Filter(), nullptr);
    instances.push_back(instance);
  }

  // What each frame gives on one thread, through the last instance.
  Ref<HostFrame> src(plugintest::NewYuvFrame(64, 36, true, 3));
  std::vector<Ref<HostFrame>> expected;
  {
    IHvpPlugInVideoFilter* filter = instances.back()->Filter();
    RenderContext* context = nullptr;
    ASSERT_EQ(filter->BeginRender(0, 15, &context), S_OK);
    for (int f = 0; f < kFramesPerThread; ++f) {
      expected.emplace_back(plugintest::NewYuvFrame(64, 36, true, 9));
      ASSERT_EQ(RenderFrame(filter, context, src.Get(), expected.back().Get(), kJobs[f % 4], f), S_OK);
    }
    ASSERT_EQ(filter->EndRender(context), S_OK);
  }

  std::atomic<int> failures{0};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      IHvpPlugInVideoFilter* filter = instances[static_cast<size_t>(t)]->Filter();
      RenderContext* context = nullptr;
      if (Failed(filter->BeginRender(0, 15, &context))) {
        ++failures;
        return;
      }
      for (int f = 0; f < kFramesPerThread; ++f) {
        Ref<HostFrame> dst(plugintest::NewYuvFrame(64, 36, true, 9));
        if (Failed(RenderFrame(filter, context, src.Get(), dst.Get(), kJobs[f % 4], f))) {
          ++failures;
          continue;
        }
        const Ref<HostFrame>& want = expected[static_cast<size_t>(f)];
        if (dst->Pixels() != want->Pixels() || dst->AlphaPlane() != want->AlphaPlane()) ++mismatches;
      }
      if (Failed(filter->EndRender(context))) ++failures;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(session.RenderContexts().Live(), 0);
}

}  // namespace

namespace {

// Renders through separate instances of one session at once, the way a
// host editor renders several clips: per-render state (the clip, the
// current frame, the copier's field count) must not leak between them.
TEST(Threads, RenderThroughInstancesOfOneSession) {
  plugintest::RegistrySandbox registry;
  const host::EffectRow* row = host::FindEffectByName("Sharpen");
  ASSERT_NE(row, nullptr);
  host::PluginSession session;
  std::string error;
  ASSERT_TRUE(session.Load(ModulePathOf(*row), &error)) << error;

  host::BgraImage picture = host::BgraImage::Filled(48, 20, 0, 0, 0, 255);
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x) {
      uint8_t* p = picture.Pixel(x, y);
      p[0] = static_cast<uint8_t>(x * 5);
      p[1] = static_cast<uint8_t>(y * 11);
      p[2] = static_cast<uint8_t>((x ^ y) * 7);
    }
  auto job = [&](int t, int f) {
    host::RenderJob j;
    j.source = &picture;
    j.frameIndex = f;
    j.clipLength = 10 + t;
    j.fieldCount = (t + f) % 2 ? 2 : 1;
    return j;
  };

  constexpr int kInstances = 6, kFrames = 4;
  std::vector<host::PluginInstance*> instances;
  for (int i = 0; i < kInstances; ++i) {
    instances.push_back(session.CreateInstance(nullptr, &error));
    ASSERT_NE(instances.back(), nullptr) << error;
  }
  // Alone first: what each job gives.
  std::vector<std::vector<host::BgraImage>> expected(kInstances, std::vector<host::BgraImage>(kFrames));
  for (int t = 0; t < kInstances; ++t)
    for (int f = 0; f < kFrames; ++f) ASSERT_TRUE(instances[0]->Render(job(t, f), &expected[t][f], &error)) << error;

  std::atomic<int> failures{0}, mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kInstances; ++t) {
    threads.emplace_back([&, t] {
      std::string e;
      for (int f = 0; f < kFrames; ++f) {
        host::BgraImage out;
        if (!instances[static_cast<size_t>(t)]->Render(job(t, f), &out, &e)) {
          ++failures;
          continue;
        }
        if (out.pixels != expected[t][f].pixels) ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(session.Copier().FieldCount(), 1);
}

}  // namespace

namespace {

host::BgraImage Grey(uint8_t level) {
  return host::BgraImage::Filled(32, 16, level, level, level, 255);
}

// A flash in a sequence through the Flash Remover module: the flashed frame
// comes out as the frame before it did.
TEST(FlashRemoverModule, ReplacesAFlashInASequence) {
  plugintest::RegistrySandbox registry;
  const host::EffectRow* row = host::FindEffectByName("Flash Remover");
  ASSERT_NE(row, nullptr);
  host::PluginSession session;
  std::string error;
  ASSERT_TRUE(session.Load(ModulePathOf(*row), &error)) << error;
  host::PluginInstance* instance = session.CreateInstance(nullptr, &error);
  ASSERT_NE(instance, nullptr) << error;

  const std::vector<uint8_t> levels = {90, 92, 94, 230, 96, 98};
  std::vector<host::BgraImage> out(levels.size());
  ASSERT_TRUE(instance->BeginRender(0, static_cast<int32_t>(levels.size()) - 1, &error)) << error;
  for (size_t f = 0; f < levels.size(); ++f) {
    const host::BgraImage picture = Grey(levels[f]);
    host::RenderJob job;
    job.source = &picture;
    job.frameIndex = static_cast<int32_t>(f);
    job.clipLength = static_cast<int32_t>(levels.size());
    ASSERT_TRUE(instance->RenderFrame(job, &out[f], &error)) << error;
  }
  ASSERT_TRUE(instance->EndRender(&error)) << error;
  EXPECT_EQ(out[3].pixels, out[2].pixels);
  EXPECT_NE(out[4].pixels, out[2].pixels);
  EXPECT_LT(out[3].pixels[0], 120);
}

// Several host threads render through Flash Remover instances at once; they
// share the library's cache, which its lock keeps whole.
TEST(Threads, FlashRemoverInstancesShareTheirCache) {
  plugintest::RegistrySandbox registry;
  const host::EffectRow* row = host::FindEffectByName("Flash Remover");
  ASSERT_NE(row, nullptr);
  host::PluginSession session;
  std::string error;
  ASSERT_TRUE(session.Load(ModulePathOf(*row), &error)) << error;
  constexpr int kInstances = 4, kFrames = 8;
  std::vector<host::PluginInstance*> instances;
  for (int i = 0; i < kInstances; ++i) {
    instances.push_back(session.CreateInstance(nullptr, &error));
    ASSERT_NE(instances.back(), nullptr) << error;
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kInstances; ++t) {
    threads.emplace_back([&, t] {
      std::string e;
      for (int f = 0; f < kFrames; ++f) {
        const host::BgraImage picture = Grey(static_cast<uint8_t>(f == 4 ? 240 : 80 + 10 * t));
        host::RenderJob job;
        job.source = &picture;
        job.frameIndex = f;
        job.clipLength = kFrames;
        host::BgraImage result;
        if (!instances[static_cast<size_t>(t)]->Render(job, &result, &e)) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
