// The check for a newer build: fetches the maker's update description over
// HTTP and turns it into the text the Update dialog shows.
#pragma once

#include <cstddef>
#include <mutex>

#include "MultiLingual.h"
#include "common/strings/KWString.h"

// Settings (section "Common") naming the update server and the maker's web
// site, with their defaults. The server may carry a port ("host:8080").
inline constexpr const char kUpdateServerSetting[] = "Update Server";
inline constexpr const char kWebSiteSetting[] = "Web Site";
inline constexpr const char kDefaultUpdateServer[] = "www.korvane.com";
inline constexpr const char kDefaultWebSite[] = "http://www.korvane.com/";

inline constexpr const char kUpdateProductKey[] = "lumasetforvantor6";
inline constexpr const char kUpdateUserAgent[] = "Korvane Check Update 1.0";
// The longest request address (that of the Windows download API).
inline constexpr size_t kMaxUrlLength = 2084;
// The description is small; anything larger is not one.
inline constexpr size_t kMaxUpdateBody = 1024 * 1024;
inline constexpr int kMaxUpdateRedirects = 5;

// "All", or the host name itself, ignoring case (two empty texts match).
bool MatchesHostName(const KWString& nle, const KWString& hostName);

// The setting, or its default when unset or empty.
KWString ReadUpdateServer();
KWString ReadWebSite();

class CUpdateChecker {
 public:
  // The translator is not owned; `lock`, when given, is held around each
  // look-up (the translator's provider changes on other threads).
  explicit CUpdateChecker(TranslationHelper* translator = nullptr, std::recursive_mutex* lock = nullptr)
      : translator_(translator), lock_(lock) {}

  // Fetches the description from the configured server and interprets it.
  void CheckForUpdates(const char* hostName, int buildNumber);
  // The same against an explicit server ("host" or "host:port").
  void CheckForUpdatesAt(const char* server, const char* hostName, int buildNumber);
  // Interprets a downloaded description (NUL-terminated UTF-8, or null).
  void ParseUpdateXml(const char* text, const char* hostName, int buildNumber);

  // Milliseconds; the defaults suit a user waiting in front of a dialog.
  void SetTimeouts(long connectMs, long totalMs) {
    connectTimeoutMs_ = connectMs;
    totalTimeoutMs_ = totalMs;
  }

  bool UpdateFound() const { return updateFound_; }
  const KWUnicodeString& Message() const { return message_; }
  const KWString& DownloadUrl() const { return downloadUrl_; }

 private:
  KWUnicodeString Text(int table, const char* key, const char* defaultText);

  bool updateFound_ = false;
  KWUnicodeString message_;
  KWString downloadUrl_;
  TranslationHelper* translator_;
  std::recursive_mutex* lock_;
  long connectTimeoutMs_ = 10000;
  long totalTimeoutMs_ = 30000;
};
