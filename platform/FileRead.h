// A whole regular file read into memory, refused when it is larger than the
// caller allows: for files users may hand us damaged or hostile.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// False, `out` untouched, when the file cannot be opened, is not a regular
// file, or holds more than `maxBytes`.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string* out);

}  // namespace platform
