// The services the stand-in host offers plug-ins while they register and
// render: the registrar, the render-context objects and the frame copier.
#include <gtest/gtest.h>

#include <cstring>

#include "host/PlugInServices.h"
#include "host/PluginSession.h"
#include "host_fake_plugin.h"
#include "platform/Ref.h"

namespace {

using namespace host;
using platform::Ref;

IHvpPlugInRenderer* const kRenderer = reinterpret_cast<IHvpPlugInRenderer*>(0x10);
HostContext const kContext = reinterpret_cast<HostContext>(0x20);

TEST(HostRegistrar, KeepsOneReferencePerRegistrationUntilCleared) {
  hostfake::FakePlugInScope fake;
  HostRegistrar registrar;
  auto* info = new hostfake::FakeObject(false, nullptr);
  EXPECT_EQ(registrar.Register(info), S_OK);
  EXPECT_EQ(registrar.Register(info), S_OK);
  EXPECT_EQ(registrar.Register(nullptr), E_POINTER);
  EXPECT_EQ(registrar.RegisterCalls(), 3);
  ASSERT_EQ(registrar.Registered().size(), 2u);
  EXPECT_EQ(registrar.Registered()[0], info);

  // The maker's own reference goes; the registrar's two keep the object.
  info->Release();
  EXPECT_EQ(fake.state.liveObjects, 1);
  registrar.Clear();
  EXPECT_EQ(fake.state.liveObjects, 0);
  EXPECT_TRUE(registrar.Registered().empty());
}

TEST(HostRenderContext, EachRequestGivesAnObjectThatRecordsItsCalls) {
  PluginSession session;
  StandInHost& editor = session.Host();
  Ref<IHvpRenderContext> odd, even;
  ASSERT_EQ(editor.GetService(kRenderer, kContext, IID_IHvpRenderContext, odd.OutVoid()), S_OK);
  ASSERT_EQ(editor.GetService(kRenderer, kContext, IID_IHvpRenderContext, even.OutVoid()), S_OK);
  ASSERT_TRUE(odd && even);
  EXPECT_NE(odd.Get(), even.Get());
  EXPECT_EQ(session.RenderContexts().Live(), 2);

  EXPECT_EQ(odd->Begin(1, 7, 9), S_OK);
  EXPECT_EQ(even->Begin(1, 7, 9), S_OK);
  int32_t field = 2;
  EXPECT_EQ(even->FieldStep(&field), S_OK);
  EXPECT_EQ(even->FieldStep(nullptr), E_POINTER);

  using Kind = RenderContextLog::Kind;
  std::vector<RenderContextLog::Call> calls = session.RenderContexts().Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].object, 0);
  EXPECT_EQ(calls[0].kind, Kind::Begin);
  EXPECT_EQ(calls[0].values[0], 1);
  EXPECT_EQ(calls[0].values[1], 7);
  EXPECT_EQ(calls[0].values[2], 9);
  EXPECT_EQ(calls[1].object, 1);
  EXPECT_EQ(calls[2].object, 1);
  EXPECT_EQ(calls[2].kind, Kind::FieldStep);
  EXPECT_EQ(calls[2].values[0], 2);

  std::vector<RenderContextLog::Made> made = session.RenderContexts().Objects();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1].renderer, kRenderer);
  EXPECT_EQ(made[1].context, kContext);

  // Each object goes at its last release.
  odd.Reset();
  EXPECT_EQ(session.RenderContexts().Live(), 1);
  even.Reset();
  EXPECT_EQ(session.RenderContexts().Live(), 0);
}

TEST(HostServicesOfSession, RegistrarAndCopierAnswerByInterfaceId) {
  PluginSession session;
  struct Case {
    const GUID* iid;
    IUnknown* expected;
  };
  const Case offered[] = {{&IID_IHvpRegistrar, &session.Registrar()}, {&IID_IHvpFrameCopier, &session.Copier()}};
  for (const Case& c : offered) {
    void* out = nullptr;
    EXPECT_EQ(session.Host().GetService(nullptr, nullptr, *c.iid, &out), S_OK);
    EXPECT_EQ(out, c.expected);
    static_cast<IUnknown*>(out)->Release();
  }
  EXPECT_EQ(session.Registrar().RefCount(), 0);
  EXPECT_EQ(session.Copier().RefCount(), 0);
}

// ---------------------------------------------------------------------------
// Frame copier
// ---------------------------------------------------------------------------

// A 6 x 4 frame whose bytes tell where they came from: luma 10 * y + x,
// chroma 100 + 10 * y + pair (Cb) and 200 + ... (Cr), alpha 1000 + 10 * y + x.
Ref<HostFrame> MarkedFrame(bool alpha, int base = 0) {
  FormatDesc desc;
  desc.width = 6;
  desc.height = 4;
  desc.alpha = alpha;
  Ref<HostFrame> f(HostFrame::Create(desc));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      uint8_t* pair = f->Row(y) + x / 2 * 4;
      pair[(x % 2) * 2] = static_cast<uint8_t>(base + 10 * y + x);
      pair[1] = static_cast<uint8_t>(base + 100 + 10 * y + x / 2);
      pair[3] = static_cast<uint8_t>(base + 200 + 10 * y + x / 2);
      if (alpha) f->AlphaRow(y)[x] = static_cast<uint16_t>(base + 1000 + 10 * y + x);
    }
  }
  return f;
}

int Luma(HostFrame* f, int x, int y) { return f->Row(y)[x / 2 * 4 + (x % 2) * 2]; }
int Cb(HostFrame* f, int x, int y) { return f->Row(y)[x / 2 * 4 + 1]; }

TEST(HostFrameCopier, CopiesTheRowsOfTheFieldAndThePlanesTheModeNames) {
  struct Case {
    int32_t fieldCount;
    int32_t fieldIndex;
    int32_t mode;
    std::vector<int> rowsCopied;  // of the destination rectangle {1, 0, 5, 4}
    bool pixels;
    bool alpha;
  };
  const Case cases[] = {
      {1, 0, 3, {0, 1, 2, 3}, true, true},  // progressive: every row
      {2, 0, 3, {0, 2}, true, true},        // interleaved: the even rows for field 0
      {2, 1, 3, {1, 3}, true, true},        // and the odd rows for field 1
      {2, 2, 3, {0, 1, 2, 3}, true, true},  // a field index the layout lacks: the whole rectangle
      {4, 1, 3, {0, 1, 2, 3}, true, true},  // layouts other than two fields are not narrowed
      {1, 0, 1, {0, 1, 2, 3}, true, false},  // pixels only
      {1, 0, 2, {0, 1, 2, 3}, false, true},  // alpha only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fields " << c.fieldCount << " index " << c.fieldIndex << " mode " << c.mode);
    HostFrameCopier copier;
    copier.SetFieldCount(c.fieldCount);
    Ref<HostFrame> source = MarkedFrame(true);
    Ref<HostFrame> destination = MarkedFrame(true, 50);
    const RECT rect{1, 0, 5, 4};
    ASSERT_EQ(copier.CopyRect(source.Get(), &rect, destination.Get(), &rect, c.fieldIndex, c.mode), S_OK);
    for (int y = 0; y < 4; ++y) {
      bool copied = std::find(c.rowsCopied.begin(), c.rowsCopied.end(), y) != c.rowsCopied.end();
      for (int x = 0; x < 6; ++x) {
        bool inside = copied && x >= 1 && x < 5;
        EXPECT_EQ(Luma(destination.Get(), x, y), (inside && c.pixels ? 0 : 50) + 10 * y + x) << x << "," << y;
        EXPECT_EQ(destination->AlphaRow(y)[x], (inside && c.alpha ? 0 : 50) + 1000 + 10 * y + x) << x << "," << y;
      }
      // Pixel 1 brings the chroma of pair 0, pixels 2 and 4 those of pairs 1 and 2.
      for (int pair = 0; pair < 3; ++pair) {
        EXPECT_EQ(Cb(destination.Get(), pair * 2, y), (copied && c.pixels ? 0 : 50) + 100 + 10 * y + pair);
      }
    }
    ASSERT_EQ(copier.Calls().size(), 1u);
    EXPECT_EQ(copier.Calls()[0].fieldIndex, c.fieldIndex);
    EXPECT_EQ(copier.Calls()[0].mode, c.mode);
    EXPECT_EQ(copier.Calls()[0].result, S_OK);
  }
}

TEST(HostFrameCopier, MovesARectangleAndTreatsAMissingAlphaPlaneAsOpaque) {
  HostFrameCopier copier;
  Ref<HostFrame> source = MarkedFrame(false);
  Ref<HostFrame> destination = MarkedFrame(true, 50);
  const RECT from{0, 0, 2, 1};
  const RECT to{3, 2, 5, 3};
  ASSERT_EQ(copier.CopyRect(source.Get(), &from, destination.Get(), &to, 0, 3), S_OK);
  EXPECT_EQ(Luma(destination.Get(), 3, 2), 0);
  EXPECT_EQ(Luma(destination.Get(), 4, 2), 1);
  EXPECT_EQ(Luma(destination.Get(), 2, 2), 50 + 22);
  EXPECT_EQ(Luma(destination.Get(), 5, 2), 50 + 25);
  // Pixel 3 is the first inside its pair, so pair 1 takes source pair 0's
  // chroma; pixel 4 starts pair 2, which takes the same.
  EXPECT_EQ(Cb(destination.Get(), 2, 2), 100);
  EXPECT_EQ(Cb(destination.Get(), 4, 2), 100);
  EXPECT_EQ(Cb(destination.Get(), 0, 2), 50 + 100 + 20);
  EXPECT_EQ(destination->AlphaRow(2)[3], kHostAlphaOpaque);
  EXPECT_EQ(destination->AlphaRow(2)[4], kHostAlphaOpaque);
  EXPECT_EQ(destination->AlphaRow(2)[5], 50 + 1000 + 25);
  EXPECT_EQ(destination->AlphaRow(1)[3], 50 + 1000 + 13);

  // Into a frame without an alpha plane, the alpha part has nowhere to go.
  Ref<HostFrame> plain = MarkedFrame(false, 50);
  EXPECT_EQ(copier.CopyRect(source.Get(), &from, plain.Get(), &to, 0, 3), S_OK);
  EXPECT_EQ(Luma(plain.Get(), 3, 2), 0);
}

TEST(HostFrameCopier, RefusesWhatItCannotCopyAndLeavesTheDestination) {
  HostFrameCopier copier;
  Ref<HostFrame> source = MarkedFrame(true);
  Ref<HostFrame> destination = MarkedFrame(true, 50);
  FormatDesc bgra;
  bgra.width = 6;
  bgra.height = 4;
  bgra.bits = kBgraBits;
  Ref<HostFrame> working(HostFrame::Create(bgra));
  const std::vector<uint8_t> before = destination->Pixels();
  const RECT whole{0, 0, 6, 4};
  struct Case {
    const char* what;
    IHvpVideoFrame* source;
    RECT sourceRect;
    IHvpVideoFrame* destination;
    RECT destinationRect;
    int32_t mode;
    HRESULT expected;
  };
  const Case cases[] = {
      {"no source", nullptr, whole, destination.Get(), whole, 3, E_POINTER},
      {"no destination", source.Get(), whole, nullptr, whole, 3, E_POINTER},
      {"past the right edge", source.Get(), {1, 0, 7, 4}, destination.Get(), {0, 0, 6, 4}, 3, kInvalidArgument},
      {"above the top", source.Get(), whole, destination.Get(), {0, -1, 6, 3}, 3, kInvalidArgument},
      {"empty", source.Get(), {2, 2, 2, 3}, destination.Get(), {2, 2, 2, 3}, 3, kInvalidArgument},
      {"inverted", source.Get(), {4, 0, 2, 4}, destination.Get(), {4, 0, 2, 4}, 3, kInvalidArgument},
      {"sizes differ", source.Get(), {0, 0, 2, 2}, destination.Get(), {0, 0, 3, 2}, 3, kInvalidArgument},
      {"mode 0", source.Get(), whole, destination.Get(), whole, 0, kInvalidArgument},
      {"mode 4", source.Get(), whole, destination.Get(), whole, 4, kInvalidArgument},
      {"mode 7", source.Get(), whole, destination.Get(), whole, 7, kInvalidArgument},
      {"32-bit source", working.Get(), whole, destination.Get(), whole, 3, kInvalidArgument},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(copier.CopyRect(c.source, &c.sourceRect, c.destination, &c.destinationRect, 0, c.mode), c.expected)
        << c.what;
  }
  EXPECT_EQ(copier.CopyRect(source.Get(), nullptr, destination.Get(), &whole, 0, 3), E_POINTER);
  EXPECT_EQ(destination->Pixels(), before);
  EXPECT_EQ(destination->AlphaRow(0)[0], 50 + 1000);
  EXPECT_EQ(copier.Calls().size(), std::size(cases) + 1);
}

}  // namespace
