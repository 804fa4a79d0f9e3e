// What keeps the stand-in host's memory bounded: the render-context log of
// a long session, pictures that declare more than the memory limit, and a
// sequence read into the storage of the frame it has just written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/HostImage.h"
#include "host/PlugInServices.h"

namespace {

TEST(HostLimits, TheRenderContextLogKeepsTheLastRenders) {
  host::RenderContextLog log;
  constexpr int kMade = 10000;
  for (int i = 0; i < kMade; ++i) {
    EXPECT_EQ(log.Add(nullptr, reinterpret_cast<HostContext>(static_cast<intptr_t>(i + 1))), i);
    log.Record({i, host::RenderContextLog::Kind::FieldStep, {i, 0, 0}});
  }
  const std::vector<host::RenderContextLog::Made> made = log.Objects();
  ASSERT_LT(made.size(), static_cast<size_t>(kMade));
  EXPECT_EQ(made.back().context, reinterpret_cast<HostContext>(static_cast<intptr_t>(kMade)));
  EXPECT_LT(log.Calls().size(), static_cast<size_t>(kMade * 2));
  EXPECT_EQ(log.Calls().back().values[0], kMade - 1);
  EXPECT_EQ(log.Live(), kMade);
}

std::string BigEndian(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : body) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return BigEndian(static_cast<uint32_t>(data.size())) + body + BigEndian(~crc);
}

// A small PNG that declares a size, with a few bytes of pixels behind it.
std::string PngDeclaring(uint32_t width, uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         Chunk("IHDR", BigEndian(width) + BigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
         Chunk("IDAT", std::string("\x78\x01", 2)) + Chunk("IEND", "");
}

TEST(HostLimits, PicturesOverTheMemoryLimitAreRefusedBeforeReading) {
  char pattern[] = "/tmp/lumaset-png-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/huge.png";
  std::ofstream(path, std::ios::binary) << PngDeclaring(16384, 16384);

  host::BgraImage image;
  std::string error;
  EXPECT_FALSE(host::ReadPng(path, &image, &error));
  EXPECT_NE(error.find("over the memory limit of 1024 MiB"), std::string::npos) << error;
  EXPECT_TRUE(image.pixels.empty());

  // The limit is a setting: a small one refuses a small picture too.
  std::ofstream(path, std::ios::binary) << PngDeclaring(640, 480);
  host::SetPictureMemoryLimit(640 * 480 * 8 - 1);
  EXPECT_FALSE(host::ReadPng(path, &image, &error));
  EXPECT_NE(error.find("memory limit"), std::string::npos) << error;
  host::SetPictureMemoryLimit(host::kDefaultPictureMemoryLimit);
  EXPECT_FALSE(host::ReadPng(path, &image, &error));  // allowed now, but it has no pixels
  EXPECT_EQ(error.find("memory limit"), std::string::npos) << error;
  std::remove(path.c_str());
  rmdir(pattern);
}

TEST(HostLimits, ASequenceReadsEachFrameIntoTheStorageOfTheOneItWrote) {
  char pattern[] = "/tmp/lumaset-png-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  host::BgraImage first = host::BgraImage::Filled(7, 3, 1, 2, 3, 4);
  host::BgraImage second = host::BgraImage::Filled(7, 3, 9, 8, 7, 6);
  second.Pixel(6, 2)[0] = 200;
  ASSERT_TRUE(host::WritePng(dir + "/a.png", first, nullptr));
  ASSERT_TRUE(host::WritePng(dir + "/b.png", second, nullptr));

  host::BgraImage picture;
  std::string error;
  ASSERT_TRUE(host::ReadPng(dir + "/a.png", &picture, &error)) << error;
  EXPECT_EQ(picture.pixels, first.pixels);
  const uint8_t* storage = picture.pixels.data();
  host::KeepForNextRead(&picture);
  EXPECT_TRUE(picture.Empty());
  EXPECT_TRUE(picture.pixels.empty());
  ASSERT_TRUE(host::ReadPng(dir + "/b.png", &picture, &error)) << error;
  EXPECT_EQ(picture.pixels.data(), storage);
  EXPECT_EQ(picture.width, 7);
  EXPECT_EQ(picture.height, 3);
  EXPECT_EQ(picture.pixels, second.pixels);

  // A damaged file still leaves the picture as it was.
  std::ofstream(dir + "/bad.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8);
  host::KeepForNextRead(nullptr);
  EXPECT_FALSE(host::ReadPng(dir + "/bad.png", &picture, &error));
  EXPECT_EQ(picture.pixels, second.pixels);
  for (const char* name : {"/a.png", "/b.png", "/bad.png"}) std::remove((dir + name).c_str());
  rmdir(pattern);
}

TEST(HostLimits, StorageGivenBackServesTheNextFrameOrPictureOfItsSize) {
  // A picture's storage, written all over, as a render hands it on.
  std::vector<uint8_t> storage;
  host::SizeLargeStorage(&storage, size_t{1920} * 1080 * 4);
  ASSERT_EQ(storage.size(), size_t{1920} * 1080 * 4);
  std::fill(storage.begin(), storage.end(), uint8_t{0xA5});
  const uint8_t* block = storage.data();
  host::GiveLargeStorage(&storage);
  EXPECT_TRUE(storage.empty());

  // A working frame of its size with a spare row takes it, zeroed.
  host::FormatDesc desc;
  desc.width = 1920;
  desc.height = 1081;
  desc.bits = kBgraBits;
  host::HostFrame* frame = host::HostFrame::Create(desc);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetPixels(), block);
  EXPECT_EQ(frame->Pixels().size(), size_t{1920} * 1081 * 4);
  EXPECT_EQ(std::count(frame->Pixels().begin(), frame->Pixels().end(), uint8_t{0}),
            static_cast<ptrdiff_t>(frame->Pixels().size()));
  frame->Release();

  // Released with the frame, it serves the next picture.
  host::BgraImage picture;
  host::SizeLargeStorage(&picture.pixels, size_t{1920} * 1080 * 4);
  EXPECT_EQ(picture.pixels.data(), block);
  EXPECT_EQ(picture.pixels.size(), size_t{1920} * 1080 * 4);
}

TEST(HostLimits, StoppedStoresFreeWhatTheyKeptAndKeepNothingMore) {
  // In a child: stopping is final for the process.
  EXPECT_EXIT(
      {
        constexpr size_t kBytes = size_t{1920} * 1080 * 2;
        // Storage from the store keeps what it held; fresh storage is zeroed.
        auto fresh = [](const std::vector<uint8_t>& v) {
          return v.size() == kBytes && std::count(v.begin(), v.end(), uint8_t{0}) == static_cast<ptrdiff_t>(kBytes);
        };
        std::vector<uint8_t> kept;
        host::SizeLargeStorage(&kept, kBytes);
        std::fill(kept.begin(), kept.end(), uint8_t{0xA5});
        host::GiveLargeStorage(&kept);
        host::StopKeepingStorage();
        std::vector<uint8_t> after;
        host::SizeLargeStorage(&after, kBytes);
        bool ok = fresh(after);
        std::fill(after.begin(), after.end(), uint8_t{0x5A});
        host::GiveLargeStorage(&after);
        std::vector<uint8_t> next;
        host::SizeLargeStorage(&next, kBytes);
        ok = ok && fresh(next);
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HostLimits, StorageGivenBackServesTheNextOfItsSizeWhateverItsRounding) {
  // Sizes whose fresh storage is rounded up to large pages by more than half
  // of them (a 1080p packed 4:2:2 frame among them), and one without large
  // pages.
  for (const size_t bytes : {size_t{1920} * 1080 * 2, size_t{2} << 20, size_t{3} << 20, size_t{1280} * 720 * 2,
                             size_t{1} << 20}) {
    SCOPED_TRACE(bytes);
    std::vector<uint8_t> storage;
    host::SizeLargeStorage(&storage, bytes);
    ASSERT_EQ(storage.size(), bytes);
    const uint8_t* block = storage.data();
    host::GiveLargeStorage(&storage);
    std::vector<uint8_t> next;
    host::SizeLargeStorage(&next, bytes);
    EXPECT_EQ(next.data(), block);
    EXPECT_EQ(next.size(), bytes);
    host::GiveLargeStorage(&next);
  }
}

}  // namespace
