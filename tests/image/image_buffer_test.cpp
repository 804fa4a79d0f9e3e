#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "library/image/ImageBuffer.h"

namespace {

TEST(ImageBuffer, AllocatePadsRowsTo32BytesAndAligns) {
  struct Case {
    int width, height, bpp, format;
    int stride, stridePixels, formatOut;
  } cases[] = {
      {10, 4, 4, Bgra8, 64, 16, Bgra8},
      {33, 1, 1, Bgra8, 64, 64, Gray8},  // one byte per pixel is always Gray8
      {8, 2, 4, Argb8, 32, 8, Argb8},
      {3, 3, 16, Bgra32f, 64, 4, Bgra32f},
      {5, 2, 3, Bgra8, 32, 10, Bgra8},
      {1, 1, 2, Gray8, 32, 16, Gray8},
  };
  for (const Case& c : cases) {
    CImageBuffer image;
    ASSERT_TRUE(image.Allocate(c.width, c.height, c.bpp, c.format, true, nullptr)) << c.width;
    EXPECT_EQ(image.stride, c.stride) << c.width;
    EXPECT_EQ(image.stridePixels, c.stridePixels) << c.width;
    EXPECT_EQ(image.format, c.formatOut) << c.width;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.data) % 32, 0u);
    EXPECT_TRUE(image.owned);
    EXPECT_TRUE(image.bottomUp);
    // The whole block is ours to write.
    for (int y = 0; y < c.height; ++y) std::memset(image.PixelAddress(0, y, 0), 0xAB, static_cast<size_t>(c.stride));
  }
}

TEST(ImageBuffer, AllocateImageRefusesBadArgumentsWithoutWriting) {
  MemoryAllocator allocator;
  void* marker = reinterpret_cast<void*>(0x1234);
  int stride = -7;
  struct Case {
    int width, height, bpp;
    bool nullStride;
  } cases[] = {
      {0, 4, 4, false}, {4, 0, 4, false}, {4, 4, 0, false}, {-1, 4, 4, false}, {4, 4, 4, true},
  };
  for (const Case& c : cases) {
    void* out = marker;
    EXPECT_FALSE(allocator.AllocateImage(&out, c.width, c.height, c.bpp, c.nullStride ? nullptr : &stride));
    EXPECT_EQ(out, marker);
    EXPECT_EQ(stride, -7);
  }
  EXPECT_FALSE(allocator.AllocateImage(nullptr, 4, 4, 4, &stride));

  // Unsupported bytes per pixel and sizes past 32 bits fail with a null result.
  for (auto [w, h, bpp] : {std::tuple{4, 4, 8}, std::tuple{4, 4, 5}, std::tuple{1 << 28, 1, 16},
                           std::tuple{70000, 70000, 4}, std::tuple{INT32_MAX, 1, 1}}) {
    void* out = marker;
    EXPECT_FALSE(allocator.AllocateImage(&out, w, h, bpp, &stride)) << w << "x" << h << "x" << bpp;
    EXPECT_EQ(out, nullptr);
  }
  CImageBuffer big;
  EXPECT_FALSE(big.Allocate(70000, 70000, 4, Bgra8, false, nullptr));
  EXPECT_EQ(big.data, nullptr);
}

TEST(ImageBuffer, AttachFrameTurnsNegativeStrideRound) {
  std::vector<uint8_t> pixels(24);
  uint8_t* d = pixels.data() + 16;  // the row at the highest address
  FrameRecord record{d, 2, 3, -8, 4, 0, 0, Bgra8, 1};
  CImageBuffer view;
  ASSERT_TRUE(view.AttachFrame(&record));
  EXPECT_EQ(view.data, d - 16);
  EXPECT_EQ(view.stride, 8);
  EXPECT_EQ(view.stridePixels, 2);
  EXPECT_FALSE(view.bottomUp);
  EXPECT_FALSE(view.owned);

  FrameRecord back{};
  view.ToFrame(&back);
  EXPECT_EQ(back.data, d - 16);
  EXPECT_EQ(back.width, 2);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.stride, 8);
  EXPECT_EQ(back.bytesPerPixel, 4);
  EXPECT_EQ(back.format, Bgra8);
  EXPECT_EQ(back.bottomUp, 0);

  // The same pixel in both descriptions: row 0 of the record is row 2 of the view.
  d[0] = 0x5A;
  EXPECT_EQ(*view.PixelAddress(0, 2, 0), 0x5A);

  EXPECT_FALSE(view.AttachFrame(nullptr));
}

TEST(ImageBuffer, ViewsNeverFreeAndReleaseClearsEverything) {
  std::vector<uint8_t> pixels(64, 0x77);
  CImageBuffer view;
  ASSERT_TRUE(view.Attach(pixels.data(), 16, 4, 4, 4, Argb8, true));
  EXPECT_EQ(view.stridePixels, 4);
  view.Release();
  EXPECT_EQ(view.data, nullptr);
  EXPECT_EQ(view.width, 0);
  EXPECT_EQ(view.format, 0);
  EXPECT_FALSE(view.bottomUp);
  for (uint8_t b : pixels) ASSERT_EQ(b, 0x77);

  // Zero bytes per pixel gives a zero pixel stride instead of a division.
  ASSERT_TRUE(view.Attach(pixels.data(), 16, 4, 4, 0, Bgra8, false));
  EXPECT_EQ(view.stridePixels, 0);
  EXPECT_EQ(view.PixelAddress(1, 2, 3), pixels.data() + 2 * 16 + 3);

  CImageBuffer empty;
  EXPECT_EQ(empty.PixelAddress(1, 1, 1), nullptr);
}

TEST(ImageBuffer, AllocatedBufferAttachedAgainReleasesItsMemory) {
  // Under the sanitizers a leak or double free here fails the run.
  CImageBuffer image;
  ASSERT_TRUE(image.Allocate(17, 9, 4, Bgra8, false, nullptr));
  std::vector<uint8_t> other(64);
  image.Attach(other.data(), 16, 4, 4, 4, Bgra8, false);
  EXPECT_FALSE(image.owned);
  ASSERT_TRUE(image.Allocate(3, 3, 16, Bgra32f, false, nullptr));
  ASSERT_TRUE(image.Allocate(5, 5, 1, Gray8, false, nullptr));
}

// An allocator offered by a host, which records what it was asked.
class RecordingHostAllocator final : public IHostAllocator {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
  bool Alloc(void** out, int size) override {
    if (refuse) return false;
    *out = new uint8_t[static_cast<size_t>(size)];
    ++allocs;
    return true;
  }
  void Free(void* data) override {
    delete[] static_cast<uint8_t*>(data);
    ++frees;
  }
  bool AllocImage(void** out, int width, int height, int bpp, int* strideOut) override {
    if (refuse) return false;
    *strideOut = width * bpp;
    *out = new uint8_t[static_cast<size_t>(width * bpp * height)];
    ++imageAllocs;
    return true;
  }
  void FreeImage(void* data) override {
    delete[] static_cast<uint8_t*>(data);
    ++imageFrees;
  }
  int refs = 1, allocs = 0, frees = 0, imageAllocs = 0, imageFrees = 0;
  bool refuse = false;
};

class HostWithAllocator final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IHostAllocator && offer) {
      allocator.AddRef();
      *out = &allocator;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 0; }
  RecordingHostAllocator allocator;
  bool offer = true;
};

TEST(MemoryAllocator, UsesTheHostAllocatorWhenOffered) {
  HostWithAllocator host;
  {
    MemoryAllocator allocator(&host);
    ASSERT_EQ(allocator.hostAllocator, &host.allocator);
    CImageBuffer image;
    ASSERT_TRUE(image.Allocate(5, 3, 4, Bgra8, false, &allocator));
    EXPECT_EQ(image.stride, 20);  // the host decides the layout
    image.Release();
    void* block = nullptr;
    ASSERT_TRUE(AllocateMemory(&allocator, &block, 10));
    FreeMemory(&allocator, block);
    // Even an unsupported pixel size is the host's to decide.
    ASSERT_TRUE(image.Allocate(2, 2, 8, Bgra8, false, &allocator));
  }
  EXPECT_EQ(host.allocator.imageAllocs, 2);
  EXPECT_EQ(host.allocator.imageFrees, 2);
  EXPECT_EQ(host.allocator.allocs, 1);
  EXPECT_EQ(host.allocator.frees, 1);
  EXPECT_EQ(host.allocator.refs, 1);  // the allocator's reference was released

  host.offer = false;
  MemoryAllocator refused(&host);
  EXPECT_EQ(refused.hostAllocator, nullptr);
}

// Memory that runs out is remembered, for callers that must tell it from
// their other failures; arguments refused before anything is asked are not
// counted as memory running out.
TEST(MemoryAllocator, RemembersMemoryRunningOut) {
  HostWithAllocator host;
  MemoryAllocator allocator(&host);
  CImageBuffer image;
  void* block = nullptr;
  ASSERT_TRUE(image.Allocate(4, 4, 4, Bgra8, false, &allocator));
  ASSERT_TRUE(AllocateMemory(&allocator, &block, 8));
  FreeMemory(&allocator, block);
  EXPECT_FALSE(image.Allocate(0, 4, 4, Bgra8, false, &allocator));
  EXPECT_FALSE(AllocateMemory(&allocator, &block, 0));
  EXPECT_FALSE(allocator.outOfMemory);

  host.allocator.refuse = true;
  EXPECT_FALSE(AllocateMemory(&allocator, &block, 8));
  EXPECT_TRUE(allocator.outOfMemory);
  MemoryAllocator images(&host);
  EXPECT_FALSE(image.Allocate(4, 4, 4, Bgra8, false, &images));
  EXPECT_TRUE(images.outOfMemory);

  // Without a host: an image too large for 32-bit offsets cannot be had.
  MemoryAllocator plain;
  EXPECT_FALSE(image.Allocate(70000, 70000, 4, Bgra8, false, &plain));
  EXPECT_TRUE(plain.outOfMemory);
}

TEST(MemoryAllocator, PlainHeapBlocks) {
  void* block = reinterpret_cast<void*>(0x1);
  EXPECT_FALSE(AllocateMemory(nullptr, &block, 0));
  EXPECT_EQ(block, reinterpret_cast<void*>(0x1));
  EXPECT_FALSE(AllocateMemory(nullptr, nullptr, 4));
  ASSERT_TRUE(AllocateMemory(nullptr, &block, 100));
  std::memset(block, 0, 100);
  FreeMemory(nullptr, block);
  FreeMemory(nullptr, nullptr);
  FreeImageMemory(nullptr, nullptr);
}

TEST(ImageBuffer, FillFloatPixels) {
  std::vector<float> rows(3 * 10, -1.0f);
  const float value[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  FillFloatPixels(2, rows.data(), value, 10, 2, false);
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rows[r * 10 + i], value[i % 4]);
    EXPECT_EQ(rows[r * 10 + 8], -1.0f);
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rows[20 + i], -1.0f);

  std::vector<float> gray(6, -1.0f);
  FillFloatPixels(2, gray.data(), value, 3, 2, true);
  EXPECT_EQ(gray, (std::vector<float>{0.1f, 0.1f, -1.0f, 0.1f, 0.1f, -1.0f}));
  FillFloatPixels(0, gray.data(), value, 3, 3, true);
  EXPECT_EQ(gray[2], -1.0f);
}

}  // namespace
