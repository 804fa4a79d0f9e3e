// The host's picture <-> frame conversions against their reference forms:
// every Y, Cb, Cr triple and every alpha value, every B, G, R pixel, random
// pairs, and random pictures of odd sizes through padded frames.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/HostImage.h"
#include "host/PictureConvert.h"
#include "platform/Ref.h"

namespace {

using namespace host;
using platform::Ref;

TEST(PictureConvert, EveryYuvTripleToBgra) {
  // One row per (Cb, Cr): 128 pairs holding every Y.
  std::vector<uint8_t> row(256 * 2), out(256 * 4);
  int wrong = 0;
  for (int cb = 0; cb < 256; ++cb) {
    for (int cr = 0; cr < 256; ++cr) {
      for (int p = 0; p < 128; ++p) {
        row[4 * p] = static_cast<uint8_t>(2 * p);
        row[4 * p + 1] = static_cast<uint8_t>(cb);
        row[4 * p + 2] = static_cast<uint8_t>(2 * p + 1);
        row[4 * p + 3] = static_cast<uint8_t>(cr);
      }
      YuvRowToBgra(row.data(), nullptr, 256, out.data());
      for (int y = 0; y < 256; ++y) {
        uint8_t want[3];
        ReferenceYuvToBgr(y, cb, cr, want);
        const uint8_t* got = &out[4 * y];
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != 255) {
          if (++wrong <= 10) ADD_FAILURE() << "Y " << y << " Cb " << cb << " Cr " << cr;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PictureConvert, EveryAlphaValueBothWays) {
  // Every 16-bit alpha sample, over-range ones included, to a byte.
  std::vector<uint16_t> alpha(65536);
  for (int a = 0; a < 65536; ++a) alpha[a] = static_cast<uint16_t>(a);
  std::vector<uint8_t> yuv(65536 * 2, 128), bgra(65536 * 4);
  YuvRowToBgra(yuv.data(), alpha.data(), 65536, bgra.data());
  for (int a = 0; a < 65536; ++a) {
    ASSERT_EQ(bgra[4 * a + 3], ReferenceAlphaToByte(static_cast<uint16_t>(a))) << a;
  }
  // Every byte to the host's 0..4096.
  std::vector<uint8_t> picture(256 * 4, 0);
  for (int a = 0; a < 256; ++a) picture[4 * a + 3] = static_cast<uint8_t>(a);
  std::vector<uint16_t> host(256);
  std::vector<uint8_t> pairs(256 * 2);
  BgraRowToYuv(picture.data(), 256, pairs.data(), host.data());
  for (int a = 0; a < 256; ++a) ASSERT_EQ(host[a], ReferenceAlphaToHost(static_cast<uint8_t>(a))) << a;
}

// Compares a converted row of pixel pairs with the reference, pair by pair.
int WrongPairs(const std::vector<uint8_t>& bgra, int width) {
  std::vector<uint8_t> got((width + 1) / 2 * 4);
  BgraRowToYuv(bgra.data(), width, got.data(), nullptr);
  int wrong = 0;
  for (int x = 0; x < width; x += 2) {
    uint8_t want[4];
    ReferencePairToYuv(&bgra[4 * x], &bgra[4 * (x + 1 < width ? x + 1 : x)], want);
    for (int k = 0; k < 4; ++k) wrong += got[x / 2 * 4 + k] != want[k];
  }
  return wrong;
}

TEST(PictureConvert, EveryBgrPixelToYuv) {
  // Each pixel paired with its neighbour in B (every Y, and the chroma of
  // those pairs), then with itself (the chroma of every single colour).
  std::vector<uint8_t> row(256 * 4, 255);
  int wrong = 0;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      auto fill = [&](auto blueOf) {
        for (int x = 0; x < 256; ++x) {
          row[4 * x] = static_cast<uint8_t>(blueOf(x));
          row[4 * x + 1] = static_cast<uint8_t>(g);
          row[4 * x + 2] = static_cast<uint8_t>(r);
        }
        wrong += WrongPairs(row, 256);
      };
      fill([](int x) { return x; });
      fill([](int x) { return x / 2; });
      fill([](int x) { return 128 + x / 2; });
      if (wrong && !HasFailure()) ADD_FAILURE() << "R " << r << " G " << g;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PictureConvert, RandomPairsToYuv) {
  std::mt19937 random(11);
  std::vector<uint8_t> row(1001 * 4);
  int wrong = 0;
  for (int i = 0; i < 4000; ++i) {
    for (uint8_t& v : row) v = static_cast<uint8_t>(random());
    // Narrow ranges make ties (sums on a half) far more common.
    if (i % 2) {
      for (uint8_t& v : row) v = static_cast<uint8_t>(v % 8 + 120);
    }
    wrong += WrongPairs(row, 1001 - i % 2);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PictureConvert, RandomPicturesOfOddSizesThroughPaddedFrames) {
  std::mt19937 random(5);
  for (int i = 0; i < 12; ++i) {
    BgraImage image;
    image.width = 1 + static_cast<int32_t>(random() % 301);
    image.height = 1 + static_cast<int32_t>(random() % 7);
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (uint8_t& v : image.pixels) v = static_cast<uint8_t>(random());
    const bool withAlpha = i % 2 == 0;
    Ref<HostFrame> frame(NewFrameFromImage(image, withAlpha, i % 3 ? 64 : 1));
    ASSERT_TRUE(frame);
    for (int32_t y = 0; y < image.height; ++y) {
      const uint8_t* row = frame->Row(y);
      for (int32_t x = 0; x < image.width; x += 2) {
        uint8_t want[4];
        ReferencePairToYuv(image.Pixel(x, y), image.Pixel(x + 1 < image.width ? x + 1 : x, y), want);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(row[x / 2 * 4 + k], want[k]) << image.width << " " << x << "," << y;
      }
      for (int32_t x = 0; withAlpha && x < image.width; ++x) {
        ASSERT_EQ(frame->AlphaRow(y)[x], ReferenceAlphaToHost(image.Pixel(x, y)[3]));
      }
    }
    // A picture read back into storage that held a larger one.
    BgraImage back = BgraImage::Filled(400, 9, 1, 2, 3, 4);
    ASSERT_TRUE(FrameToImage(frame.Get(), &back));
    ASSERT_EQ(back.width, image.width);
    ASSERT_EQ(back.height, image.height);
    ASSERT_EQ(back.pixels.size(), image.pixels.size());
    for (int32_t y = 0; y < image.height; ++y) {
      const uint8_t* row = frame->Row(y);
      for (int32_t x = 0; x < image.width; ++x) {
        const uint8_t* pair = row + x / 2 * 4;
        uint8_t want[4];
        ReferenceYuvToBgr(x % 2 ? pair[2] : pair[0], pair[1], pair[3], want);
        want[3] = withAlpha ? ReferenceAlphaToByte(frame->AlphaRow(y)[x]) : 255;
        for (int k = 0; k < 4; ++k) ASSERT_EQ(back.Pixel(x, y)[k], want[k]) << image.width << " " << x << "," << y;
      }
    }
  }
}

}  // namespace
