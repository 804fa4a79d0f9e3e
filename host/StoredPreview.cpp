#include "StoredPreview.h"

#include "common/strings/Settings.h"
#include "platform/Registry.h"
#include "plugin/PreviewSetting.h"

namespace host {

StoredPreviewOverride::~StoredPreviewOverride() {
  if (!set_) return;
  KWString key = SettingsKeyPath(kCommonSection);
  if (hadValue_) {
    platform::SetValue(platform::Hive::CurrentUser, key.GetBuffer(), kPreviewResolutionValue, previous_);
  } else {
    platform::DeleteValue(platform::Hive::CurrentUser, key.GetBuffer(), kPreviewResolutionValue);
  }
}

bool StoredPreviewOverride::Set(int32_t value, std::string* error) {
  KWString key = SettingsKeyPath(kCommonSection);
  if (!set_) {
    std::string previous;
    hadValue_ = platform::QueryValue(platform::Hive::CurrentUser, key.GetBuffer(), kPreviewResolutionValue,
                                     &previous, kRegistryReadLimit) == platform::kRegistryOk;
    previous_ = hadValue_ ? previous : std::string();
  }
  if (!WriteSetting(kCommonSection, kPreviewResolutionValue, std::to_string(value).c_str())) {
    if (error) *error = "cannot store the preview resolution in " + platform::HivePath(platform::Hive::CurrentUser);
    return false;
  }
  set_ = true;
  return true;
}

}  // namespace host
