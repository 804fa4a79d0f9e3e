// What keeps the stand-in host's memory bounded: the render-context log of
// a long session, and pictures that declare more than the memory limit.
#include <gtest/gtest.h>

#include <unistd.h>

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

}  // namespace
