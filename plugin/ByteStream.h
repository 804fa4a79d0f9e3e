// Little-endian reads and writes of stored bytes. Every call checks the bytes
// that remain first and leaves the position unchanged when they do not fit.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), left_(data ? size : 0) {}

  size_t Remaining() const { return left_; }
  const uint8_t* Position() const { return data_; }

  bool ReadU32(uint32_t* out) {
    if (left_ < 4) return false;
    *out = static_cast<uint32_t>(data_[0]) | static_cast<uint32_t>(data_[1]) << 8 |
           static_cast<uint32_t>(data_[2]) << 16 | static_cast<uint32_t>(data_[3]) << 24;
    Advance(4);
    return true;
  }
  bool ReadI32(int32_t* out) {
    uint32_t v;
    if (!ReadU32(&v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  // Reads the next word without moving past it.
  bool PeekI32(int32_t* out) const {
    ByteReader copy = *this;
    return copy.ReadI32(out);
  }
  bool ReadF64(double* out) {
    if (left_ < 8) return false;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | data_[i];
    *out = std::bit_cast<double>(v);
    Advance(8);
    return true;
  }
  bool Skip(size_t count) {
    if (left_ < count) return false;
    Advance(count);
    return true;
  }

 private:
  void Advance(size_t n) {
    data_ += n;
    left_ -= n;
  }

  const uint8_t* data_;
  size_t left_;
};

class ByteWriter {
 public:
  ByteWriter(uint8_t* data, size_t size) : data_(data), left_(data ? size : 0) {}

  size_t Remaining() const { return left_; }

  bool WriteU16(uint16_t v) {
    if (left_ < 2) return false;
    data_[0] = static_cast<uint8_t>(v);
    data_[1] = static_cast<uint8_t>(v >> 8);
    Advance(2);
    return true;
  }
  bool WriteU32(uint32_t v) {
    if (left_ < 4) return false;
    for (int i = 0; i < 4; ++i) data_[i] = static_cast<uint8_t>(v >> (8 * i));
    Advance(4);
    return true;
  }
  bool WriteI32(int32_t v) { return WriteU32(static_cast<uint32_t>(v)); }
  bool WriteF64(double value) {
    if (left_ < 8) return false;
    uint64_t v = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) data_[i] = static_cast<uint8_t>(v >> (8 * i));
    Advance(8);
    return true;
  }

 private:
  void Advance(size_t n) {
    data_ += n;
    left_ -= n;
  }

  uint8_t* data_;
  size_t left_;
};
