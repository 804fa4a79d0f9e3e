// The render tool reads each PNG straight into the host frame the plug-in
// reads and writes each file straight from the frame it renders. These tests
// hold that road to the picture road (ReadPng, RenderFrame, WritePng) byte
// for byte, damaged files included.
#include <gtest/gtest.h>
#include <png.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/EffectCatalog.h"
#include "host/HostImage.h"
#include "host/PluginSession.h"
#include "host/TestPicture.h"
#include "host/ToolRun.h"
#include "platform/Ref.h"
#include "plugin/PluginTestSupport.h"

namespace {

using namespace host;
using platform::Ref;
namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Store(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The test picture, a little different for each frame, with an alpha that
// runs through every value.
BgraImage Picture(int width, int height, int frame) {
  BgraImage p;
  p.width = width;
  p.height = height;
  p.pixels = MakeTestPicture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = p.Pixel(x, y);
      px[0] = static_cast<uint8_t>(px[0] + 9 * frame);
      px[3] = static_cast<uint8_t>(x * 37 + y * 11 + frame * 5);
    }
  }
  return p;
}

// How a fixture is stored. The first four decode row by row; grey and
// interlaced files take the whole picture first.
enum class Kind { Rgba, Rgb, RgbLinearGamma, RgbaWithText, Grey, Interlaced };

const char* KindName(Kind kind) {
  static const char* const names[] = {"RGBA", "RGB", "RGB with gamma 1.0", "RGBA with text after the picture",
                                      "grey", "interlaced RGBA"};
  return names[static_cast<int>(kind)];
}

struct Fixture {
  png_uint_32 width, height;
  int colorType;
  Kind kind;
  png_bytepp rows;
};

// libpng's errors jump back here; nothing in this frame changes after the
// jump is set.
bool EncodeFixture(png_structp png, png_infop info, FILE* file, const Fixture& f) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, f.width, f.height, 8, f.colorType,
               f.kind == Kind::Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  if (f.kind == Kind::RgbLinearGamma) png_set_gAMA(png, info, 1.0);
  png_write_info(png, info);
  png_write_image(png, f.rows);
  if (f.kind == Kind::RgbaWithText) {
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("after the picture");
    png_set_text(png, info, &text, 1);
  }
  png_write_end(png, info);
  return true;
}

bool WriteKind(const std::string& path, const BgraImage& picture, Kind kind) {
  const int colorType = kind == Kind::Grey                                  ? PNG_COLOR_TYPE_GRAY
                        : kind == Kind::Rgb || kind == Kind::RgbLinearGamma ? PNG_COLOR_TYPE_RGB
                                                                            : PNG_COLOR_TYPE_RGB_ALPHA;
  const int channels = colorType == PNG_COLOR_TYPE_GRAY ? 1 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* px = picture.Pixel(x, y);
      const uint8_t rgba[4] = {px[2], px[1], px[0], px[3]};
      if (channels == 1) {
        rows[static_cast<size_t>(y)].push_back(px[1]);
      } else {
        rows[static_cast<size_t>(y)].insert(rows[static_cast<size_t>(y)].end(), rgba, rgba + channels);
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const Fixture fixture{static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), colorType,
                        kind, pointers.data()};
  const bool ok = info && EncodeFixture(png, info, file, fixture);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

std::string Numbered(const std::string& stem, int i) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%04d.png", stem.c_str(), i);
  return name;
}

bool SameFrame(HostFrame* a, HostFrame* b) {
  return a && b && a->Desc().width == b->Desc().width && a->Desc().height == b->Desc().height &&
         a->Desc().alpha == b->Desc().alpha && a->Desc().rateNumerator == b->Desc().rateNumerator &&
         a->Pixels() == b->Pixels() && a->AlphaPlane() == b->AlphaPlane();
}

TEST(FrameRoad, ReadingAFileGivesThePictureRoadsFrameOrItsRefusal) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  FormatDesc like;
  like.rateNumerator = 25;
  for (Kind kind : {Kind::Rgba, Kind::Rgb, Kind::RgbLinearGamma, Kind::RgbaWithText, Kind::Grey, Kind::Interlaced}) {
    const std::string whole = dir + "/whole.png";
    ASSERT_TRUE(WriteKind(whole, Picture(530, 7, 1), kind));
    const std::vector<uint8_t> bytes = Bytes(whole);
    // The file as it is, cut short anywhere from the signature to the end
    // chunk, and with a byte of its header, of its picture data or of its
    // last chunk changed.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> variants{{"whole", bytes}};
    for (size_t cut : {size_t{0}, size_t{5}, size_t{8}, size_t{20}, size_t{33}, size_t{45}, bytes.size() / 2,
                       bytes.size() - 20, bytes.size() - 12, bytes.size() - 1}) {
      variants.emplace_back("cut at " + std::to_string(cut), std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    }
    for (size_t at : {size_t{1}, size_t{18}, size_t{60}, bytes.size() / 2, bytes.size() - 30, bytes.size() - 6}) {
      std::vector<uint8_t> changed = bytes;
      changed[at] ^= 0x41;
      variants.emplace_back("byte " + std::to_string(at) + " changed", changed);
    }
    for (const auto& [what, content] : variants) {
      // Packed frames without and with an alpha plane, and B, G, R, A frames.
      for (int format = 0; format < 3; ++format) {
        const bool alpha = format == 1;
        like.bits = format == 2 ? kBgraBits : kYuv422Bits;
        SCOPED_TRACE(std::string(KindName(kind)) + ", " + what + (alpha ? ", with alpha" : "") +
                     (format == 2 ? ", 32-bit frame" : ""));
        const std::string path = dir + "/variant.png";
        Store(path, content);
        BgraImage picture;
        std::string pictureError;
        const bool pictureRead = ReadPng(path, &picture, &pictureError);
        like.alpha = alpha;
        // A frame from before, which a refused file must leave in place.
        Ref<HostFrame> frame(NewFrameFromImage(BgraImage::Filled(4, 2, 1, 2, 3, 4), alpha));
        HostFrame* before = frame.Get();
        std::string frameError;
        const bool frameRead = ReadPngFrame(path, like, &frame, &frameError);
        ASSERT_EQ(frameRead, pictureRead) << frameError << pictureError;
        if (!pictureRead) {
          EXPECT_EQ(frameError, pictureError);
          EXPECT_EQ(frame.Get(), before);
          continue;
        }
        FormatDesc desc = like;
        desc.width = picture.width;
        desc.height = picture.height;
        Ref<HostFrame> expected(HostFrame::Create(desc));
        ASSERT_TRUE(ImageToFrame(picture, expected.Get()));
        EXPECT_TRUE(SameFrame(frame.Get(), expected.Get()));
      }
    }
  }

  like.bits = kYuv422Bits;
  // Refused before reading: no file, and a picture over the memory limit.
  const std::string missing = dir + "/missing.png";
  BgraImage picture;
  Ref<HostFrame> frame;
  std::string pictureError, frameError;
  EXPECT_FALSE(ReadPng(missing, &picture, &pictureError));
  EXPECT_FALSE(ReadPngFrame(missing, like, &frame, &frameError));
  EXPECT_EQ(frameError, pictureError);
  ASSERT_TRUE(WriteKind(dir + "/big.png", Picture(64, 64, 0), Kind::Rgb));
  const uint64_t limit = PictureMemoryLimit();
  SetPictureMemoryLimit(64 * 64 * kPictureBytesPerPixel - 1);
  EXPECT_FALSE(ReadPng(dir + "/big.png", &picture, &pictureError));
  EXPECT_FALSE(ReadPngFrame(dir + "/big.png", like, &frame, &frameError));
  SetPictureMemoryLimit(limit);
  EXPECT_NE(frameError.find("over the memory limit"), std::string::npos) << frameError;
  EXPECT_EQ(frameError, pictureError);
  EXPECT_EQ(frame.Get(), nullptr);
}

TEST(FrameRoad, WritingAFrameGivesThePictureRoadsFile) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  // An odd width: the last pixel is a pair of its own. The third frame holds
  // B, G, R, A pixels.
  for (int format = 0; format < 3; ++format) {
    const bool alpha = format == 1;
    FormatDesc desc;
    desc.width = 531;
    desc.height = 5;
    desc.alpha = alpha;
    desc.bits = format == 2 ? kBgraBits : kYuv422Bits;
    Ref<HostFrame> frame(HostFrame::Create(desc));
    ASSERT_NE(frame.Get(), nullptr);
    ASSERT_TRUE(ImageToFrame(Picture(531, 5, 2), frame.Get()));
    BgraImage picture;
    ASSERT_TRUE(FrameToImage(frame.Get(), &picture));
    for (bool fast : {true, false}) {
      SCOPED_TRACE(std::to_string(format) + (fast ? ", fast" : ", compressed"));
      std::string error;
      ASSERT_TRUE(WritePng(dir + "/picture.png", picture, &error, fast)) << error;
      ASSERT_TRUE(WritePngFrame(dir + "/frame.png", frame.Get(), &error, fast)) << error;
      EXPECT_TRUE(Bytes(dir + "/frame.png") == Bytes(dir + "/picture.png")) << "the files differ";
    }
  }
  // A folder is no output, and nothing is left beside it.
  fs::create_directory(dir + "/folder");
  Ref<HostFrame> frame(NewFrameFromImage(Picture(8, 2, 0), false));
  BgraImage picture;
  ASSERT_TRUE(FrameToImage(frame.Get(), &picture));
  std::string pictureError, frameError;
  EXPECT_FALSE(WritePng(dir + "/folder", picture, &pictureError));
  EXPECT_FALSE(WritePngFrame(dir + "/folder", frame.Get(), &frameError));
  EXPECT_EQ(frameError, pictureError);
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().rfind(".folder", 0), std::string::npos) << entry.path();
  }
}

// The files the picture road makes of a sequence: each frame read into a
// picture, rendered into a picture and written from it, as the tool did
// before it took the frame road.
bool RenderThePictureRoad(const std::string& dir, const std::string& effect, int frames, bool alpha, int fields,
                          const std::string& background, std::string* error) {
  const EffectRow* row = FindEffectByName(effect);
  if (!row) return false;
  PluginSession session;
  if (!session.Load(ModulePath(row->module, plugintest::BinDir()), error)) return false;
  PluginInstance* instance = session.CreateInstance(nullptr, error);
  if (!instance || !instance->BeginRender(0, frames - 1, error)) return false;
  const bool numberedBackground = background.find('%') != std::string::npos;
  BgraImage under;
  if (!background.empty() && !numberedBackground && !ReadPng(dir + "/" + background, &under, error)) return false;
  for (int i = 0; i < frames; ++i) {
    BgraImage source, out;
    if (!ReadPng(dir + "/" + Numbered("s", i), &source, error)) return false;
    if (numberedBackground && !ReadPng(dir + "/" + Numbered("b", i), &under, error)) return false;
    // A keyer without a background is laid over an opaque black picture.
    if (background.empty()) under = BgraImage::Filled(source.width, source.height, 0, 0, 0, 255);
    RenderJob job;
    job.source = &source;
    job.background = instance->Mixer() ? &under : nullptr;
    job.frameIndex = i;
    job.clipLength = frames;
    job.fieldCount = fields;
    job.alpha = alpha;
    if (!instance->RenderFrame(job, &out, error)) return false;
    if (!WritePng(dir + "/" + Numbered("want", i), out, error, true)) return false;
  }
  return instance->EndRender(error);
}

TEST(FrameRoad, SequencesMatchThePictureRoadByteForByte) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  struct Case {
    const char* effect;
    Kind kind;
    int width, height;
    bool alpha;
    int fields;
    std::string background;  // a file, a numbered sequence or none
  };
  // Spotlight and Split Screen are keyers; Flash Remover renders in order.
  const std::vector<Case> cases = {
      {"Sharpen", Kind::Rgba, 34, 17, false, 1, ""},
      {"Sharpen", Kind::Rgba, 530, 9, true, 1, ""},
      {"Sharpen", Kind::Rgb, 20, 10, true, 1, ""},
      {"Sharpen", Kind::Rgb, 20, 10, false, 2, ""},
      {"Sharpen", Kind::RgbLinearGamma, 18, 6, false, 1, ""},
      {"Sharpen", Kind::Interlaced, 22, 7, true, 1, ""},
      {"Sharpen", Kind::Grey, 16, 5, false, 1, ""},
      {"Spotlight", Kind::Rgba, 40, 21, true, 1, "b_%04d.png"},
      {"Spotlight", Kind::Rgb, 40, 22, false, 2, "under.png"},
      {"Split Screen", Kind::Rgba, 26, 9, true, 1, ""},
      {"Flash Remover", Kind::Rgba, 24, 11, false, 1, ""},
  };
  const int frames = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.effect) + ", " + KindName(c.kind) + ", " + std::to_string(c.width) + " x " +
                 std::to_string(c.height) + (c.alpha ? ", --alpha" : "") + ", " + std::to_string(c.fields) +
                 " field(s), background " + (c.background.empty() ? "none" : c.background));
    for (int i = 0; i < frames; ++i) {
      ASSERT_TRUE(WriteKind(dir + "/" + Numbered("s", i), Picture(c.width, c.height, i), c.kind));
      BgraImage under;
      under.width = c.width;
      under.height = c.height;
      under.pixels = MakeBackdropPicture(c.width, c.height);
      under.Pixel(i, 0)[3] = static_cast<uint8_t>(40 * i);
      ASSERT_TRUE(WriteKind(dir + "/" + Numbered("b", i), under, Kind::Rgba));
      if (i == 0) {
        ASSERT_TRUE(WriteKind(dir + "/under.png", under, c.kind));
      }
    }
    std::vector<std::string> args{"--quiet", "--jobs", "2", "--fields", std::to_string(c.fields)};
    if (c.alpha) args.push_back("--alpha");
    if (!c.background.empty()) args.insert(args.end(), {"--background", c.background});
    args.insert(args.end(), {c.effect, "s_%04d.png", "o_%04d.png"});
    ToolRun run = RunTool(args, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string error;
    ASSERT_TRUE(RenderThePictureRoad(dir, c.effect, frames, c.alpha, c.fields, c.background, &error)) << error;
    for (int i = 0; i < frames; ++i) {
      const std::vector<uint8_t> written = Bytes(dir + "/" + Numbered("o", i));
      EXPECT_FALSE(written.empty()) << i;
      EXPECT_TRUE(written == Bytes(dir + "/" + Numbered("want", i))) << "frame " << i << " differs";
    }
  }
}

TEST(FrameRoad, ADamagedFileInASequenceIsRefusedAndLeavesNoFileOfItsOwn) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(WriteKind(dir + "/" + Numbered("s", i), Picture(30, 8, i), Kind::Rgb));
  // A byte of the third file's picture data changed: its checksum fails
  // once the rows are being read.
  std::vector<uint8_t> bytes = Bytes(dir + "/s_0002.png");
  bytes[bytes.size() / 2] ^= 0x10;
  Store(dir + "/s_0002.png", bytes);
  ToolRun run = RunTool({"--quiet", "--jobs", "3", "Sharpen", "s_%04d.png", "o_%04d.png"}, dir);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("s_0002.png: "), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir + "/o_0002.png"));
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << "a temporary file is left: " << entry.path();
  }
}

TEST(FrameRoad, AThreadsFirstReadAndWriteDoNotWaitForAModuleBeingLoaded) {
  // The tool reads the first frames of a sequence while the plug-in and its
  // library load: a thread's first read and write must not wait for the
  // dynamic loader, which holds its lock while a module's constructors run.
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  std::string error;
  ASSERT_TRUE(WritePng(dir + "/in.png", Picture(64, 8, 0), &error, true)) << error;
  const std::string module = plugintest::BinDir() + "/SlowLoadingTestModule.so";
  ASSERT_TRUE(fs::exists(module)) << module;

  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  setenv("LUMASET_TEST_LOADING_READY_FD", std::to_string(ready[1]).c_str(), 1);
  setenv("LUMASET_TEST_LOADING_GO_FD", std::to_string(go[0]).c_str(), 1);
  bool loaded = false;
  std::thread loader([&] {
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    loaded = handle != nullptr;
    if (handle) {
      dlclose(handle);
    } else {
      const char byte = 0;  // the constructor never ran: do not keep the test waiting for it
      EXPECT_EQ(write(ready[1], &byte, 1), 1);
    }
  });
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);  // the constructor runs: the loader is held

  std::mutex lock;
  std::condition_variable changed;
  bool done = false, readOk = false, writtenOk = false;
  std::thread worker([&] {
    Ref<HostFrame> frame;
    std::string why;
    FormatDesc like;
    const bool r = ReadPngFrame(dir + "/in.png", like, &frame, &why);
    const bool w = r && WritePngFrame(dir + "/out.png", frame.Get(), &why, true);
    std::lock_guard<std::mutex> hold(lock);
    readOk = r;
    writtenOk = w;
    done = true;
    changed.notify_all();
  });
  bool finished = false;
  {
    // Long enough for any machine; a thread that waits for the loader never
    // finishes while it is held.
    std::unique_lock<std::mutex> hold(lock);
    finished = changed.wait_for(hold, std::chrono::seconds(60), [&] { return done; });
  }
  EXPECT_EQ(write(go[1], &byte, 1), 1);  // let the load finish either way
  loader.join();
  worker.join();
  unsetenv("LUMASET_TEST_LOADING_READY_FD");
  unsetenv("LUMASET_TEST_LOADING_GO_FD");
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  EXPECT_TRUE(loaded) << dlerror();
  EXPECT_TRUE(finished) << "the read and write waited for the module being loaded";
  EXPECT_TRUE(readOk && writtenOk);
}

}  // namespace
