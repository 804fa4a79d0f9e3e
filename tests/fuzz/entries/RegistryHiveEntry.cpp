// Any bytes as the per-user hive. Every value a read finds must read the
// same after a value of another key is written and deleted again; a hive
// the writer cannot take is kept aside byte for byte, and one it cannot
// write stays as it was.
#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "FuzzEntries.h"
#include "platform/Registry.h"
#include "platform/XmlDepth.h"

namespace fuzz {
namespace {

constexpr char kProbeKey[] = "Software\\Korvane\\FuzzProbe";
constexpr char kProbeName[] = "Probe";
constexpr char kProbeText[] = "probe <&\"'> text";
constexpr size_t kMaxCandidates = 64;
constexpr size_t kValueLimit = size_t{1} << 20;

// Points the per-user hive at a file of ours for one run.
class ScopedHive {
 public:
  explicit ScopedHive(const std::string& path) {
    if (const char* old = std::getenv("LUMASET_HKCU")) old_ = old;
    setenv("LUMASET_HKCU", path.c_str(), 1);
  }
  ~ScopedHive() {
    if (old_) {
      setenv("LUMASET_HKCU", old_->c_str(), 1);
    } else {
      unsetenv("LUMASET_HKCU");
    }
  }
  ScopedHive(const ScopedHive&) = delete;
  ScopedHive& operator=(const ScopedHive&) = delete;

 private:
  std::optional<std::string> old_;
};

struct Candidate {
  std::string key;
  std::string name;
  int status = 0;
  std::string text;
};

// Key and value names the bytes hold, as far as a plain parse sees them;
// the registry decides which of them are there.
std::vector<Candidate> CandidatesOf(const uint8_t* data, size_t size) {
  std::vector<Candidate> out;
  std::string text(reinterpret_cast<const char*>(data), size);
  // The parser's own limits, as every reader of ours keeps them.
  if (platform::XmlNestsDeeperThan(text, 16)) return out;
  platform::PadForXmlParser(&text);
  TiXmlDocument doc;
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  TiXmlElement* root = doc.RootElement();
  if (!root) return out;
  for (TiXmlElement* k = root->FirstChildElement("key"); k; k = k->NextSiblingElement("key")) {
    const char* key = k->Attribute("name");
    if (!key || strcasecmp(key, kProbeKey) == 0) continue;
    for (TiXmlElement* v = k->FirstChildElement("value"); v; v = v->NextSiblingElement("value")) {
      const char* name = v->Attribute("name");
      if (!name) continue;
      out.push_back({key, name, 0, {}});
      if (out.size() == kMaxCandidates) return out;
    }
  }
  return out;
}

void ReadAll(std::vector<Candidate>* candidates) {
  for (Candidate& c : *candidates) {
    c.text.clear();
    c.status = platform::QueryValue(platform::Hive::CurrentUser, c.key, c.name, &c.text, kValueLimit);
  }
}

bool SameReads(const std::vector<Candidate>& before, std::vector<Candidate> after) {
  ReadAll(&after);
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].status != platform::kRegistryOk) continue;
    if (after[i].status != platform::kRegistryOk || after[i].text != before[i].text) return false;
  }
  return true;
}

// The files a damaged hive was kept aside as.
std::vector<std::string> AsideFiles(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    if (entry.path().filename().string().find(".damaged-") != std::string::npos) out.push_back(entry.path());
  }
  return out;
}

const char* Check(const std::string& dir, const std::string& hive, const uint8_t* data, size_t size) {
  if (!WriteWholeFile(hive, data, size)) return "the input hive could not be written";
  const ScopedHive scoped(hive);
  std::vector<Candidate> candidates = CandidatesOf(data, size);
  ReadAll(&candidates);
  const std::string original(reinterpret_cast<const char*>(data), size);

  const int set = platform::SetValue(platform::Hive::CurrentUser, kProbeKey, kProbeName, kProbeText);
  if (set != platform::kRegistryOk) {
    std::string now;
    if (!ReadWholeFile(hive, &now) || now != original) return "a failed write changed the hive";
    return nullptr;
  }
  std::vector<std::string> aside = AsideFiles(dir);
  if (aside.size() > 1) return "one write kept more than one damaged hive aside";
  if (aside.size() == 1) {
    std::string kept;
    if (!ReadWholeFile(aside[0], &kept) || kept != original) return "the hive kept aside is not the damaged one";
  }
  std::string probe;
  if (platform::QueryValue(platform::Hive::CurrentUser, kProbeKey, kProbeName, &probe, kValueLimit) !=
          platform::kRegistryOk ||
      probe != kProbeText) {
    return "a value written does not read back";
  }
  // A hive set aside had nothing the registry could read.
  if (aside.empty() && !SameReads(candidates, candidates)) return "writing a value changed another one";
  if (platform::DeleteValue(platform::Hive::CurrentUser, kProbeKey, kProbeName) != platform::kRegistryOk) {
    return "a value written could not be deleted";
  }
  if (platform::QueryValue(platform::Hive::CurrentUser, kProbeKey, kProbeName, &probe, kValueLimit) !=
      platform::kRegistryNotFound) {
    return "a deleted value still reads";
  }
  if (aside.empty() && !SameReads(candidates, candidates)) return "deleting a value changed another one";
  return nullptr;
}

}  // namespace

const char* RegistryHiveEntry(const uint8_t* data, size_t size) {
  static const std::string dir = ScratchDir() + "/hive";
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (!std::filesystem::create_directory(dir, ignored)) return "the hive folder could not be made";
  const char* fault = Check(dir, dir + "/user.xml", data, size);
  std::filesystem::remove_all(dir, ignored);
  return fault;
}

}  // namespace fuzz
