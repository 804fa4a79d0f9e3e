// Narrow (UTF-8) and wide (UTF-16) strings of the library and the plug-ins.
// An empty string holds no buffer; copies never share one; nothing throws.
#pragma once

#include <cstdint>

class KWUnicodeString;

class KWString {
 public:
  KWString() = default;
  KWString(const KWString& other);
  explicit KWString(const char* text, int length = -1);
  virtual ~KWString();

  KWString& operator=(const KWString& other);

  void Assign(const char* text, int length = -1);
  void Clear();
  const char* GetBuffer() const { return buffer_; }
  uint32_t GetLength() const { return length_; }
  bool NotEmpty() const { return length_ != 0; }
  bool IsEmpty() const { return length_ == 0; }

  void Append(const KWString& other);
  void Append(const char* text, int length = -1);
  static KWString Concat(const KWString& a, const KWString& b);

  bool EqualsNoCase(const KWString& other) const;
  KWUnicodeString ToUnicode() const;

 private:
  uint32_t length_ = 0;
  char* buffer_ = nullptr;
};

class KWUnicodeString {
 public:
  KWUnicodeString() = default;
  KWUnicodeString(const KWUnicodeString& other);
  explicit KWUnicodeString(const char16_t* text, int length = -1);
  // From narrow text, converted from UTF-8.
  explicit KWUnicodeString(const char* text);
  virtual ~KWUnicodeString();

  KWUnicodeString& operator=(const KWUnicodeString& other);

  void Assign(const char16_t* text, int length = -1);
  void Clear();
  const char16_t* GetBuffer() const { return buffer_; }
  uint32_t GetLength() const { return length_; }
  bool NotEmpty() const { return length_ != 0; }
  bool IsEmpty() const { return length_ == 0; }
  bool IsValidIndex(uint32_t index) const { return index < length_; }

  void Append(const KWUnicodeString& other);
  void Append(const char16_t* text, int length = -1);
  static KWUnicodeString Concat(const char16_t* a, const char16_t* b);
  static KWUnicodeString Concat(const KWUnicodeString& a, const char16_t* b);
  static KWUnicodeString Concat(const KWUnicodeString& a, const KWUnicodeString& b);

  bool Equals(const KWUnicodeString& other) const;
  KWUnicodeString Mid(int start, int count = -1) const;
  int Find(int start, const KWUnicodeString& pattern) const;
  int ReverseFind(const KWUnicodeString& pattern) const;
  void Replace(const KWUnicodeString& from, const KWUnicodeString& to);
  long ToInt() const;
  KWString ToAnsi() const;

 private:
  uint32_t length_ = 0;
  char16_t* buffer_ = nullptr;
};
