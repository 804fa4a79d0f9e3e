#include "HostImage.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <limits>

#include "PictureKernels.h"
#include "platform/CpuFeatures.h"

namespace host {

KernelFamily<PictureKernels> g_picture LUMA_KERNEL_FAMILY_INIT{
    "picture", {&kPictureReference, &kPictureSse41, &kPictureAvx2}};

namespace {

// The host has no load hook of its own: its one family binds when the
// program starts.
[[maybe_unused]] const bool g_pictureBound = [] {
  g_picture.Bind(BestKernelLevel(platform::QueryCpuFeatures()));
  return true;
}();

// Larger pictures than any frame the host makes are refused.
constexpr png_uint_32 kMaxSide = 16384;

std::atomic<uint64_t> g_pictureMemoryLimit{kDefaultPictureMemoryLimit};

// What this thread's next read decodes into.
std::vector<uint8_t>& SpareStorage() {
  thread_local std::vector<uint8_t> spare;
  return spare;
}

}  // namespace

void SetPictureMemoryLimit(uint64_t bytes) { g_pictureMemoryLimit.store(bytes); }
uint64_t PictureMemoryLimit() { return g_pictureMemoryLimit.load(); }

BgraImage BgraImage::Filled(int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  BgraImage image;
  if (width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = b;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = r;
    image.pixels[i + 3] = a;
  }
  return image;
}

void KeepForNextRead(BgraImage* picture) {
  if (!picture) return;
  std::vector<uint8_t>& spare = SpareStorage();
  // The larger of the two stays.
  if (picture->pixels.capacity() > spare.capacity()) spare.swap(picture->pixels);
  *picture = BgraImage{};
}

bool ReadPng(const std::string& path, BgraImage* out, std::string* error) {
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (!out) return fail("no picture to read into");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    std::string message = image.message;
    if (message == "Read Error") message = "too short to be a PNG (truncated or empty)";
    return fail(path + ": " + message);
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    return fail(path + ": picture size not supported");
  }
  const uint64_t need = uint64_t{image.width} * image.height * kPictureBytesPerPixel;
  if (need > PictureMemoryLimit()) {
    png_image_free(&image);
    return fail(path + ": the picture declares " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " pixels, which would take " + std::to_string(need >> 20) +
                " MiB, over the memory limit of " + std::to_string(PictureMemoryLimit() >> 20) + " MiB");
  }
  image.format = PNG_FORMAT_BGRA;
  // Decoded into this thread's spare storage and swapped in only when whole,
  // so a damaged file leaves the caller's picture as it was; the picture's
  // old storage becomes the spare for the next read of a sequence.
  std::vector<uint8_t>& spare = SpareStorage();
  try {
    SizeLargeStorage(&spare, PNG_IMAGE_SIZE(image));
  } catch (...) {
    png_image_free(&image);
    return fail(path + ": out of memory");
  }
  if (!png_image_finish_read(&image, nullptr, spare.data(), 0, nullptr)) {
    std::string message = image.message;
    // libpng's words for a file that stops before its picture does.
    if (message == "Read Error") message = "the file ends before the picture does (truncated or damaged PNG)";
    png_image_free(&image);
    return fail(path + ": " + message);
  }
  out->pixels.swap(spare);
  out->width = static_cast<int32_t>(image.width);
  out->height = static_cast<int32_t>(image.height);
  return true;
}

namespace {

// A temporary file in the target's folder (so the rename stays on one file
// system), removed unless Commit renames it over the target.
class TempFile {
 public:
  explicit TempFile(const std::string& target) : target_(target) {
    // A rename would replace a device node or fail on a folder: neither is
    // an output.
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      why_ = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
      return;
    }
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    path_ = folder + "." + target.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    int fd = mkstemp(path_.data());
    if (fd < 0) {
      why_ = std::strerror(errno);
      path_.clear();
      return;
    }
    // mkstemp makes the file 0600; a finished output gets the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (!file_) close(fd);
  }
  ~TempFile() {
    if (file_) std::fclose(file_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  FILE* File() const { return file_; }
  const std::string& Why() const { return why_; }
  bool Commit(std::string* why) {
    // No fsync: a render writes many files, and a crash loses only the run.
    bool ok = std::fflush(file_) == 0;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (ok && std::rename(path_.c_str(), target_.c_str()) == 0) {
      path_.clear();
      return true;
    }
    *why = std::strerror(errno);
    return false;
  }

 private:
  std::string target_;
  std::string path_;
  std::string why_;
  FILE* file_ = nullptr;
};

}  // namespace

bool WriteFileSafely(const std::string& path, const void* data, size_t size, std::string* error) {
  TempFile temp(path);
  std::string why = temp.Why();
  if (temp.File() && std::fwrite(data, 1, size, temp.File()) == size && temp.Commit(&why)) return true;
  if (why.empty()) why = std::strerror(errno);
  if (error) *error = "cannot write " + path + ": " + why;
  return false;
}

bool WritePng(const std::string& path, const BgraImage& picture, std::string* error, bool fast) {
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (picture.Empty() || picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height * 4) {
    return fail(path + ": no picture to write");
  }
  TempFile temp(path);
  if (!temp.File()) return fail("cannot write " + path + ": " + (temp.Why().empty() ? "cannot open" : temp.Why()));
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_BGRA;
  if (fast) image.flags |= PNG_IMAGE_FLAG_FAST;
  if (!png_image_write_to_stdio(&image, temp.File(), 0, picture.pixels.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return fail("cannot write " + path + ": " + message);
  }
  std::string why;
  if (!temp.Commit(&why)) return fail("cannot write " + path + ": " + why);
  return true;
}

bool ImageToFrame(const BgraImage& image, HostFrame* frame) {
  if (!frame || image.Empty()) return false;
  const int32_t bits = frame->Desc().bits;
  if (bits != kYuv422Bits && bits != kBgraBits) return false;
  int32_t width = std::min(image.width, frame->Desc().width);
  int32_t height = std::min(image.height, frame->Desc().height);
  if (bits == kBgraBits) {
    for (int32_t y = 0; y < height; ++y) std::memcpy(frame->Row(y), image.Pixel(0, y), static_cast<size_t>(width) * 4);
    return true;
  }
  for (int32_t y = 0; y < height; ++y) g_picture().toYuv(image.Pixel(0, y), width, frame->Row(y), frame->AlphaRow(y));
  return true;
}

bool FrameToImage(HostFrame* frame, BgraImage* image) {
  if (!frame || !image) return false;
  const FormatDesc& desc = frame->Desc();
  if (desc.width <= 0 || desc.height <= 0) return false;
  // Every pixel is written below, so a picture's storage is reused as it is.
  SizeLargeStorage(&image->pixels, static_cast<size_t>(desc.width) * desc.height * 4);
  image->width = desc.width;
  image->height = desc.height;
  for (int32_t y = 0; y < desc.height; ++y) {
    uint8_t* out = image->Pixel(0, y);
    if (desc.bits == kBgraBits) {
      std::memcpy(out, frame->Row(y), static_cast<size_t>(desc.width) * 4);
    } else {
      g_picture().toBgra(frame->Row(y), frame->AlphaRow(y), desc.width, out);
    }
  }
  return true;
}

HostFrame* NewFrameFromImage(const BgraImage& image, bool withAlpha, int32_t rowAlignment) {
  FormatDesc desc;
  desc.width = image.width;
  desc.height = image.height;
  desc.alpha = withAlpha;
  HostFrame* frame = HostFrame::Create(desc, 1, rowAlignment);
  if (frame && !ImageToFrame(image, frame)) {
    frame->Release();
    return nullptr;
  }
  return frame;
}

}  // namespace host
