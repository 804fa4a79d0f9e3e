// The whole pack on several host threads at once: every plug-in module
// loaded in one process, separate instances of one session per module, and
// the cross-frame effects' instances sharing the library's caches. Every
// frame must come out as it does on one thread.
//
// The plug-ins report instance key 0, so every clip of Flash Remover and of
// Rolling Shutter shares one cache entry. The clips below are chosen so that
// what a render finds there does not depend on the order the threads reach
// it: clips of one effect that would see each other's frames are rendered
// in step (one frame of each, then the next), and frames that another test
// of the same process may have left in the caches lie elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "E2eSupport.h"
#include "host/SettingsBlob.h"
#include "platform/Registry.h"

namespace {

using namespace e2e;

constexpr int kFlashRemover = 104;
constexpr int kRollingShutter = 118;

// A blocky pattern with corners to track, moved `shift` pixels to the right;
// `level` sets its mean.
host::BgraImage Pattern(int32_t width, int32_t height, int shift, int seed, int level = 128) {
  host::BgraImage picture = host::BgraImage::Filled(width, height, 0, 0, 0, 255);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t cell = static_cast<uint32_t>((x - shift + 64) / 4) * 73856093u ^
                            static_cast<uint32_t>(y / 4 + seed) * 19349663u;
      const int v = level - 48 + static_cast<int>((cell >> 7) % 97);
      uint8_t* p = picture.Pixel(x, y);
      p[0] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(v + (seed % 5) * 3, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(v - (seed % 3) * 4, 0, 255));
      p[3] = static_cast<uint8_t>(160 + (x * 7 + y * 3) % 90);
    }
  return picture;
}

// A fresh instance's settings with every parameter given a value for the
// clip and another keyed at its middle.
bool KeyedSettings(host::PluginSession& session, const std::vector<ParamInfo>& params, std::vector<uint8_t>* out,
                   std::string* error) {
  if (!session.SettingsWithParams({}, nullptr, out, error)) return false;
  host::StoredSettings settings;
  if (!host::DecodeSettings(out->data(), out->size(), &settings, error)) return false;
  for (size_t i = 0; i < params.size(); ++i) {
    host::StoredParam* p = settings.Find(static_cast<int32_t>(i));
    if (!p || p->keys.size() < 2 || params[i].defaultValue.type == ParamTypeGroup) continue;
    ParamValue a, b;
    ValuesFor(params[i], static_cast<int>(i), &a, &b);
    for (host::StoredKey& key : p->keys) key.value = a;
    host::StoredKey middle = p->keys.front();
    middle.time = 0.5;
    middle.value = b;
    p->keys.insert(p->keys.begin() + 1, middle);
  }
  *out = host::EncodeSettings(settings);
  return true;
}

// One clip through one instance: a render pass over its frames.
struct Clip {
  std::vector<host::BgraImage> sources;
  std::vector<host::BgraImage> backgrounds;  // keyers only
  std::vector<host::RenderJob> jobs;         // source and background set by Bind
  void Bind() {
    for (size_t i = 0; i < jobs.size(); ++i) {
      jobs[i].source = &sources[i];
      jobs[i].background = backgrounds.empty() ? nullptr : &backgrounds[i];
    }
  }
};

bool RenderClip(host::PluginInstance* instance, const Clip& clip, std::vector<host::BgraImage>* out,
                std::string* error) {
  out->assign(clip.jobs.size(), host::BgraImage());
  if (!instance->BeginRender(0, clip.jobs.front().clipLength - 1, error)) return false;
  bool ok = true;
  for (size_t i = 0; i < clip.jobs.size() && ok; ++i) ok = instance->RenderFrame(clip.jobs[i], &(*out)[i], error);
  std::string endError;
  const bool ended = instance->EndRender(&endError);
  if (ok && !ended && error) *error = endError;
  return ok && ended;
}

void RunOnThreads(int count, const std::function<void(int)>& work) {
  std::vector<std::thread> threads;
  for (int t = 0; t < count; ++t) threads.emplace_back(work, t);
  for (std::thread& thread : threads) thread.join();
}

// The clip every thread renders through its instance of a module: whole
// frames, fields, previews (one forced to full quality), with and without
// alpha; keyers over a second picture at two opacities. Rolling Shutter
// keeps one frame size and its own frame numbers, so that its ring holds
// only this clip's frames.
Clip ClipFor(int effectId) {
  constexpr int32_t kWidth = 64, kHeight = 36, kFrames = 5;
  struct Kind {
    int32_t fieldCount;
    uint32_t mode;
    bool alpha;
  };
  const Kind kinds[kFrames] = {{1, host::kRenderModeFinal, false},
                               {2, host::kRenderModeFinal, true},
                               {1, host::kRenderModePreview, true},
                               {2, host::kRenderModePreview, false},
                               {1, host::kRenderModeForced, true}};
  const bool rolling = effectId == kRollingShutter;
  Clip clip;
  for (int f = 0; f < kFrames; ++f) {
    // Flash Remover sees a steady picture: on a shared cache only a clip
    // without a flash renders the same whatever the order.
    const int shift = effectId == kFlashRemover ? 0 : f;
    clip.sources.push_back(Pattern(kWidth, kHeight, shift, effectId));
    if (IsKeyer(effectId)) clip.backgrounds.push_back(Pattern(kWidth, kHeight, -f, effectId + 7, 90));
    host::RenderJob job;
    // Flash Remover starts at frame 0, which stores the frame afresh
    // whatever an earlier test left in its cache.
    job.frameIndex = rolling ? 100 + f : f;
    job.clipLength = rolling ? 110 : 6;
    job.fieldCount = rolling ? 1 : kinds[f].fieldCount;
    job.modeWord = rolling ? host::kRenderModeFinal : kinds[f].mode;
    job.alpha = kinds[f].alpha;
    job.opacity = f % 2 ? 2600 : kHostAlphaOpaque;
    clip.jobs.push_back(job);
  }
  clip.Bind();
  return clip;
}

TEST(Threads, EveryModuleAtOnce) {
  plugintest::RegistrySandbox registry;
  ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Common", "PreviewResolution", "1"),
            platform::kRegistryOk);
  Library library;
  ASSERT_TRUE(library.Ok()) << library.Error();
  constexpr int kThreads = 4;

  struct Module {
    const host::EffectRow* row = nullptr;
    std::unique_ptr<host::PluginSession> session;
    std::vector<host::PluginInstance*> instances;  // one per thread
    Clip clip;
  };
  std::vector<Module> modules;
  std::vector<std::vector<uint8_t>> settingsOf;
  for (const host::EffectRow& row : host::EffectRows()) {
    SCOPED_TRACE(row.module);
    ASSERT_TRUE(row.built);
    Module m;
    m.row = &row;
    m.session = std::make_unique<host::PluginSession>();
    std::string error;
    ASSERT_TRUE(m.session->Load(ModulePathOf(row), &error)) << error;
    std::vector<uint8_t> settings;
    if (row.id == kFlashRemover || row.id == kRollingShutter) {
      ASSERT_TRUE(m.session->SettingsWithParams({}, nullptr, &settings, &error)) << error;
    } else {
      ASSERT_TRUE(KeyedSettings(*m.session, library.Params(row.id), &settings, &error)) << error;
    }
    for (int t = 0; t < kThreads; ++t) {
      m.instances.push_back(m.session->CreateInstance(&settings, &error));
      ASSERT_NE(m.instances.back(), nullptr) << error;
    }
    m.clip = ClipFor(row.id);
    settingsOf.push_back(std::move(settings));
    modules.push_back(std::move(m));
  }
  ASSERT_EQ(modules.size(), 20u);

  // The threads render first, so that what a module or the library builds
  // on first use is built while several threads want it. In the first round
  // every thread takes the modules in the same order, all at a module at
  // once; in the second, thread t starts at another module than its
  // neighbours, so that different modules render at the same time.
  using Frames = std::vector<host::BgraImage>;
  // got[round][thread][module]
  std::vector<std::vector<std::vector<Frames>>> got(
      2, std::vector<std::vector<Frames>>(kThreads, std::vector<Frames>(modules.size())));
  std::vector<std::string> faults(kThreads);
  std::barrier together(kThreads);
  RunOnThreads(kThreads, [&](int t) {
    const auto ti = static_cast<size_t>(t);
    const size_t n = modules.size();
    for (int round = 0; round < 2; ++round) {
      for (size_t k = 0; k < n; ++k) {
        const size_t index = round == 0 ? k : (k + ti * n / kThreads) % n;
        Module& m = modules[index];
        if (round == 0) together.arrive_and_wait();
        std::string error;
        if (!RenderClip(m.instances[ti], m.clip, &got[static_cast<size_t>(round)][ti][index], &error))
          faults[ti] += std::string(m.row->module) + ": " + error + "\n";
      }
    }
  });
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[static_cast<size_t>(t)], "") << "thread " << t;

  // Then each clip alone, through an instance of its own.
  for (size_t index = 0; index < modules.size(); ++index) {
    Module& m = modules[index];
    SCOPED_TRACE(m.row->module);
    std::string error;
    host::PluginInstance* alone = m.session->CreateInstance(&settingsOf[index], &error);
    ASSERT_NE(alone, nullptr) << error;
    std::vector<host::BgraImage> expected;
    ASSERT_TRUE(RenderClip(alone, m.clip, &expected, &error)) << error;
    m.session->DestroyInstance(alone);
    for (int round = 0; round < 2; ++round)
      for (int t = 0; t < kThreads; ++t) {
        const Frames& out = got[static_cast<size_t>(round)][static_cast<size_t>(t)][index];
        if (out.size() != expected.size()) continue;  // failed, reported above
        for (size_t f = 0; f < out.size(); ++f)
          EXPECT_EQ(out[f].pixels, expected[f].pixels) << "round " << round << ", thread " << t << ", frame " << f;
      }
    EXPECT_EQ(m.session->RenderContexts().Live(), 0);
  }
}

// The modules start, make their instances, render, save and go away on
// several threads at once, as a host that opens its plug-ins in the
// background would: every module binds the one library at the same time.
TEST(Threads, ModulesStartAndStopAtOnce) {
  plugintest::RegistrySandbox registry;
  // The library is loaded before the threads start, as a host that already
  // runs one plug-in has it: the loader builds a module's statics once under
  // its own lock, which the thread checker cannot see.
  Library library;
  ASSERT_TRUE(library.Ok()) << library.Error();
  constexpr int kThreads = 4;
  const std::vector<host::EffectRow>& rows = host::EffectRows();
  ASSERT_EQ(rows.size(), 20u);
  // Alone first: what a fresh instance saves and renders.
  std::vector<std::vector<uint8_t>> saved(rows.size());
  std::vector<host::BgraImage> rendered(rows.size());
  std::vector<Clip> clips;
  for (const host::EffectRow& row : rows) clips.push_back(ClipFor(row.id));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].module);
    host::PluginSession session;
    std::string error;
    ASSERT_TRUE(session.Load(ModulePathOf(rows[i]), &error)) << error;
    host::PluginInstance* instance = session.CreateInstance(nullptr, &error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(instance->SaveSettings(&saved[i], &error)) << error;
    ASSERT_TRUE(instance->Render(clips[i].jobs[0], &rendered[i], &error)) << error;
  }

  std::vector<std::string> faults(kThreads);
  std::barrier together(kThreads);
  RunOnThreads(kThreads, [&](int t) {
    const auto ti = static_cast<size_t>(t);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::unique_ptr<host::PluginSession>> sessions;
      together.arrive_and_wait();
      for (size_t i = ti; i < rows.size(); i += kThreads) {
        auto session = std::make_unique<host::PluginSession>();
        std::string error;
        if (!session->Load(ModulePathOf(rows[i]), &error)) {
          faults[ti] += std::string(rows[i].module) + ": " + error + "\n";
          continue;
        }
        host::PluginInstance* instance = session->CreateInstance(&saved[i], &error);
        std::vector<uint8_t> bytes;
        host::BgraImage out;
        if (!instance || !instance->SaveSettings(&bytes, &error) || !instance->Render(clips[i].jobs[0], &out, &error)) {
          faults[ti] += std::string(rows[i].module) + ": " + error + "\n";
          continue;
        }
        if (bytes != saved[i]) faults[ti] += std::string(rows[i].module) + ": saves other settings\n";
        if (out.pixels != rendered[i].pixels) faults[ti] += std::string(rows[i].module) + ": renders otherwise\n";
        sessions.push_back(std::move(session));
      }
      together.arrive_and_wait();
      sessions.clear();
    }
  });
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[static_cast<size_t>(t)], "") << "thread " << t;
}

// Instances of a module come and go, and save their settings, on one thread
// while another renders through an instance of the same module, for every
// module of the pack at once.
TEST(Threads, InstancesComeAndGoWhileOthersRender) {
  plugintest::RegistrySandbox registry;
  Library library;
  ASSERT_TRUE(library.Ok()) << library.Error();
  const std::vector<host::EffectRow>& rows = host::EffectRows();
  std::vector<std::unique_ptr<host::PluginSession>> sessions;
  std::vector<host::PluginInstance*> renderers;
  std::vector<Clip> clips;
  std::vector<std::vector<host::BgraImage>> expected(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].module);
    sessions.push_back(std::make_unique<host::PluginSession>());
    std::string error;
    ASSERT_TRUE(sessions.back()->Load(ModulePathOf(rows[i]), &error)) << error;
    renderers.push_back(sessions.back()->CreateInstance(nullptr, &error));
    ASSERT_NE(renderers.back(), nullptr) << error;
    clips.push_back(ClipFor(rows[i].id));
    ASSERT_TRUE(RenderClip(renderers.back(), clips.back(), &expected[i], &error)) << error;
  }
  const int kWorkers = 4;
  std::vector<std::string> faults(2 * kWorkers);
  RunOnThreads(2 * kWorkers, [&](int t) {
    const auto ti = static_cast<size_t>(t);
    for (size_t i = ti / 2; i < rows.size(); i += kWorkers) {
      if (t % 2 == 0) {
        std::vector<host::BgraImage> out;
        std::string error;
        if (!RenderClip(renderers[i], clips[i], &out, &error)) {
          faults[ti] += std::string(rows[i].module) + ": " + error + "\n";
          continue;
        }
        for (size_t f = 0; f < out.size(); ++f)
          if (out[f].pixels != expected[i][f].pixels)
            faults[ti] += std::string(rows[i].module) + ": frame " + std::to_string(f) + " differs\n";
        continue;
      }
      IHvpPlugInInfo* info = sessions[i]->Info();
      for (int k = 0; k < 3; ++k) {
        IHvpPlugInRenderer* made = nullptr;
        if (Failed(info->CreateInstance(nullptr, nullptr, &made)) || !made) {
          faults[ti] += std::string(rows[i].module) + ": no instance\n";
          break;
        }
        IHvpBlob* blob = nullptr;
        if (Failed(made->SaveSettings(&blob)) || !blob || blob->GetSize() == 0)
          faults[ti] += std::string(rows[i].module) + ": no settings\n";
        if (blob) blob->Release();
        made->Release();
      }
    }
  });
  for (size_t t = 0; t < faults.size(); ++t) EXPECT_EQ(faults[t], "") << "thread " << t;
}

// A session of one cross-frame module with `count` instances of its default
// settings.
struct CrossFrameSession {
  host::PluginSession session;
  std::vector<host::PluginInstance*> instances;

  void Open(int effectId, int count) {
    const host::EffectRow* row = nullptr;
    for (const host::EffectRow& r : host::EffectRows())
      if (r.id == effectId) row = &r;
    ASSERT_NE(row, nullptr);
    std::string error;
    ASSERT_TRUE(session.Load(ModulePathOf(*row), &error)) << error;
    for (int i = 0; i < count; ++i) {
      instances.push_back(session.CreateInstance(nullptr, &error));
      ASSERT_NE(instances.back(), nullptr) << error;
    }
  }
};

// Frames `first`.. of a clip of `length`, one render pass per frame, all
// final and progressive (the cross-frame caches keep whole frames).
Clip CrossFrameClip(std::vector<host::BgraImage> pictures, int32_t first, int32_t length) {
  Clip clip;
  clip.sources = std::move(pictures);
  for (size_t f = 0; f < clip.sources.size(); ++f) {
    host::RenderJob job;
    job.frameIndex = first + static_cast<int32_t>(f);
    job.clipLength = length;
    clip.jobs.push_back(job);
  }
  clip.Bind();
  return clip;
}

// Renders frame after frame of every clip, each through its instance;
// threaded, every clip on a thread of its own, all threads at the same frame
// before any goes on.
bool RenderInStep(const std::vector<host::PluginInstance*>& instances, const std::vector<const Clip*>& clips,
                  bool threaded, std::vector<std::vector<host::BgraImage>>* out, std::string* error) {
  const size_t frames = clips.front()->jobs.size();
  out->assign(clips.size(), std::vector<host::BgraImage>(frames));
  std::vector<std::string> errors(clips.size());
  auto frame = [&](size_t c, size_t f) {
    if (!errors[c].empty()) return;
    std::string e;
    if (!instances[c]->Render(clips[c]->jobs[f], &(*out)[c][f], &e)) errors[c] = e.empty() ? "failed" : e;
  };
  if (threaded) {
    std::barrier step(static_cast<ptrdiff_t>(clips.size()));
    RunOnThreads(static_cast<int>(clips.size()), [&](int c) {
      for (size_t f = 0; f < frames; ++f) {
        frame(static_cast<size_t>(c), f);
        step.arrive_and_wait();
      }
    });
  } else {
    for (size_t f = 0; f < frames; ++f)
      for (size_t c = 0; c < clips.size(); ++c) frame(c, f);
  }
  for (const std::string& e : errors) {
    if (!e.empty()) {
      if (error) *error = e;
      return false;
    }
  }
  return true;
}

// One clip with flashes read through several Flash Remover instances at
// once: each flash comes out as the frame before it, as on one thread.
TEST(Threads, FlashRemoverOneClipFromSeveralInstances) {
  plugintest::RegistrySandbox registry;
  constexpr int kInstances = 4;
  CrossFrameSession fr;
  ASSERT_NO_FATAL_FAILURE(fr.Open(kFlashRemover, kInstances));
  std::vector<host::BgraImage> pictures;
  const int levels[] = {110, 112, 114, 235, 116, 118, 240, 120};
  for (int f = 0; f < 8; ++f) pictures.push_back(Pattern(48, 26, f, 3, levels[f]));
  const Clip clip = CrossFrameClip(pictures, 0, 8);

  std::vector<std::vector<host::BgraImage>> alone, together;
  std::string error;
  ASSERT_TRUE(RenderInStep({fr.instances[0]}, {&clip}, false, &alone, &error)) << error;
  ASSERT_EQ(alone[0][3].pixels, alone[0][2].pixels);
  ASSERT_EQ(alone[0][6].pixels, alone[0][5].pixels);
  ASSERT_NE(alone[0][4].pixels, alone[0][2].pixels);

  std::vector<const Clip*> clips(kInstances, &clip);
  for (int pass = 0; pass < 3; ++pass) {
    ASSERT_TRUE(RenderInStep(fr.instances, clips, true, &together, &error)) << error;
    for (int i = 0; i < kInstances; ++i)
      for (size_t f = 0; f < clip.jobs.size(); ++f)
        EXPECT_EQ(together[static_cast<size_t>(i)][f].pixels, alone[0][f].pixels)
            << "pass " << pass << ", instance " << i << ", frame " << f;
  }
}

// Clips of other sizes through Flash Remover instances at once, each on its
// own thread and at its own pace; steady clips pass unchanged.
TEST(Threads, FlashRemoverClipsOfOtherSizesAtOnce) {
  plugintest::RegistrySandbox registry;
  constexpr int kClips = 4, kFrames = 10;
  CrossFrameSession fr;
  ASSERT_NO_FATAL_FAILURE(fr.Open(kFlashRemover, kClips));
  std::vector<Clip> clips;
  for (int c = 0; c < kClips; ++c) {
    std::vector<host::BgraImage> pictures;
    for (int f = 0; f < kFrames; ++f) pictures.push_back(Pattern(40 + 8 * c, 20 + 3 * c, f, c, 120 + 2 * c));
    clips.push_back(CrossFrameClip(std::move(pictures), 0, kFrames));
  }
  std::vector<std::vector<host::BgraImage>> alone(kClips);
  for (int c = 0; c < kClips; ++c) {
    std::string error;
    ASSERT_TRUE(RenderClip(fr.instances[static_cast<size_t>(c)], clips[static_cast<size_t>(c)],
                           &alone[static_cast<size_t>(c)], &error))
        << error;
  }
  std::vector<std::string> faults(kClips);
  RunOnThreads(kClips, [&](int c) {
    const Clip& clip = clips[static_cast<size_t>(c)];
    std::vector<host::BgraImage> out;
    std::string error;
    for (int pass = 0; pass < 2; ++pass) {
      if (!RenderClip(fr.instances[static_cast<size_t>(c)], clip, &out, &error)) {
        faults[static_cast<size_t>(c)] += error + "\n";
        return;
      }
      for (size_t f = 0; f < out.size(); ++f) {
        if (out[f].pixels != alone[static_cast<size_t>(c)][f].pixels)
          faults[static_cast<size_t>(c)] += "frame " + std::to_string(f) + "\n";
      }
    }
  });
  for (int c = 0; c < kClips; ++c) EXPECT_EQ(faults[static_cast<size_t>(c)], "") << "clip " << c;
}

// Panning clips for Rolling Shutter: frame f moved `speed` * f pixels.
std::vector<host::BgraImage> Pan(int32_t width, int32_t height, int speed, int seed, int frames) {
  std::vector<host::BgraImage> pictures;
  for (int f = 0; f < frames; ++f) pictures.push_back(Pattern(width, height, speed * f, seed));
  return pictures;
}

// Several clips through Rolling Shutter instances at once, one frame of each
// at a time; the ring is shared, but each clip measures only its own frames
// (another size, other frame numbers).
TEST(Threads, RollingShutterClipsAtOnce) {
  plugintest::RegistrySandbox registry;
  constexpr int kClips = 3, kFrames = 6;
  CrossFrameSession rs;
  ASSERT_NO_FATAL_FAILURE(rs.Open(kRollingShutter, kClips));
  // The same pictures at other frame numbers: the threaded renders measure
  // afresh instead of reusing what the first renders stored.
  std::vector<Clip> first, second;
  for (int c = 0; c < kClips; ++c) {
    const std::vector<host::BgraImage> pictures = Pan(56 + 8 * c, 30 + 4 * c, 2 + c, 11 + c, kFrames);
    first.push_back(CrossFrameClip(pictures, 300 + 20 * c, 500));
    second.push_back(CrossFrameClip(pictures, 400 + 20 * c, 500));
  }
  std::vector<const Clip*> firstClips, secondClips;
  for (int c = 0; c < kClips; ++c) {
    firstClips.push_back(&first[static_cast<size_t>(c)]);
    secondClips.push_back(&second[static_cast<size_t>(c)]);
  }
  std::vector<std::vector<host::BgraImage>> alone, together;
  std::string error;
  ASSERT_TRUE(RenderInStep(rs.instances, firstClips, false, &alone, &error)) << error;
  ASSERT_TRUE(RenderInStep(rs.instances, secondClips, true, &together, &error)) << error;
  for (int c = 0; c < kClips; ++c)
    for (int f = 0; f < kFrames; ++f) {
      const auto ci = static_cast<size_t>(c);
      const auto fi = static_cast<size_t>(f);
      EXPECT_EQ(together[ci][fi].pixels, alone[ci][fi].pixels) << "clip " << c << ", frame " << f;
    }
  // The clips move: the effect corrects frames, not just passes them. A
  // frame far from any other of its size has nothing to be measured
  // against and passes uncorrected.
  int corrected = 0;
  for (int f = 1; f < kFrames; ++f) {
    const auto fi = static_cast<size_t>(f);
    const Clip lone = CrossFrameClip({first[0].sources[fi]}, 900 + 20 * f, 1200);
    std::vector<host::BgraImage> passed;
    ASSERT_TRUE(RenderClip(rs.instances[0], lone, &passed, &error)) << error;
    if (passed[0].pixels != alone[0][fi].pixels) ++corrected;
  }
  EXPECT_GT(corrected, 0);
}

// One panning clip read through several Rolling Shutter instances at once,
// each at its own pace: every frame of the clip is the same picture
// whichever instance stored it, so each render measures what it does alone.
TEST(Threads, RollingShutterOneClipFromSeveralInstances) {
  plugintest::RegistrySandbox registry;
  constexpr int kInstances = 4, kFrames = 8;
  CrossFrameSession rs;
  ASSERT_NO_FATAL_FAILURE(rs.Open(kRollingShutter, kInstances + 1));
  const std::vector<host::BgraImage> pictures = Pan(72, 40, 3, 29, kFrames);
  const Clip first = CrossFrameClip(pictures, 600, 800);
  const Clip second = CrossFrameClip(pictures, 700, 800);
  std::vector<host::BgraImage> alone;
  std::string error;
  ASSERT_TRUE(RenderClip(rs.instances.back(), first, &alone, &error)) << error;
  std::vector<std::string> faults(kInstances);
  RunOnThreads(kInstances, [&](int i) {
    std::vector<host::BgraImage> out;
    std::string e;
    if (!RenderClip(rs.instances[static_cast<size_t>(i)], second, &out, &e)) {
      faults[static_cast<size_t>(i)] = e;
      return;
    }
    for (size_t f = 0; f < out.size(); ++f)
      if (out[f].pixels != alone[f].pixels) faults[static_cast<size_t>(i)] += "frame " + std::to_string(f) + "\n";
  });
  for (int i = 0; i < kInstances; ++i) EXPECT_EQ(faults[static_cast<size_t>(i)], "") << "instance " << i;
}

}  // namespace
