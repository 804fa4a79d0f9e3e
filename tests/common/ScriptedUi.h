// A UI backend for tests: records everything it is asked to show and
// answers as the test told it. Installed for the life of the object.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/UiBackend.h"

namespace testui {

struct ShownMessage {
  HWND owner;
  std::string text;
  std::string caption;
  uint32_t type;
};

class ScriptedUi final : public platform::UiBackend {
 public:
  ScriptedUi() { platform::SetUiBackend(this); }
  ~ScriptedUi() override { platform::SetUiBackend(nullptr); }
  ScriptedUi(const ScriptedUi&) = delete;
  ScriptedUi& operator=(const ScriptedUi&) = delete;

  // The next file dialog answers with this path; nullopt (or nothing
  // queued) cancels it.
  void AnswerFileDialog(std::optional<std::string> path) { fileAnswers.push_back(std::move(path)); }

  int MessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t type) override {
    messages.push_back({owner, text, caption, type});
    return messageAnswer ? *messageAnswer : platform::CloseAnswer(type);
  }
  void MessageBeep(uint32_t) override {}
  HWND ForegroundWindow() override { return foreground; }
  bool FileDialog(const platform::FileDialogRequest& request, std::string* path) override {
    dialogs.push_back(request);
    if (whileDialogOpen) whileDialogOpen();
    if (fileAnswers.empty()) return false;
    std::optional<std::string> answer = std::move(fileAnswers.front());
    fileAnswers.pop_front();
    if (!answer) return false;
    *path = *answer;
    return true;
  }
  void ShowHelp(const platform::HelpRequest& request) override { help.push_back(request); }

  // Each dialog is recorded as it opens, then the next queued script plays
  // the user (it may open further dialogs); a dialog the script leaves open
  // is closed. With `failDialogs` no dialog can be shown (-1).
  int RunDialog(platform::Dialog& dialog) override {
    if (failDialogs) return -1;
    shownDialogs.push_back({dialog.templateId, dialog.owner, dialog.title, dialog.width, dialog.height, dialog.focus,
                            dialog.controls, dialog.Describe()});
    if (!dialogScripts.empty()) {
      std::function<void(platform::Dialog&)> script = std::move(dialogScripts.front());
      dialogScripts.pop_front();
      if (script) script(dialog);
    }
    dialog.Close();
    return dialog.Result();
  }
  bool OpenUrl(const std::vector<std::string>& argv) override {
    urls.push_back(argv);
    return true;
  }

  struct ShownDialog {
    int templateId;
    HWND owner;
    std::string title;
    int width;
    int height;
    int32_t focus;
    std::vector<platform::DialogControl> controls;
    std::string description;
    const platform::DialogControl* Control(int32_t id) const {
      for (const auto& c : controls) {
        if (c.id == id) return &c;
      }
      return nullptr;
    }
  };
  std::vector<ShownDialog> shownDialogs;
  std::deque<std::function<void(platform::Dialog&)>> dialogScripts;
  std::vector<std::vector<std::string>> urls;
  bool failDialogs = false;

  std::vector<ShownMessage> messages;
  std::vector<platform::FileDialogRequest> dialogs;
  std::vector<platform::HelpRequest> help;
  std::deque<std::optional<std::string>> fileAnswers;
  std::optional<int> messageAnswer;
  // Runs while a file dialog is open, before it answers.
  std::function<void()> whileDialogOpen;
  HWND foreground = nullptr;
};

}  // namespace testui
