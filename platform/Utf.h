// UTF-8 (our "ANSI code page") and UTF-16 conversions. Invalid sequences
// become U+FFFD; nothing throws.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

std::u16string Utf8ToUtf16(const char* text, size_t length);
std::string Utf16ToUtf8(const char16_t* text, size_t length);

inline std::u16string Utf8ToUtf16(const std::string& text) { return Utf8ToUtf16(text.data(), text.size()); }
inline std::string Utf16ToUtf8(const std::u16string& text) { return Utf16ToUtf8(text.data(), text.size()); }

size_t Utf16Length(const char16_t* text);

}  // namespace platform
