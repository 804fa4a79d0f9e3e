// The stand-in host: services by interface id, blobs, formats and frames,
// its services' records, and PNG pictures to and from its frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <png.h>

#include "plugin/PluginTestSupport.h"
#include "host/HostImage.h"
#include "host/StandInHost.h"
#include "platform/Ref.h"

namespace {

using namespace host;
using platform::Ref;
namespace fs = std::filesystem;

IHvpPlugInRenderer* const kRenderer = reinterpret_cast<IHvpPlugInRenderer*>(0x10);
HostContext const kContext = reinterpret_cast<HostContext>(0x20);

TEST(StandInHost, ServicesByInterfaceId) {
  StandInHost editor;
  struct Case {
    const GUID* iid;
    IUnknown* expected;
  };
  const Case offered[] = {{&IID_IHvpNotifier, &editor.Notifier()},
                          {&IID_IHvpTransport, &editor.Transport()},
                          {&IID_IHvpClipInfo, &editor.ClipInfo()}};
  for (const Case& c : offered) {
    void* out = nullptr;
    EXPECT_EQ(editor.GetService(kRenderer, kContext, *c.iid, &out), S_OK);
    EXPECT_EQ(out, c.expected);
    // One reference for the caller.
    EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u);
  }
  for (const GUID* iid : {&IID_IHvpRegistrar, &IID_IHvpFrameCopier, &IID_IVideoHost}) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(editor.GetService(kRenderer, kContext, *iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(editor.GetService(nullptr, nullptr, IID_IHvpNotifier, nullptr), E_POINTER);

  std::vector<StandInHost::ServiceRequest> asked = editor.Requests();
  ASSERT_EQ(asked.size(), 6u);
  EXPECT_TRUE(asked[0].iid == IID_IHvpNotifier);
  EXPECT_EQ(asked[0].renderer, kRenderer);
  EXPECT_EQ(asked[0].context, kContext);
  EXPECT_TRUE(asked[0].answered);
  EXPECT_FALSE(asked[3].answered);

  // Services can be withdrawn and offered by later parts of the host.
  editor.WithdrawService(IID_IHvpTransport);
  void* out = nullptr;
  EXPECT_EQ(editor.GetService(kRenderer, kContext, IID_IHvpTransport, &out), E_NOINTERFACE);
  int made = 0;
  editor.OfferService(IID_IHvpRenderContext, [&made](IHvpPlugInRenderer*, HostContext, void** o) {
    ++made;
    *o = nullptr;
    return E_OUTOFMEMORY;
  });
  EXPECT_EQ(editor.GetService(kRenderer, kContext, IID_IHvpRenderContext, &out), E_OUTOFMEMORY);
  EXPECT_EQ(made, 1);
}

TEST(StandInHost, BlobsKeepWhatIsWritten) {
  StandInHost editor;
  Ref<IHvpBlob> blob;
  ASSERT_EQ(editor.CreateBlob(blob.Out()), S_OK);
  EXPECT_EQ(blob->GetSize(), 0u);
  EXPECT_EQ(blob->GetData(), nullptr);
  auto* block = static_cast<uint8_t*>(blob->Allocate(5));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(block[i], 0);
  std::memcpy(block, "abcde", 5);
  EXPECT_EQ(blob->GetSize(), 5u);
  EXPECT_EQ(std::memcmp(blob->GetData(), "abcde", 5), 0);
  EXPECT_EQ(blob->Allocate(0), nullptr);
  EXPECT_EQ(blob->GetSize(), 0u);
  EXPECT_EQ(editor.CreateBlob(nullptr), E_POINTER);
}

TEST(StandInHost, FormatsAndFrames) {
  StandInHost editor;
  FormatDesc desc;
  desc.width = 7;
  desc.height = 3;
  desc.rateNumerator = 30000;
  desc.rateDenominator = 1001;
  desc.aspectNumerator = 10;
  desc.aspectDenominator = 11;
  desc.alpha = true;
  Ref<HostFormat> format(HostFormat::Create(desc));
  int32_t a = 0, b = 0;
  EXPECT_EQ(format->GetSize(&a, &b), S_OK);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 3);
  format->GetFrameRate(&a, &b);
  EXPECT_EQ(a, 30000);
  EXPECT_EQ(b, 1001);
  format->GetPixelAspect(&a, &b);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 11);

  Ref<IHvpVideoFrame> frame;
  ASSERT_EQ(editor.CreateFrame(format.Get(), 1, frame.Out()), S_OK);
  EXPECT_EQ(frame->GetBitsPerPixel(), 16);
  EXPECT_EQ(frame->GetWidth(), 7);
  EXPECT_EQ(frame->GetHeight(), 3);
  EXPECT_EQ(frame->GetStride(), 16);  // four whole pairs
  EXPECT_NE(frame->GetPixels(), nullptr);
  EXPECT_NE(frame->GetAlpha(), nullptr);
  EXPECT_EQ(frame->GetAlphaSize(), 7u * 3 * 2);
  EXPECT_EQ(frame->IsAccessible(), 1);

  // A copy of the format becomes a padded 32-bit working frame one row taller.
  Ref<IHvpFormat> work;
  ASSERT_EQ(format->Clone(work.Out()), S_OK);
  EXPECT_EQ(work->SetDepth(32), S_OK);
  EXPECT_EQ(work->SetSize(7, 4), S_OK);
  EXPECT_EQ(work->SetDepth(24), E_FAIL);
  editor.SetRowAlignment(64);
  Ref<IHvpVideoFrame> working;
  ASSERT_EQ(editor.CreateFrame(work.Get(), 17, working.Out()), S_OK);
  EXPECT_EQ(working->GetBitsPerPixel(), 32);
  EXPECT_EQ(working->GetHeight(), 4);
  EXPECT_EQ(working->GetStride(), 64);
  EXPECT_EQ(working->GetAlpha(), nullptr);
  EXPECT_EQ(FrameOf(working.Get())->Flags(), 17u);
  format->GetSize(&a, &b);
  EXPECT_EQ(b, 3) << "the clone is a copy";

  Ref<IHvpFormat> back;
  ASSERT_EQ(working->GetFormat(back.Out()), S_OK);
  back->GetSize(&a, &b);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 4);

  Ref<IHvpVideoFrame> none;
  EXPECT_EQ(editor.CreateFrame(nullptr, 1, none.Out()), E_FAIL);
  work->SetSize(0, 4);
  EXPECT_EQ(editor.CreateFrame(work.Get(), 1, none.Out()), E_FAIL);
  EXPECT_EQ(none.Get(), nullptr);
}

TEST(StandInHost, NotifierTransportAndClip) {
  StandInHost editor;
  HostNotifier& n = editor.Notifier();
  static int calls = 0;
  static void* lastCookie = nullptr;
  HvpNotifyCallback callback = [](uint32_t, uintptr_t, uintptr_t, void* cookie) -> HRESULT {
    ++calls;
    lastCookie = cookie;
    return S_OK;
  };
  int cookie = 0;
  EXPECT_EQ(n.Subscribe(kNotifyMask, kRenderer, kContext, callback, &cookie), S_OK);
  EXPECT_EQ(n.Notify(kNotifyRenderBegins), 1);
  EXPECT_EQ(n.Notify(1), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lastCookie, &cookie);
  EXPECT_EQ(n.Unsubscribe(kNotifyMask, kRenderer, kContext, callback, nullptr), E_FAIL);
  EXPECT_EQ(n.Unsubscribe(kNotifyMask, kRenderer, kContext, callback, &cookie), S_OK);
  EXPECT_EQ(n.Notify(kNotifyRenderBegins), 0);
  n.Refresh(kContext, kRenderer);
  n.SetModified(kRenderer, true);
  ASSERT_EQ(n.Refreshes().size(), 1u);
  ASSERT_EQ(n.ModifiedCalls().size(), 1u);
  EXPECT_TRUE(n.ModifiedCalls()[0].modified);

  HostTransport& t = editor.Transport();
  t.SetCurrentFrame(50);
  EXPECT_EQ(t.GetPosition(kPositionFrames), 50);
  EXPECT_EQ(t.SetPosition(kPositionFrames, 70, 0), S_OK);
  EXPECT_EQ(t.GetPosition(kPositionFrames), 70);
  t.Stop(0);
  t.Play();
  EXPECT_EQ(t.StopCalls(), 1);
  EXPECT_EQ(t.PlayCalls(), 1);
  EXPECT_EQ(t.Moves(), std::vector<int32_t>{70});

  ClipDesc clip;
  clip.in = 100;
  clip.out = 199;
  clip.video.width = 4;
  clip.video.height = 2;
  clip.video.rateNumerator = 25;
  clip.preview = clip.video;
  clip.preview.width = 2;
  clip.pictures = {BgraImage::Filled(4, 2, 0, 0, 0, 255), BgraImage::Filled(4, 2, 255, 255, 255, 255)};
  editor.ClipInfo().SetClip(clip);
  int32_t in = 0, out = 0;
  EXPECT_EQ(editor.ClipInfo().GetRange(kPositionFrames, &in, &out), S_OK);
  EXPECT_EQ(in, 100);
  EXPECT_EQ(out, 199);
  Ref<IHvpFormat> format;
  ASSERT_EQ(editor.ClipInfo().GetFormat(kClipKindPreview, format.Out()), S_OK);
  format->GetSize(&in, &out);
  EXPECT_EQ(in, 2);
  EXPECT_EQ(editor.ClipInfo().GetFormat(3, format.Out()), E_FAIL);
  // Frame 150 lies past the pictures and shows the last one.
  Ref<IHvpVideoFrame> frame;
  ASSERT_EQ(editor.ClipInfo().GetVideoFrame(150, kClipKindVideo, 0, frame.Out()), S_OK);
  EXPECT_EQ(frame->GetPixels()[0], 235);
  ASSERT_EQ(editor.ClipInfo().PrepareVideoFrame(100, kClipKindVideo, frame.Get()), S_OK);
  EXPECT_EQ(frame->GetPixels()[0], 16);
}

TEST(StandInHost, TransportPlaysStopsAndMoves) {
  StandInHost editor;
  HostTransport& t = editor.Transport();
  EXPECT_FALSE(t.Playing());
  EXPECT_EQ(t.Play(), S_OK);
  EXPECT_TRUE(t.Playing());
  // Moving while playing keeps playing, as an editor's transport does.
  EXPECT_EQ(t.SetPosition(kPositionFrames, 120, 0), S_OK);
  EXPECT_TRUE(t.Playing());
  EXPECT_EQ(t.GetPosition(kPositionFrames), 120);
  EXPECT_EQ(t.Stop(0), S_OK);
  EXPECT_FALSE(t.Playing());
  EXPECT_EQ(t.Stop(3), S_OK);
  EXPECT_EQ(t.StopModes(), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(t.StopCalls(), 2);
  EXPECT_EQ(t.PlayCalls(), 1);
  // Positions of another kind are neither given nor taken.
  EXPECT_EQ(t.SetPosition(1, 7, 0), E_FAIL);
  EXPECT_EQ(t.GetPosition(1), 0);
  EXPECT_EQ(t.Moves(), std::vector<int32_t>{120});
  EXPECT_EQ(t.RefCount(), 0);
}

TEST(StandInHost, ClipFramesComeInTheirFormatsDepth) {
  StandInHost editor;
  ClipDesc clip;
  clip.in = 100;
  clip.out = 102;
  clip.video.width = 4;
  clip.video.height = 2;
  clip.video.bits = kBgraBits;
  clip.preview = clip.video;
  clip.preview.width = 2;
  clip.preview.bits = kYuv422Bits;
  clip.pictures = {BgraImage::Filled(4, 2, 1, 2, 3, 255), BgraImage::Filled(4, 2, 9, 8, 7, 255)};
  editor.ClipInfo().SetClip(clip);

  struct Case {
    int32_t frame;
    int32_t kind;
    int32_t bits;
    int32_t width;
    uint8_t first;  // the frame's first byte
  };
  const Case cases[] = {
      {100, kClipKindVideo, 32, 4, 1},    // B, G, R, A as the picture stands
      {101, kClipKindStill, 32, 4, 9},
      {150, kClipKindVideo, 32, 4, 9},    // past the pictures: the last one
      {-5, kClipKindVideo, 32, 4, 1},     // before the clip: the first one
      {101, kClipKindPreview, 16, 2, 0},  // packed: luma of (9, 8, 7)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " kind " << c.kind);
    Ref<IHvpVideoFrame> frame;
    ASSERT_EQ(editor.ClipInfo().GetVideoFrame(c.frame, c.kind, 0, frame.Out()), S_OK);
    EXPECT_EQ(frame->GetBitsPerPixel(), c.bits);
    EXPECT_EQ(frame->GetWidth(), c.width);
    EXPECT_EQ(frame->GetHeight(), 2);
    if (c.bits == kBgraBits) {
      EXPECT_EQ(frame->GetPixels()[0], c.first);
      EXPECT_EQ(frame->GetStride(), c.width * 4);
    } else {
      EXPECT_EQ(frame->GetPixels()[0], 23);
    }
  }
  Ref<IHvpVideoFrame> frame;
  ASSERT_EQ(editor.ClipInfo().GetVideoFrame(100, kClipKindVideo, 0, frame.Out()), S_OK);
  ASSERT_EQ(editor.ClipInfo().PrepareVideoFrame(101, kClipKindVideo, frame.Get()), S_OK);
  EXPECT_EQ(frame->GetPixels()[0], 9);
  EXPECT_EQ(editor.ClipInfo().GetVideoFrame(100, 3, 0, frame.Out()), E_FAIL);

  // Every frame a plug-in asked for or had filled, in order.
  const std::vector<HostClipInfo::FrameRequest> requests = editor.ClipInfo().FrameRequests();
  ASSERT_EQ(requests.size(), 8u);
  EXPECT_EQ(requests[4].frame, 101);
  EXPECT_EQ(requests[4].kind, kClipKindPreview);
  EXPECT_FALSE(requests[4].prepare);
  EXPECT_EQ(requests[6].frame, 101);
  EXPECT_TRUE(requests[6].prepare);
  EXPECT_EQ(requests[7].kind, 3);
}

class Pictures : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return registry_.Dir() + "/" + name; }
  plugintest::RegistrySandbox registry_;  // a temporary folder
};

TEST_F(Pictures, PngRoundTripKeepsEveryByte) {
  BgraImage image = BgraImage::Filled(5, 3, 0, 0, 0, 0);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 37 + 11);
  std::string error;
  ASSERT_TRUE(WritePng(Path("a.png"), image, &error)) << error;
  BgraImage back;
  ASSERT_TRUE(ReadPng(Path("a.png"), &back, &error)) << error;
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.pixels, image.pixels);
}

TEST_F(Pictures, OtherPngKindsReadAsBgra) {
  // A gray picture written with libpng's own writer.
  png_image gray;
  std::memset(&gray, 0, sizeof gray);
  gray.version = PNG_IMAGE_VERSION;
  gray.width = 3;
  gray.height = 1;
  gray.format = PNG_FORMAT_GRAY;
  const uint8_t levels[] = {0, 128, 255};
  ASSERT_TRUE(png_image_write_to_file(&gray, Path("g.png").c_str(), 0, levels, 0, nullptr));
  BgraImage image;
  std::string error;
  ASSERT_TRUE(ReadPng(Path("g.png"), &image, &error)) << error;
  ASSERT_EQ(image.pixels.size(), 12u);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(image.Pixel(x, 0)[0], levels[x]);
    EXPECT_EQ(image.Pixel(x, 0)[2], levels[x]);
    EXPECT_EQ(image.Pixel(x, 0)[3], 255);
  }
}

TEST_F(Pictures, BadFilesAreRefused) {
  { std::ofstream(Path("junk.png")) << "not a picture at all"; }
  std::string error;
  BgraImage image;
  EXPECT_FALSE(ReadPng(Path("missing.png"), &image, &error));
  EXPECT_NE(error.find("missing.png"), std::string::npos);
  EXPECT_FALSE(ReadPng(Path("junk.png"), &image, &error));
  EXPECT_FALSE(ReadPng(Path("junk.png"), nullptr, &error));
  EXPECT_FALSE(WritePng(Path("empty.png"), BgraImage{}, &error));
  EXPECT_FALSE(WritePng(registry_.Dir() + "/no/such/folder/a.png", BgraImage::Filled(1, 1, 0, 0, 0, 0), &error));
  EXPECT_TRUE(image.Empty());
}

TEST_F(Pictures, PicturesToFramesAndBack) {
  struct Case {
    uint8_t b, g, r, a;
    uint8_t y, cb, cr;
    uint16_t alpha;
  };
  const Case cases[] = {{255, 255, 255, 255, 235, 128, 128, 4096},
                        {0, 0, 0, 0, 16, 128, 128, 0},
                        {128, 128, 128, 128, 126, 128, 128, 2056},
                        {0, 0, 255, 255, 82, 90, 240, 4096}};
  for (const Case& c : cases) {
    BgraImage image = BgraImage::Filled(3, 2, c.b, c.g, c.r, c.a);
    Ref<HostFrame> frame(NewFrameFromImage(image, true, 8));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->RowBytes(), 8);
    const uint8_t* pair = frame->Row(1);
    EXPECT_EQ(pair[0], c.y);
    EXPECT_EQ(pair[1], c.cb);
    EXPECT_EQ(pair[2], c.y);
    EXPECT_EQ(pair[3], c.cr);
    EXPECT_EQ(frame->AlphaRow(1)[2], c.alpha);
    BgraImage back;
    ASSERT_TRUE(FrameToImage(frame.Get(), &back));
    for (int x = 0; x < 3; ++x) {
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(back.Pixel(x, 1)[k], image.Pixel(x, 1)[k], 1) << x << "/" << k;
    }
  }
  // Without an alpha plane the picture comes back opaque.
  Ref<HostFrame> plain(NewFrameFromImage(BgraImage::Filled(2, 1, 9, 9, 9, 0), false));
  BgraImage back;
  ASSERT_TRUE(FrameToImage(plain.Get(), &back));
  EXPECT_EQ(back.Pixel(0, 0)[3], 255);
  EXPECT_EQ(NewFrameFromImage(BgraImage{}, false), nullptr);
}

}  // namespace
