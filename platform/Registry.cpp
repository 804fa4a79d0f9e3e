#include "Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include <tinyxml.h>

#include "Utf.h"
#include "XmlDepth.h"

namespace platform {

namespace {

constexpr const char kRootName[] = "registry";

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

bool SameName(const char* a, const std::string& b) { return a && strcasecmp(a, b.c_str()) == 0; }

enum class Load { Missing, Ok, Damaged, Unreadable };

// A hive is key > value under the root; anything much deeper is damage,
// and refusing it before parsing keeps the recursive parser off the stack's
// end.
constexpr int kMaxHiveDepth = 16;

void ReportUnreadable(const std::string& path, int error) {
  std::fprintf(stderr, "registry: cannot read %s: %s\n", path.c_str(), std::strerror(error));
}

// Reads and parses the hive; `doc` holds a valid root on Ok. Only a hive
// that is not there counts as missing: one that exists but cannot be read
// must neither read as empty nor be replaced.
Load LoadHive(const std::string& path, TiXmlDocument& doc) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Load::Missing;
    ReportUnreadable(path, errno);
    return Load::Unreadable;
  }
  std::string s;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      ReportUnreadable(path, error);
      return Load::Unreadable;
    }
    if (got == 0) break;
    s.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  if (XmlNestsDeeperThan(s, kMaxHiveDepth)) return Load::Damaged;
  // Text that is not UTF-8 (written by something else) becomes U+FFFD, so
  // the hive's other values still parse.
  s = Utf16ToUtf8(Utf8ToUtf16(s));
  doc.Parse(s.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (doc.Error()) return Load::Damaged;
  TiXmlElement* root = doc.RootElement();
  if (!root || root->ValueStr() != kRootName) return Load::Damaged;
  return Load::Ok;
}

bool IsUtf8(const std::string& s) { return Utf16ToUtf8(Utf8ToUtf16(s)) == s; }

// The file a hive path finally names: a symbolic link is followed, so the
// rewrite replaces its target and the link stays.
std::string ResolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return path;
    target.resize(static_cast<size_t>(n));
    if (target.empty()) return path;
    if (target[0] != '/') {
      size_t slash = path.rfind('/');
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
    path = target;
  }
  return path;
}

TiXmlElement* FindChild(TiXmlElement* parent, const char* tag, const std::string& name) {
  if (!parent) return nullptr;
  for (TiXmlElement* e = parent->FirstChildElement(tag); e; e = e->NextSiblingElement(tag)) {
    if (SameName(e->Attribute("name"), name)) return e;
  }
  return nullptr;
}

int MakeParentDirs(const std::string& path) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    std::string dir = path.substr(0, pos);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

// Locks the hive for the duration of one write through a lock file beside
// it (the hive itself is replaced by rename, so it cannot carry the lock).
class HiveLock {
 public:
  explicit HiveLock(const std::string& path) {
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~HiveLock() {
    if (fd_ >= 0) {
      flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool WriteWhole(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

int SaveHive(const std::string& path, TiXmlDocument& doc) {
  TiXmlPrinter printer;
  printer.SetIndent("  ");
  doc.Accept(&printer);
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return kRegistryWriteFailed;
  bool ok = WriteWhole(fd, printer.Str()) && fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return kRegistryWriteFailed;
  }
  return kRegistryOk;
}

// A name for a damaged hive kept aside that no earlier one has taken.
std::string AsideName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const std::string base = path + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "-" +
                           std::to_string(getpid()) + "-";
  for (;;) {
    std::string name = base + std::to_string(counter.fetch_add(1));
    struct stat st;
    if (lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
  }
}

// Loads the hive for a change; keeps a damaged file aside first. False for
// a hive that cannot be read: it is left exactly as it is.
bool LoadForWrite(const std::string& path, TiXmlDocument& doc) {
  Load state = LoadHive(path, doc);
  if (state == Load::Ok) return true;
  if (state == Load::Unreadable) return false;
  if (state == Load::Damaged) {
    if (std::rename(path.c_str(), AsideName(path).c_str()) != 0) return false;
  }
  doc.Clear();
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
  doc.LinkEndChild(new TiXmlElement(kRootName));
  return true;
}

template <typename Change>
int ModifyHive(Hive hive, Change change) {
  std::string path = ResolveLinks(HivePath(hive));
  if (MakeParentDirs(path) != 0) return kRegistryWriteFailed;
  HiveLock lock(path);
  if (!lock.ok()) return kRegistryWriteFailed;
  TiXmlDocument doc;
  if (!LoadForWrite(path, doc)) return kRegistryWriteFailed;
  int status = change(doc.RootElement());
  if (status != kRegistryOk) return status;
  return SaveHive(path, doc);
}

}  // namespace

std::string HivePath(Hive hive) {
  if (hive == Hive::LocalMachine) return EnvOr("LUMASET_HKLM", "/etc/korvane/registry.xml");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    base = EnvOr("HOME", ".") + "/.config";
  }
  return EnvOr("LUMASET_HKCU", base + "/korvane/registry.xml");
}

int OpenKey(Hive hive, const std::string& key) {
  TiXmlDocument doc;
  Load state = LoadHive(HivePath(hive), doc);
  if (state == Load::Unreadable) return kRegistryUnreadable;
  if (state != Load::Ok) return kRegistryNotFound;
  return FindChild(doc.RootElement(), "key", key) ? kRegistryOk : kRegistryNotFound;
}

int QueryValue(Hive hive, const std::string& key, const std::string& name, std::string* out, size_t maxBytes) {
  TiXmlDocument doc;
  Load state = LoadHive(HivePath(hive), doc);
  if (state == Load::Unreadable) return kRegistryUnreadable;
  if (state != Load::Ok) return kRegistryNotFound;
  TiXmlElement* value = FindChild(FindChild(doc.RootElement(), "key", key), "value", name);
  if (!value) return kRegistryNotFound;
  // Kept in an attribute: element text would have its blanks condensed.
  const char* text = value->Attribute("data");
  std::string s = text ? text : "";
  if (s.size() + 1 > maxBytes) return kRegistryMoreData;
  if (out) *out = s;
  return kRegistryOk;
}

int SetValue(Hive hive, const std::string& key, const std::string& name, const std::string& text) {
  if (!IsUtf8(key) || !IsUtf8(name) || !IsUtf8(text)) return kRegistryInvalidText;
  return ModifyHive(hive, [&](TiXmlElement* root) {
    TiXmlElement* k = FindChild(root, "key", key);
    if (!k) {
      k = new TiXmlElement("key");
      k->SetAttribute("name", key);
      root->LinkEndChild(k);
    }
    TiXmlElement* v = FindChild(k, "value", name);
    if (v) k->RemoveChild(v);
    v = new TiXmlElement("value");
    v->SetAttribute("name", name);
    v->SetAttribute("data", text);
    k->LinkEndChild(v);
    return kRegistryOk;
  });
}

int DeleteValue(Hive hive, const std::string& key, const std::string& name) {
  return ModifyHive(hive, [&](TiXmlElement* root) {
    TiXmlElement* k = FindChild(root, "key", key);
    TiXmlElement* v = FindChild(k, "value", name);
    if (!v) return kRegistryNotFound;
    k->RemoveChild(v);
    return kRegistryOk;
  });
}

}  // namespace platform
