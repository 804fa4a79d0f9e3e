#include "UpdateChecker.h"

#include <curl/curl.h>
#include <tinyxml.h>

#include <cctype>
#include <climits>
#include <string>

#include "common/strings/Settings.h"
#include "platform/Module.h"
#include "platform/XmlDepth.h"

namespace {

constexpr const char kSection[] = "Common";
// A description is three levels deep; anything much deeper is not one.
constexpr int kMaxXmlDepth = 32;

// The text's own characters, or nothing for a null attribute.
KWString Attribute(const TiXmlElement* e, const char* name) {
  const char* value = e->Attribute(name);
  return value ? KWString(value) : KWString();
}

// A decimal number as "%ld" reads one: blanks, a sign, digits; 0 when there
// is none. Saturates rather than overflows.
long ReadDate(const char* text) {
  if (!text) return 0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const int digit = *text - '0';
    if (value > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

KWString SettingOrDefault(const char* name, const char* fallback) {
  KWString value = ReadSetting(kSection, name);
  return value.NotEmpty() ? value : KWString(fallback);
}

struct Body {
  std::string text;
  bool overflow = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  Body* body = static_cast<Body*>(user);
  const size_t n = size * count;
  if (n > kMaxUpdateBody - body->text.size()) {
    body->overflow = true;
    return 0;  // ends the transfer with a write error
  }
  body->text.append(data, n);
  return n;
}

// libcurl is opened by the first check, not with the library: checks are
// rare, and linking it would load its few dozen libraries into every process
// that loads an effect. It stays loaded once opened.
constexpr const char kCurlModule[] = "libcurl.so.4";

struct CurlCalls {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
  bool ready = false;
};

template <typename F>
bool Bind(HMODULE module, const char* name, F* out) {
  *out = reinterpret_cast<F>(platform::GetSymbol(module, name));
  return *out != nullptr;
}

// Null when libcurl cannot be opened: the check then finds no server.
const CurlCalls* Curl() {
  static const CurlCalls calls = [] {
    CurlCalls c;
    HMODULE module = platform::LoadModule(kCurlModule);
    if (!module) return c;
    c.ready = Bind(module, "curl_global_init", &c.globalInit) && Bind(module, "curl_easy_init", &c.easyInit) &&
              Bind(module, "curl_easy_setopt", &c.easySetopt) && Bind(module, "curl_easy_perform", &c.easyPerform) &&
              Bind(module, "curl_easy_getinfo", &c.easyGetinfo) && Bind(module, "curl_easy_cleanup", &c.easyCleanup) &&
              Bind(module, "curl_slist_append", &c.slistAppend) && Bind(module, "curl_slist_free_all", &c.slistFreeAll);
    if (c.ready) c.ready = c.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return c;
  }();
  return calls.ready ? &calls : nullptr;
}

}  // namespace

bool MatchesHostName(const KWString& nle, const KWString& hostName) {
  static const KWString all("All");
  return nle.EqualsNoCase(all) || (nle.GetLength() == hostName.GetLength() && nle.EqualsNoCase(hostName));
}

KWString ReadUpdateServer() { return SettingOrDefault(kUpdateServerSetting, kDefaultUpdateServer); }
KWString ReadWebSite() { return SettingOrDefault(kWebSiteSetting, kDefaultWebSite); }

KWUnicodeString CUpdateChecker::Text(int table, const char* key, const char* defaultText) {
  if (!translator_) return KWUnicodeString(defaultText);
  if (lock_) {
    std::lock_guard<std::recursive_mutex> guard(*lock_);
    return KWUnicodeString(translator_->Translate(table, key, defaultText));
  }
  return KWUnicodeString(translator_->Translate(table, key, defaultText));
}

void CUpdateChecker::CheckForUpdates(const char* hostName, int buildNumber) {
  const KWString server = ReadUpdateServer();
  CheckForUpdatesAt(server.GetBuffer(), hostName, buildNumber);
}

void CUpdateChecker::CheckForUpdatesAt(const char* server, const char* hostName, int buildNumber) {
  updateFound_ = false;
  message_ = Text(kTableUpdate, "CantConnect", "Can't connect to the server. Please check your internet connection.");
  if (!server || !*server) return;

  std::string url = "http://";
  url += server;
  url += "/downloads/Windows/";
  url += kUpdateProductKey;
  url += ".xml";
  if (url.size() >= kMaxUrlLength) return;

  const CurlCalls* api = Curl();
  CURL* curl = api ? api->easyInit() : nullptr;
  if (!curl) return;
  Body body;
  body.text.reserve(8192);
  api->easySetopt(curl, CURLOPT_URL, url.c_str());
  api->easySetopt(curl, CURLOPT_USERAGENT, kUpdateUserAgent);
  api->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  api->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_);
  api->easySetopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs_);
  api->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  api->easySetopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(kMaxUpdateRedirects));
#if LIBCURL_VERSION_NUM >= 0x075500
  api->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  api->easySetopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  api->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  api->easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxUpdateBody));
  // No cache and no cookies: every check asks the server afresh.
  struct curl_slist* headers = api->slistAppend(nullptr, "Pragma: no-cache");
  headers = headers ? api->slistAppend(headers, "Cache-Control: no-cache") : nullptr;
  if (headers) api->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
  api->easySetopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  api->easySetopt(curl, CURLOPT_WRITEDATA, &body);

  const CURLcode result = api->easyPerform(curl);
  long status = 0;
  api->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t connectTime = 0;
  api->easyGetinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
  api->slistFreeAll(headers);
  api->easyCleanup(curl);

  // A server never reached is a connection failure; a reached one that
  // gives no whole successful body gave no usable data.
  const bool reached = connectTime > 0 || status != 0;
  if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY ||
      result == CURLE_COULDNT_CONNECT || (result != CURLE_OK && !reached)) {
    return;
  }
  if (result != CURLE_OK || status < 200 || status >= 300) {
    ParseUpdateXml(nullptr, hostName, buildNumber);
    return;
  }
  ParseUpdateXml(body.text.c_str(), hostName, buildNumber);
}

void CUpdateChecker::ParseUpdateXml(const char* text, const char* hostName, int buildNumber) {
  updateFound_ = false;
  const KWUnicodeString cantGetData = Text(kTableUpdate, "CantGetData", "Can't get data about new updates from the server.");
  if (!text) {
    message_ = cantGetData;
    return;
  }
  std::string padded = text;
  if (platform::XmlNestsDeeperThan(padded, kMaxXmlDepth)) {
    message_ = cantGetData;
    return;
  }
  platform::PadForXmlParser(&padded);
  TiXmlDocument doc;
  doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
  const TiXmlElement* root = doc.Error() ? nullptr : doc.FirstChildElement("Version");
  if (!root) {
    message_ = cantGetData;
    return;
  }

  const KWString host(hostName ? hostName : "");
  KWUnicodeString fixes, features, latestDate, buildVersion;
  long maxDate = 0;
  if (const TiXmlElement* download = root->FirstChildElement("Download")) {
    downloadUrl_ = Attribute(download, "Path");
    if (const TiXmlElement* build = root->FirstChildElement("Build")) {
      buildVersion = Attribute(build, "Version").ToUnicode();
      // Fixes first, then features, each in document order.
      struct Kind {
        const char* element;
        const char16_t* bullet;
        KWUnicodeString* list;
      } kinds[] = {{"Fix", u"\n \u00EF ", &fixes}, {"Feature", u"\n -", &features}};
      for (const Kind& kind : kinds) {
        for (const TiXmlElement* e = build->FirstChildElement(kind.element); e;
             e = e->NextSiblingElement(kind.element)) {
          const long date = ReadDate(e->Attribute("Date"));
          if (date <= buildNumber) continue;
          // A newer entry for another host still names the latest date.
          if (date > maxDate) {
            maxDate = date;
            latestDate = Attribute(e, "Date").ToUnicode();
          }
          if (MatchesHostName(Attribute(e, "NLE"), host)) {
            updateFound_ = true;
            kind.list->Append(kind.bullet);
            kind.list->Append(Attribute(e, "String").ToUnicode());
          }
        }
      }
    }
  }

  if (!updateFound_) {
    message_ = Text(kTableUpdate, "MostCurrentVersion", "You have the most current version.");
    return;
  }
  KWUnicodeString m = Text(kTableUpdate, "LatestVersion", "Latest available version");
  m.Append(u" ");
  m.Append(buildVersion);
  m.Append(u" ");
  m.Append(Text(kTableCommon, "Build", "Build"));
  m.Append(u" ");
  m.Append(latestDate);
  m.Append(u".");
  if (fixes.NotEmpty()) {
    m.Append(u"\n\n\n");
    m.Append(Text(kTableUpdate, "ListOfBugs", "List of bugs that are fixed:"));
    m.Append(u"\n");
    m.Append(fixes);
  }
  if (features.NotEmpty()) {
    m.Append(u"\n\n\n");
    m.Append(Text(kTableUpdate, "ListOfFeatures", "List of features that are added:"));
    m.Append(u"\n");
    m.Append(features);
  }
  m.Append(u"\n\n\n");
  m.Append(Text(kTableUpdate, "Note", "Note that the NLE must be closed for the install to take place."));
  message_ = m;
}
