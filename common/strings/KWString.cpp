#include "KWString.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include "platform/Utf.h"

namespace {

template <typename Char>
uint32_t TextLength(const Char* text, int length) {
  if (!text) return 0;
  if (length >= 0) return static_cast<uint32_t>(length);
  uint32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// A new NUL-terminated copy of a + b, or null when memory runs out. Built
// before the caller frees its old buffer, so a or b may lie inside it.
template <typename Char>
Char* JoinCopy(const Char* a, uint32_t aLength, const Char* b, uint32_t bLength) {
  uint64_t total = static_cast<uint64_t>(aLength) + bLength;
  if (total >= UINT32_MAX) return nullptr;
  Char* out = new (std::nothrow) Char[total + 1];
  if (!out) return nullptr;
  if (aLength) std::memcpy(out, a, aLength * sizeof(Char));
  if (bLength) std::memcpy(out + aLength, b, bLength * sizeof(Char));
  out[total] = Char(0);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// KWString
// ---------------------------------------------------------------------------

KWString::KWString(const KWString& other) { Assign(other.buffer_, static_cast<int>(other.length_)); }

KWString::KWString(const char* text, int length) { Assign(text, length); }

KWString::~KWString() { Clear(); }

KWString& KWString::operator=(const KWString& other) {
  if (this != &other) Assign(other.buffer_, static_cast<int>(other.length_));
  return *this;
}

void KWString::Assign(const char* text, int length) {
  uint32_t n = TextLength(text, length);
  char* copy = n ? JoinCopy<char>(text, n, nullptr, 0) : nullptr;
  Clear();
  if (copy) {
    buffer_ = copy;
    length_ = n;
  }
}

void KWString::Clear() {
  delete[] buffer_;
  buffer_ = nullptr;
  length_ = 0;
}

void KWString::Append(const KWString& other) { Append(other.buffer_, static_cast<int>(other.length_)); }

void KWString::Append(const char* text, int length) {
  uint32_t n = TextLength(text, length);
  if (n == 0) return;
  char* joined = JoinCopy<char>(buffer_, length_, text, n);
  if (!joined) return;
  delete[] buffer_;
  buffer_ = joined;
  length_ += n;
}

KWString KWString::Concat(const KWString& a, const KWString& b) {
  KWString out(a);
  out.Append(b);
  return out;
}

bool KWString::EqualsNoCase(const KWString& other) const {
  if (length_ != other.length_) return false;
  if (length_ == 0) return true;
  return strncasecmp(buffer_, other.buffer_, length_) == 0;
}

KWUnicodeString KWString::ToUnicode() const {
  if (length_ == 0) return {};
  std::u16string wide = platform::Utf8ToUtf16(buffer_, length_);
  return KWUnicodeString(wide.data(), static_cast<int>(wide.size()));
}

// ---------------------------------------------------------------------------
// KWUnicodeString
// ---------------------------------------------------------------------------

KWUnicodeString::KWUnicodeString(const KWUnicodeString& other) {
  Assign(other.buffer_, static_cast<int>(other.length_));
}

KWUnicodeString::KWUnicodeString(const char16_t* text, int length) { Assign(text, length); }

KWUnicodeString::KWUnicodeString(const char* text) {
  if (!text) return;
  std::u16string wide = platform::Utf8ToUtf16(text, std::strlen(text));
  Assign(wide.data(), static_cast<int>(wide.size()));
}

KWUnicodeString::~KWUnicodeString() { Clear(); }

KWUnicodeString& KWUnicodeString::operator=(const KWUnicodeString& other) {
  if (this != &other) Assign(other.buffer_, static_cast<int>(other.length_));
  return *this;
}

void KWUnicodeString::Assign(const char16_t* text, int length) {
  uint32_t n = TextLength(text, length);
  char16_t* copy = n ? JoinCopy<char16_t>(text, n, nullptr, 0) : nullptr;
  Clear();
  if (copy) {
    buffer_ = copy;
    length_ = n;
  }
}

void KWUnicodeString::Clear() {
  delete[] buffer_;
  buffer_ = nullptr;
  length_ = 0;
}

void KWUnicodeString::Append(const KWUnicodeString& other) {
  Append(other.buffer_, static_cast<int>(other.length_));
}

void KWUnicodeString::Append(const char16_t* text, int length) {
  uint32_t n = TextLength(text, length);
  if (n == 0) return;
  char16_t* joined = JoinCopy<char16_t>(buffer_, length_, text, n);
  if (!joined) return;
  delete[] buffer_;
  buffer_ = joined;
  length_ += n;
}

KWUnicodeString KWUnicodeString::Concat(const char16_t* a, const char16_t* b) {
  KWUnicodeString out(a);
  out.Append(b);
  return out;
}

KWUnicodeString KWUnicodeString::Concat(const KWUnicodeString& a, const char16_t* b) {
  KWUnicodeString out(a);
  out.Append(b);
  return out;
}

KWUnicodeString KWUnicodeString::Concat(const KWUnicodeString& a, const KWUnicodeString& b) {
  KWUnicodeString out(a);
  out.Append(b);
  return out;
}

bool KWUnicodeString::Equals(const KWUnicodeString& other) const {
  if (length_ != other.length_) return false;
  return length_ == 0 || std::memcmp(buffer_, other.buffer_, length_ * sizeof(char16_t)) == 0;
}

KWUnicodeString KWUnicodeString::Mid(int start, int count) const {
  if (start < 0 || static_cast<uint32_t>(start) >= length_) return {};
  uint32_t available = length_ - static_cast<uint32_t>(start);
  uint32_t n = (count < 0 || static_cast<uint32_t>(count) > available) ? available : static_cast<uint32_t>(count);
  return KWUnicodeString(buffer_ + start, static_cast<int>(n));
}

int KWUnicodeString::Find(int start, const KWUnicodeString& pattern) const {
  if (start < 0 || static_cast<uint32_t>(start) >= length_ || pattern.length_ > length_) return -1;
  if (pattern.length_ == 0) return -1;
  for (uint32_t i = static_cast<uint32_t>(start); i + pattern.length_ <= length_; ++i) {
    if (std::memcmp(buffer_ + i, pattern.buffer_, pattern.length_ * sizeof(char16_t)) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int KWUnicodeString::ReverseFind(const KWUnicodeString& pattern) const {
  if (pattern.length_ == 0 || pattern.length_ > length_) return -1;
  for (uint32_t i = length_ - pattern.length_ + 1; i-- > 0;) {
    if (std::memcmp(buffer_ + i, pattern.buffer_, pattern.length_ * sizeof(char16_t)) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void KWUnicodeString::Replace(const KWUnicodeString& from, const KWUnicodeString& to) {
  // An empty pattern would match everywhere and never advance.
  if (from.length_ == 0 || length_ == 0) return;
  KWUnicodeString result;
  int copiedUpTo = 0;
  int found = Find(0, from);
  if (found < 0) return;
  while (found >= 0) {
    result.Append(buffer_ + copiedUpTo, found - copiedUpTo);
    result.Append(to);
    copiedUpTo = found + static_cast<int>(from.length_);
    found = static_cast<uint32_t>(copiedUpTo) < length_ ? Find(copiedUpTo, from) : -1;
  }
  result.Append(buffer_ + copiedUpTo, static_cast<int>(length_) - copiedUpTo);
  *this = result;
}

long KWUnicodeString::ToInt() const {
  if (length_ == 0) return 0;
  std::string narrow = platform::Utf16ToUtf8(buffer_, length_);
  long value = 0;
  if (std::sscanf(narrow.c_str(), "%ld", &value) != 1) return 0;
  return value;
}

KWString KWUnicodeString::ToAnsi() const {
  if (length_ == 0) return {};
  std::string narrow = platform::Utf16ToUtf8(buffer_, length_);
  return KWString(narrow.data(), static_cast<int>(narrow.size()));
}
