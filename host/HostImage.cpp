#include "HostImage.h"

#include <png.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>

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

// This thread's storage for reading and writing pictures, made on first use
// and freed when the thread ends. It hangs on a thread key rather than in
// thread_local objects: registering such an object's destructor waits for
// the dynamic loader, which holds its lock while a module loads, and the
// first reads of a sequence run while the plug-in loads. Null without memory.
struct ThreadStorage {
  std::vector<uint8_t> spare;    // what the next whole-picture read decodes into
  std::vector<char> stream[2];   // stdio buffers for a read (0) and a write (1)
  std::vector<uint8_t> row;      // the rows libpng hands out one at a time
};

pthread_key_t g_storageKey;
const bool g_storageKeyMade =
    pthread_key_create(&g_storageKey, [](void* storage) { delete static_cast<ThreadStorage*>(storage); }) == 0;

ThreadStorage* Storage() {
  thread_local ThreadStorage* mine = nullptr;  // trivially destroyed
  if (!mine && g_storageKeyMade) {
    ThreadStorage* made = new (std::nothrow) ThreadStorage;
    if (made && pthread_setspecific(g_storageKey, made) != 0) {
      delete made;
      made = nullptr;
    }
    mine = made;
  }
  return mine;
}

// libpng's words for a file that stops in its header, and in its rows.
std::string HeaderMessage(const std::string& message) {
  return message == "Read Error" ? "too short to be a PNG (truncated or empty)" : message;
}
std::string RowsMessage(const std::string& message) {
  return message == "Read Error" ? "the file ends before the picture does (truncated or damaged PNG)" : message;
}

// Why a picture of this declared size is not read, or nothing.
std::string SizeProblem(const std::string& path, png_uint_32 width, png_uint_32 height) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return path + ": picture size not supported";
  const uint64_t need = uint64_t{width} * height * kPictureBytesPerPixel;
  if (need <= PictureMemoryLimit()) return {};
  return path + ": the picture declares " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, which would take " + std::to_string(need >> 20) + " MiB, over the memory limit of " +
         std::to_string(PictureMemoryLimit() >> 20) + " MiB";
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
  // The larger of the two stays.
  if (ThreadStorage* storage = Storage(); storage && picture->pixels.capacity() > storage->spare.capacity()) {
    storage->spare.swap(picture->pixels);
  }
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
    return fail(path + ": " + HeaderMessage(image.message));
  }
  if (std::string problem = SizeProblem(path, image.width, image.height); !problem.empty()) {
    png_image_free(&image);
    return fail(problem);
  }
  image.format = PNG_FORMAT_BGRA;
  // Decoded into this thread's spare storage and swapped in only when whole,
  // so a damaged file leaves the caller's picture as it was; the picture's
  // old storage becomes the spare for the next read of a sequence.
  ThreadStorage* storage = Storage();
  bool sized = storage != nullptr;
  try {
    if (sized) SizeLargeStorage(&storage->spare, PNG_IMAGE_SIZE(image));
  } catch (...) {
    sized = false;
  }
  if (!sized) {
    png_image_free(&image);
    return fail(path + ": out of memory");
  }
  std::vector<uint8_t>& spare = storage->spare;
  if (!png_image_finish_read(&image, nullptr, spare.data(), 0, nullptr)) {
    std::string message = RowsMessage(image.message);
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

namespace {

// libpng reports through these: the message is kept as the picture road's
// png_image keeps it (63 bytes at most) and the call jumps back to Guarded.
struct PngFailure {
  char message[64] = {};
};

void OnPngError(png_structp png, png_const_charp text) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", text ? text : "");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Runs `step` with libpng's errors jumping back here: a step holds nothing
// that needs a destructor while it calls libpng.
bool Guarded(png_structp png, void (*step)(png_structp, void*), void* context) {
  if (setjmp(png_jmpbuf(png))) return false;
  step(png, context);
  return true;
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FILE* file = nullptr;
  PngFailure failure;
  ~PngReader() {
    if (png) png_destroy_read_struct(&png, &info, nullptr);
    if (file) std::fclose(file);
  }
};

struct DecodeRows {
  png_infop info;
  HostFrame* frame;
  uint8_t* row;
};

void ReadHeaderStep(png_structp png, void* context) {
  auto* reader = static_cast<PngReader*>(context);
  png_init_io(png, reader->file);
  png_set_benign_errors(png, 1);
  png_read_info(png, reader->info);
}

// The transformations png_image_finish_read asks for an 8-bit RGB or RGBA
// file read as B, G, R, A, in its order, then each row converted while it
// is still in the cache. A packed frame takes the rows in the file's R, G,
// B, A order: swapping red and blue changes nothing else libpng does.
void DecodeRowsStep(png_structp png, void* context) {
  auto* d = static_cast<DecodeRows*>(context);
  const FormatDesc& desc = d->frame->Desc();
  const bool packed = desc.bits == kYuv422Bits;
  png_set_expand(png);
  png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  if ((png_get_color_type(png, d->info) & PNG_COLOR_MASK_ALPHA) == 0) png_set_add_alpha(png, 255, PNG_FILLER_AFTER);
  png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  if (!packed) png_set_bgr(png);
  // The chunks png_image_finish_read still handles; it skips the rest.
  static const png_byte kKept[] = {'b', 'K', 'G', 'D', 0, 'c', 'H', 'R', 'M', 0, 'g', 'A', 'M', 'A', 0,
                                   'i', 'C', 'C', 'P', 0, 's', 'B', 'I', 'T', 0, 's', 'R', 'G', 'B', 0};
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kKept, static_cast<int>(sizeof kKept / 5));
  png_set_interlace_handling(png);
  png_read_update_info(png, d->info);
  if (png_get_rowbytes(png, d->info) != static_cast<size_t>(desc.width) * 4) {
    png_error(png, "png_read_image: invalid transformations");
  }
  for (int32_t y = 0; y < desc.height; ++y) {
    png_read_row(png, d->row, nullptr);
    if (packed) {
      g_picture().rgbaToYuv(d->row, desc.width, d->frame->Row(y), d->frame->AlphaRow(y));
    } else {
      std::memcpy(d->frame->Row(y), d->row, static_cast<size_t>(desc.width) * 4);
    }
  }
}

// This thread's stream buffers for a PNG read (0) and written (1) row by
// row: stdio's own would take a system call every 4 KiB.
constexpr size_t kStreamBuffer = size_t{1} << 16;
void UseStreamBuffer(FILE* file, int which) {
  ThreadStorage* storage = Storage();
  if (!storage) return;  // stdio's own buffer does
  std::vector<char>& buffer = storage->stream[which];
  try {
    if (buffer.size() < kStreamBuffer) buffer.resize(kStreamBuffer);
  } catch (...) {
    return;  // stdio's own buffer does
  }
  std::setvbuf(file, buffer.data(), _IOFBF, kStreamBuffer);
}

// This thread's row of `bytes` bytes; null without memory.
uint8_t* RowStorage(size_t bytes) {
  ThreadStorage* storage = Storage();
  if (!storage) return nullptr;
  try {
    storage->row.resize(bytes);
  } catch (...) {
    return nullptr;
  }
  return storage->row.data();
}

struct EncodeRows {
  png_infop info;
  FILE* file;
  HostFrame* frame;
  uint8_t* row;
  bool fast;
};

// What png_image_write_to_stdio does for an 8-bit B, G, R, A picture, in
// its order, with each row converted from the frame as libpng takes it. A
// packed frame's rows are converted to the file's R, G, B, A order, which
// libpng's swap of red and blue would give.
void EncodeRowsStep(png_structp png, void* context) {
  auto* e = static_cast<EncodeRows*>(context);
  const FormatDesc& desc = e->frame->Desc();
  const bool packed = desc.bits == kYuv422Bits;
  png_init_io(png, e->file);
  png_set_benign_errors(png, 0);
  png_set_IHDR(png, e->info, static_cast<png_uint_32>(desc.width), static_cast<png_uint_32>(desc.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_sRGB(png, e->info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, e->info);
  if (!packed) png_set_bgr(png);
  if (e->fast) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_NO_FILTERS);
    png_set_compression_level(png, 3);
  }
  for (int32_t y = 0; y < desc.height; ++y) {
    if (packed) {
      g_picture().toRgba(e->frame->Row(y), e->frame->AlphaRow(y), desc.width, e->row);
      png_write_row(png, e->row);
    } else {
      png_write_row(png, e->frame->Row(y));
    }
  }
  png_write_end(png, e->info);
}

}  // namespace

bool ReadPngFrame(const std::string& path, const FormatDesc& like, platform::Ref<HostFrame>* out,
                  std::string* error) {
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (!out) return fail("no frame to read into");
  PngReader reader;
  reader.file = std::fopen(path.c_str(), "rb");
  if (!reader.file) return fail(path + ": " + std::strerror(errno));
  // A PNG is read front to back: large reads, few calls.
  UseStreamBuffer(reader.file, 0);
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader.failure, OnPngError, OnPngWarning);
  if (reader.png) reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return fail(path + ": png_image_read: out of memory");
  if (!Guarded(reader.png, ReadHeaderStep, &reader)) return fail(path + ": " + HeaderMessage(reader.failure.message));
  const png_uint_32 width = png_get_image_width(reader.png, reader.info);
  const png_uint_32 height = png_get_image_height(reader.png, reader.info);
  if (std::string problem = SizeProblem(path, width, height); !problem.empty()) return fail(problem);
  FormatDesc desc = like;
  desc.width = static_cast<int32_t>(width);
  desc.height = static_cast<int32_t>(height);

  const int colorType = png_get_color_type(reader.png, reader.info);
  const bool rowWise = png_get_bit_depth(reader.png, reader.info) == 8 &&
                       (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA) &&
                       png_get_interlace_type(reader.png, reader.info) == PNG_INTERLACE_NONE &&
                       png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) == 0;
  if (!rowWise) {
    // Palettes, grey, 16 bits, transparency colours and interlacing: the
    // whole picture first.
    BgraImage picture;
    if (!ReadPng(path, &picture, error)) return false;
    desc.width = picture.width;
    desc.height = picture.height;
    platform::Ref<HostFrame> frame(HostFrame::CreateToFill(desc));
    const bool made = frame && ImageToFrame(picture, frame.Get());
    KeepForNextRead(&picture);
    if (!made) return fail(path + ": out of memory");
    *out = std::move(frame);
    return true;
  }

  // Every byte of the frame is written below.
  platform::Ref<HostFrame> frame(HostFrame::CreateToFill(desc));
  uint8_t* row = RowStorage(static_cast<size_t>(width) * 4);
  if (!frame || !row) return fail(path + ": out of memory");
  DecodeRows decode{reader.info, frame.Get(), row};
  if (!Guarded(reader.png, DecodeRowsStep, &decode)) return fail(path + ": " + RowsMessage(reader.failure.message));
  *out = std::move(frame);
  return true;
}

bool WritePngFrame(const std::string& path, HostFrame* frame, std::string* error, bool fast) {
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (!frame || frame->Desc().width <= 0 || frame->Desc().height <= 0 ||
      (frame->Desc().bits != kYuv422Bits && frame->Desc().bits != kBgraBits)) {
    return fail(path + ": no picture to write");
  }
  uint8_t* row = RowStorage(static_cast<size_t>(frame->Desc().width) * 4);
  if (!row) return fail("cannot write " + path + ": out of memory");
  TempFile temp(path);
  if (!temp.File()) return fail("cannot write " + path + ": " + (temp.Why().empty() ? "cannot open" : temp.Why()));
  UseStreamBuffer(temp.File(), 1);
  PngFailure failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    if (png) png_destroy_write_struct(&png, nullptr);
    return fail("cannot write " + path + ": png_image_write_: out of memory");
  }
  EncodeRows encode{info, temp.File(), frame, row, fast};
  const bool written = Guarded(png, EncodeRowsStep, &encode);
  png_destroy_write_struct(&png, &info);
  if (!written) return fail("cannot write " + path + ": " + failure.message);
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
