// The picture family's faster levels against its reference: every Y, Cb, Cr
// triple and every alpha value, every B, G, R pixel, random pairs, and random
// pictures of odd sizes through padded frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/YuvRows.h"
#include "host/HostImage.h"
#include "host/PictureKernels.h"
#include "platform/Ref.h"

namespace {

using namespace host;
using platform::Ref;

class PictureKernelLevels : public ::testing::TestWithParam<KernelLevel> {
 protected:
  void SetUp() override {
    if (!KernelLevelRuns(GetParam(), platform::QueryCpuFeatures()) || !g_picture.Has(GetParam())) {
      GTEST_SKIP() << "no " << KernelLevelName(GetParam()) << " kernels on this processor";
    }
    fast_ = g_picture.At(GetParam());
  }
  // Pairs of a row of `width` pixels that differ from the reference.
  int WrongPairs(const std::vector<uint8_t>& bgra, int width) const {
    const size_t bytes = static_cast<size_t>(width + 1) / 2 * 4;
    std::vector<uint8_t> got(bytes), want(bytes);
    fast_->toYuv(bgra.data(), width, got.data(), nullptr);
    reference_.toYuv(bgra.data(), width, want.data(), nullptr);
    int wrong = 0;
    for (size_t k = 0; k < bytes; k += 4) {
      wrong += got[k] != want[k] || got[k + 1] != want[k + 1] || got[k + 2] != want[k + 2] || got[k + 3] != want[k + 3];
    }
    return wrong;
  }
  const PictureKernels* fast_ = nullptr;
  const PictureKernels& reference_ = *g_picture.At(KernelLevel::Reference);
};

INSTANTIATE_TEST_SUITE_P(Levels, PictureKernelLevels, ::testing::Values(KernelLevel::Sse41, KernelLevel::Avx2),
                         [](const ::testing::TestParamInfo<KernelLevel>& info) {
                           return info.param == KernelLevel::Sse41 ? std::string("Sse41") : std::string("Avx2");
                         });

TEST_P(PictureKernelLevels, EveryYuvTripleToBgra) {
  // One row per (Cb, Cr): 128 pairs holding every Y.
  std::vector<uint8_t> row(256 * 2), got(256 * 4), want(256 * 4);
  for (int cb = 0; cb < 256; ++cb) {
    for (int cr = 0; cr < 256; ++cr) {
      testrows::FillEveryLuma(&row, cb, cr);
      fast_->toBgra(row.data(), nullptr, 256, got.data());
      reference_.toBgra(row.data(), nullptr, 256, want.data());
      ASSERT_EQ(got, want) << "Cb " << cb << " Cr " << cr;
    }
  }
}

TEST_P(PictureKernelLevels, EveryAlphaValueBothWays) {
  // Every 16-bit alpha sample, over-range ones included, to a byte.
  std::vector<uint16_t> alpha(65536);
  for (int a = 0; a < 65536; ++a) alpha[a] = static_cast<uint16_t>(a);
  std::vector<uint8_t> yuv(65536 * 2, 128), got(65536 * 4), want(65536 * 4);
  fast_->toBgra(yuv.data(), alpha.data(), 65536, got.data());
  reference_.toBgra(yuv.data(), alpha.data(), 65536, want.data());
  EXPECT_EQ(got, want);
  // Every byte to the host's 0..4096.
  std::vector<uint8_t> picture(256 * 4, 0), pairs(256 * 2);
  for (int a = 0; a < 256; ++a) picture[4 * a + 3] = static_cast<uint8_t>(a);
  std::vector<uint16_t> fastAlpha(256), referenceAlpha(256);
  fast_->toYuv(picture.data(), 256, pairs.data(), fastAlpha.data());
  reference_.toYuv(picture.data(), 256, pairs.data(), referenceAlpha.data());
  EXPECT_EQ(fastAlpha, referenceAlpha);
  EXPECT_EQ(referenceAlpha[255], kHostAlphaOpaque);
}

TEST_P(PictureKernelLevels, EveryBgrPixelToYuv) {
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

TEST_P(PictureKernelLevels, RandomPairsToYuv) {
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

// The R, G, B, A rows of PNG files: the B, G, R, A conversions with red and
// blue swapped, at this level and at the reference.
TEST_P(PictureKernelLevels, RgbaRowsAreBgraRowsWithRedAndBlueSwapped) {
  auto swapped = [](std::vector<uint8_t> pixels) {
    for (size_t k = 0; k + 3 < pixels.size(); k += 4) std::swap(pixels[k], pixels[k + 2]);
    return pixels;
  };
  std::mt19937 random(23);
  for (const PictureKernels* kernels : {fast_, &reference_}) {
    // Every Y, Cb, Cr triple, with random alpha.
    std::vector<uint8_t> row(256 * 2), bgra(256 * 4), rgba(256 * 4);
    std::vector<uint16_t> alpha(256);
    int wrong = 0;
    for (int cb = 0; cb < 256; ++cb) {
      for (int cr = 0; cr < 256; ++cr) {
        testrows::FillEveryLuma(&row, cb, cr);
        for (uint16_t& a : alpha) a = static_cast<uint16_t>(random() % 4200);
        kernels->toBgra(row.data(), alpha.data(), 256, bgra.data());
        kernels->toRgba(row.data(), alpha.data(), 256, rgba.data());
        wrong += rgba != swapped(bgra);
      }
    }
    EXPECT_EQ(wrong, 0) << "to R, G, B, A";
    // Random rows of odd and even widths, many of them near ties.
    for (int i = 0; i < 400; ++i) {
      const int width = i % 3 == 0 ? 1 + i % 7 : 1001 - i % 2;
      std::vector<uint8_t> pixels(static_cast<size_t>(width) * 4);
      for (uint8_t& v : pixels) v = static_cast<uint8_t>(i % 2 ? random() % 8 + 120 : random());
      const size_t bytes = static_cast<size_t>(width + 1) / 2 * 4;
      std::vector<uint8_t> fromBgra(bytes), fromRgba(bytes);
      std::vector<uint16_t> bgraAlpha(static_cast<size_t>(width)), rgbaAlpha(static_cast<size_t>(width));
      kernels->toYuv(pixels.data(), width, fromBgra.data(), bgraAlpha.data());
      const std::vector<uint8_t> other = swapped(pixels);
      kernels->rgbaToYuv(other.data(), width, fromRgba.data(), rgbaAlpha.data());
      ASSERT_EQ(fromRgba, fromBgra) << "width " << width;
      ASSERT_EQ(rgbaAlpha, bgraAlpha) << "width " << width;
    }
  }
}

TEST_P(PictureKernelLevels, RandomPicturesOfOddSizesThroughPaddedFrames) {
  std::mt19937 random(5);
  for (int i = 0; i < 12; ++i) {
    BgraImage image;
    image.width = 1 + static_cast<int32_t>(random() % 301);
    image.height = 1 + static_cast<int32_t>(random() % 7);
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (uint8_t& v : image.pixels) v = static_cast<uint8_t>(random());
    const bool withAlpha = i % 2 == 0;
    const int32_t alignment = i % 3 ? 64 : 1;
    Ref<HostFrame> reference, fast;
    BgraImage referenceBack, fastBack = BgraImage::Filled(400, 9, 1, 2, 3, 4);
    {
      ScopedKernelLevel level(KernelLevel::Reference);
      reference.Reset(NewFrameFromImage(image, withAlpha, alignment));
      ASSERT_TRUE(reference);
      ASSERT_TRUE(FrameToImage(reference.Get(), &referenceBack));
    }
    {
      ScopedKernelLevel level(GetParam());
      fast.Reset(NewFrameFromImage(image, withAlpha, alignment));
      ASSERT_TRUE(fast);
      // Read back into storage that held a larger picture.
      ASSERT_TRUE(FrameToImage(fast.Get(), &fastBack));
    }
    EXPECT_EQ(fast->Pixels(), reference->Pixels()) << image.width << " x " << image.height;
    EXPECT_EQ(fast->AlphaPlane(), reference->AlphaPlane());
    EXPECT_EQ(fastBack.width, image.width);
    EXPECT_EQ(fastBack.height, image.height);
    EXPECT_EQ(fastBack.pixels, referenceBack.pixels);
  }
}

}  // namespace
