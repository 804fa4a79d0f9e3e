// The masked over composite against the operations it stands for, at every
// kernel level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "RandomImage.h"
#include "library/image/ImageOps.h"
#include "library/image/KernelFamily.h"
#include "library/image/MaskBlendKernels.h"
#include "library/image/MaskBlendOps.h"

namespace {

using testimage::TestImage;

TEST(BlendThroughMask, EqualsTheCompositeItStandsFor) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    const bool isFloat = format == Bgra32f || format == Argb32f;
    const int bpp = isFloat ? 16 : 4, alpha = format == Argb8 || format == Argb32f ? 0 : 3;
    for (int width : {1, 9, 40}) {
      const int h = 3;
      TestImage over(width, h, bpp, format), under(width, h, bpp, format, true);
      TestImage mask(width, h, isFloat ? 4 : 1, isFloat ? Gray32f : Gray8);
      over.FillRandom(static_cast<uint32_t>(width + format));
      under.FillRandom(static_cast<uint32_t>(width * 3 + format));
      mask.FillRandom(static_cast<uint32_t>(width * 7));
      if (isFloat) {
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < width; ++x) *mask.FloatPixel(x, y) = static_cast<float>((x * 37 + y * 11) % 101) / 100;
      }
      // The steps: the mask into over's alpha, under's alpha full, the
      // composite, under's alpha back.
      TestImage overWithMask(width, h, bpp, format), want(width, h, bpp, format);
      overWithMask.SetBytes(over.Bytes());
      ASSERT_TRUE(CopyImage(under.view, want.view));
      ASSERT_TRUE(CopyChannel(mask.view, overWithMask.view, 0, alpha));
      ASSERT_TRUE(SetChannel(want.view, alpha, 255));
      ASSERT_TRUE(AlphaComposite(want.view, overWithMask.view, want.view, false));
      ASSERT_TRUE(CopyChannel(under.view, want.view, alpha, alpha));
      TestImage got(width, h, bpp, format, width % 2 == 1);
      ASSERT_TRUE(BlendThroughMask(over.view, mask.view, under.view, got.view));
      ASSERT_TRUE(got.OutsideUntouched());
      for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(got.Pixel(0, y), want.Pixel(0, y), static_cast<size_t>(width * bpp)), 0)
            << "format " << format << " width " << width << " row " << y;
    }
  }
}

struct MaskBlendLevels {
  static const KernelFamilyBase& Family() { return g_maskBlend; }
  static std::vector<kerneltest::LevelCase> Cases() {
    std::vector<kerneltest::LevelCase> cases;
    for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
      cases.push_back({"format " + std::to_string(format), [format](const kerneltest::Shape& shape, uint32_t seed) {
                         const bool isFloat = format == Bgra32f || format == Argb32f;
                         const int bpp = isFloat ? 16 : 4;
                         TestImage over(shape.width, shape.height, bpp, format);
                         TestImage under(shape.width, shape.height, bpp, format, shape.negativeStride);
                         TestImage mask(shape.width, shape.height, isFloat ? 4 : 1, isFloat ? Gray32f : Gray8);
                         TestImage out(shape.width, shape.height, bpp, format);
                         over.FillRandom(seed);
                         under.FillRandom(seed + 1);
                         mask.FillRandom(seed + 2);
                         EXPECT_TRUE(BlendThroughMask(over.view, mask.view, under.view, out.view));
                         return out.Bytes();
                       }});
    }
    return cases;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(MaskBlend, KernelLevels, MaskBlendLevels);

TEST(BlendThroughMask, Refusals) {
  TestImage a(4, 2, 4, Bgra8), b(4, 2, 4, Argb8), m(4, 2, 1, Gray8), f(4, 2, 16, Bgra32f), mf(4, 2, 4, Gray32f);
  EXPECT_FALSE(BlendThroughMask(a.view, m.view, b.view, a.view));   // formats differ
  EXPECT_FALSE(BlendThroughMask(a.view, mf.view, a.view, a.view));  // a float mask for bytes
  EXPECT_FALSE(BlendThroughMask(f.view, m.view, f.view, f.view));   // a byte mask for floats
  EXPECT_FALSE(BlendThroughMask(m.view, m.view, m.view, m.view));   // one channel
  EXPECT_TRUE(BlendThroughMask(a.view, m.view, a.view, a.view));
}

}  // namespace
