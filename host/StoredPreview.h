// The stored preview resolution the plug-ins read at every BeginRender, set
// for one render and put back afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace host {

class StoredPreviewOverride {
 public:
  StoredPreviewOverride() = default;
  // Puts back the value the per-user hive held, or removes the one written.
  ~StoredPreviewOverride();
  StoredPreviewOverride(const StoredPreviewOverride&) = delete;
  StoredPreviewOverride& operator=(const StoredPreviewOverride&) = delete;

  // Writes "PreviewResolution" in the per-user hive; false with a message
  // when the hive cannot be written.
  bool Set(int32_t value, std::string* error);

 private:
  bool set_ = false;
  bool hadValue_ = false;
  std::string previous_;
};

}  // namespace host
