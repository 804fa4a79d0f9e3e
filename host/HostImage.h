// Pictures on the host's side: 8-bit B, G, R, A rows, top row first, read
// from and written to PNG files and converted to and from the host's frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostFrame.h"
#include "platform/Ref.h"

namespace host {

struct BgraImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width * 4 bytes per row

  static BgraImage Filled(int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r, uint8_t a);
  uint8_t* Pixel(int32_t x, int32_t y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
  const uint8_t* Pixel(int32_t x, int32_t y) const {
    return pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
  }
  bool Empty() const { return width <= 0 || height <= 0; }
};

// False with a message for a missing, damaged or unsupported file. Every PNG
// colour type and depth is read as 8-bit B, G, R, A (storage is reused from
// one read to the next on a thread). A refused or damaged file leaves `out`
// as it was.
bool ReadPng(const std::string& path, BgraImage* out, std::string* error);
// Gives the picture's storage to this thread's next ReadPng and leaves the
// picture empty: a sequence then reads each frame into the storage of the
// one it has just written, instead of asking the kernel for fresh pages.
void KeepForNextRead(BgraImage* picture);

// What a picture may cost once read: its BGRA pixels and the host frame made
// of it (packed 4:2:2 and an alpha plane), 8 bytes a pixel. A picture that
// declares more is refused before anything is allocated for it.
inline constexpr uint64_t kDefaultPictureMemoryLimit = uint64_t{1} << 30;
inline constexpr uint64_t kPictureBytesPerPixel = 8;
void SetPictureMemoryLimit(uint64_t bytes);
uint64_t PictureMemoryLimit();
// Writes a temporary file beside `path` and renames it into place once it is
// complete, so a failed write leaves whatever stood at `path` untouched and
// removes only its own temporary file. `fast`: libpng's fast compression
// (larger files, far less time).
bool WritePng(const std::string& path, const BgraImage& image, std::string* error, bool fast = false);
// The same for any bytes.
bool WriteFileSafely(const std::string& path, const void* data, size_t size, std::string* error);

// The host's own conversions (BT.601 video range, rounded; the two pixels of
// a pair share the mean of their chroma). The alpha plane, when the frame has
// one, takes the picture's alpha scaled to 0..4096. A 32-bit frame takes the
// picture as it stands.
bool ImageToFrame(const BgraImage& image, HostFrame* frame);
// A 16-bit frame to a picture (alpha from the plane, else opaque); a 32-bit
// frame is copied as it stands. The picture's storage is reused.
bool FrameToImage(HostFrame* frame, BgraImage* image);

// A PNG straight into a new host frame of the file's size in the format of
// `like` (its width and height are not used): the same frame ReadPng and
// ImageToFrame give, with the same limits and messages, without a whole
// picture in between (8-bit RGB and RGBA files are converted row by row as
// they are decoded; other kinds take the picture road). A refused or
// damaged file leaves `out` as it was.
bool ReadPngFrame(const std::string& path, const FormatDesc& like, platform::Ref<HostFrame>* out,
                  std::string* error);
// WritePng of the picture FrameToImage gives of `frame`, converted row by row
// as libpng takes the rows: the same bytes, the same safe replacement.
bool WritePngFrame(const std::string& path, HostFrame* frame, std::string* error, bool fast = false);

// A new packed YUV 4:2:2 frame of the picture, with an alpha plane when asked.
HostFrame* NewFrameFromImage(const BgraImage& image, bool withAlpha, int32_t rowAlignment = 1);

}  // namespace host
