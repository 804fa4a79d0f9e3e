// Any bytes as a PNG picture for the stand-in host, under a small picture
// memory limit. A refused file leaves the picture as it was and says why; a
// picture read is whole, within the limit, and writes and reads back the
// same.
#include <string>

#include "FuzzEntries.h"
#include "host/HostImage.h"

namespace fuzz {
namespace {

// Large enough for any picture worth decoding here, small enough that a
// declared size over it is refused rather than allocated.
constexpr uint64_t kLimit = uint64_t{4} << 20;
constexpr size_t kRoundTripPixels = 4096;

class ScopedLimit {
 public:
  explicit ScopedLimit(uint64_t bytes) : old_(host::PictureMemoryLimit()) { host::SetPictureMemoryLimit(bytes); }
  ~ScopedLimit() { host::SetPictureMemoryLimit(old_); }
  ScopedLimit(const ScopedLimit&) = delete;
  ScopedLimit& operator=(const ScopedLimit&) = delete;

 private:
  uint64_t old_;
};

}  // namespace

const char* PngImageEntry(const uint8_t* data, size_t size) {
  static const std::string path = ScratchDir() + "/input.png";
  static const std::string again = ScratchDir() + "/again.png";
  if (!WriteWholeFile(path, data, size)) return "the input picture could not be written";
  const ScopedLimit limit(kLimit);
  const host::BgraImage marker = host::BgraImage::Filled(3, 1, 1, 2, 3, 4);
  host::BgraImage picture = marker;
  std::string error;
  if (!host::ReadPng(path, &picture, &error)) {
    if (error.empty()) return "a refused picture came without a message";
    if (picture.width != marker.width || picture.height != marker.height || picture.pixels != marker.pixels) {
      return "a refused picture changed the one read into";
    }
    return nullptr;
  }
  if (picture.Empty()) return "an empty picture was read";
  const uint64_t pixels = uint64_t(picture.width) * uint64_t(picture.height);
  if (picture.pixels.size() != pixels * 4) return "a picture was read with the wrong number of bytes";
  if (pixels * host::kPictureBytesPerPixel > kLimit) return "a picture over the memory limit was read";
  if (pixels > kRoundTripPixels) return nullptr;
  host::BgraImage back;
  if (!host::WritePng(again, picture, &error, true) || !host::ReadPng(again, &back, &error)) {
    return "a picture read does not write and read back";
  }
  if (back.width != picture.width || back.height != picture.height || back.pixels != picture.pixels) {
    return "a picture written and read back changed";
  }
  return nullptr;
}

}  // namespace fuzz
