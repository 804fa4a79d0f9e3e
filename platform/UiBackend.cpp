#include "UiBackend.h"

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace platform {

int CloseAnswer(uint32_t type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    default:
      return IDOK;
  }
}

int UiBackend::RunDialog(Dialog& dialog) {
  std::fputs(dialog.Describe().c_str(), stderr);
  dialog.Close();
  return dialog.Result();
}

bool UiBackend::OpenUrl(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& a : argv) command += (command.empty() ? "" : " ") + a;
  std::fprintf(stderr, "[open url] %s\n", command.c_str());
  return true;
}

bool IsWebUrl(const std::string& url) {
  auto startsNoCase = [&](const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
      if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  size_t rest = 0;
  if (startsNoCase("http://")) {
    rest = 7;
  } else if (startsNoCase("https://")) {
    rest = 8;
  } else {
    return false;
  }
  if (rest >= url.size() || url[rest] == '/') return false;
  // No blanks or control characters anywhere: an address is one token.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool OpenWebUrl(const std::string& url) {
  if (!IsWebUrl(url)) return false;
  return Ui().OpenUrl({kUrlOpenerProgram, url});
}

namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a dialog with these flags would not take the path; empty when it would.
std::string Refusal(const FileDialogRequest& request, const std::string& path) {
  if ((request.flags & OFN_FILEMUSTEXIST) && !IsFile(path)) return "no such file";
  if ((request.flags & OFN_PATHMUSTEXIST) && !IsFolder(FolderOf(path))) return "no such folder";
  return {};
}

class HeadlessBackend final : public UiBackend {
 public:
  int MessageBox(HWND, const std::string& text, const std::string& caption, uint32_t type) override {
    std::fprintf(stderr, "[message box] %s: %s\n", caption.c_str(), text.c_str());
    return CloseAnswer(type);
  }
  void MessageBeep(uint32_t) override {}
  HWND ForegroundWindow() override { return nullptr; }

  bool FileDialog(const FileDialogRequest& request, std::string* path) override {
    std::string filters;
    for (const FileFilter& f : request.filters) filters += (filters.empty() ? "" : ", ") + f.label;
    const char* kind = request.save ? "save file dialog" : "open file dialog";
    const char* answer = std::getenv(request.save ? kSaveFileAnswerVariable : kOpenFileAnswerVariable);
    if (!answer || !*answer || !path) {
      std::fprintf(stderr, "[%s] %s (%s): cancelled\n", kind, request.title.c_str(), filters.c_str());
      return false;
    }
    const std::string chosen = answer;
    const std::string refusal = Refusal(request, chosen);
    if (!refusal.empty()) {
      std::fprintf(stderr, "[%s] %s (%s): %s: %s; cancelled\n", kind, request.title.c_str(), filters.c_str(),
                   chosen.c_str(), refusal.c_str());
      return false;
    }
    std::fprintf(stderr, "[%s] %s (%s): %s\n", kind, request.title.c_str(), filters.c_str(), chosen.c_str());
    *path = chosen;
    return true;
  }

  void ShowHelp(const HelpRequest& request) override {
    if (request.viewer.empty()) {
      std::fprintf(stderr, "[help] %s, topic %d\n", request.file.c_str(), request.topicId);
      return;
    }
    std::string command;
    for (const std::string& a : request.viewer) command += (command.empty() ? "" : " ") + a;
    std::fprintf(stderr, "[help viewer] %s (in %s)\n", command.c_str(), request.workingDirectory.c_str());
  }
};

HeadlessBackend g_headless;
std::atomic<UiBackend*> g_backend{nullptr};

}  // namespace

UiBackend& Ui() {
  UiBackend* b = g_backend.load(std::memory_order_acquire);
  return b ? *b : g_headless;
}

void SetUiBackend(UiBackend* backend) { g_backend.store(backend, std::memory_order_release); }

}  // namespace platform
