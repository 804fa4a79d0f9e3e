// Everything the pack would show on screen goes through one backend. The
// default is headless: it prints one line to stderr and answers as a user who
// closes or cancels. Tests install a scripted backend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Dialog.h"
#include "WinTypes.h"

namespace platform {

// Message box types and answers, with their Windows values.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// File dialog flags, with their Windows values.
inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x2;
inline constexpr uint32_t OFN_PATHMUSTEXIST = 0x800;
inline constexpr uint32_t OFN_FILEMUSTEXIST = 0x1000;
inline constexpr uint32_t OFN_EXPLORER = 0x80000;

// One row of a file dialog's filter list: "Preset Files (*.prs)", "*.prs".
struct FileFilter {
  std::string label;
  std::string pattern;
};

// Texts are UTF-8.
struct FileDialogRequest {
  bool save = false;
  HWND owner = nullptr;
  std::string title;
  std::vector<FileFilter> filters;
  std::string defaultExtension;  // without the dot
  uint32_t flags = 0;
};

// A help file opened at a topic. `file` is the full path. With an empty
// `viewer` the help control shows it; otherwise `viewer` is the viewer
// program's argument vector (program first), started in `workingDirectory`
// as it stands: no shell ever sees it.
struct HelpRequest {
  HWND owner = nullptr;
  std::string file;
  int topicId = 0;
  std::vector<std::string> viewer;
  std::string workingDirectory;
};

class UiBackend {
 public:
  virtual ~UiBackend() = default;
  // Texts are UTF-8.
  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t type) = 0;
  virtual void MessageBeep(uint32_t type) = 0;
  // The window in front, the owner of boxes that name none; may be null.
  virtual HWND ForegroundWindow() = 0;
  // True with the chosen path (UTF-8) when the user confirmed the dialog.
  virtual bool FileDialog(const FileDialogRequest& request, std::string* path) = 0;
  virtual void ShowHelp(const HelpRequest& request) = 0;
  // Runs a modal dialog until it ends and answers its result, or -1 when
  // it cannot be shown. The headless form prints what the dialog shows as
  // one block and closes it.
  virtual int RunDialog(Dialog& dialog);
  // Starts the URL opener with this argument vector (program first); never
  // through a shell. The headless form prints it. True when started.
  virtual bool OpenUrl(const std::vector<std::string>& argv);
};

// Whether the text is an http or https address with a host (the scheme in
// any case), the only kind the pack ever opens.
bool IsWebUrl(const std::string& url);
// Opens a web address with the desktop's URL opener ("xdg-open"); anything
// but an http or https address is refused (false).
bool OpenWebUrl(const std::string& url);
inline constexpr const char kUrlOpenerProgram[] = "xdg-open";

// The answer a user gives by closing the box: cancel where there is one,
// else no, else OK.
int CloseAnswer(uint32_t type);

// The headless backend answers the open or save dialog with the path in
// this variable, when it is set and not empty, as a user who typed it would
// (an open dialog still wants an existing file, as its flags say); else it
// cancels. The render tool sets it around its preset calls.
inline constexpr const char kOpenFileAnswerVariable[] = "LUMASET_OPEN_FILE_ANSWER";
inline constexpr const char kSaveFileAnswerVariable[] = "LUMASET_SAVE_FILE_ANSWER";

// The backend in use in this module; never null.
UiBackend& Ui();
// Installs a backend (not owned); null puts the headless one back.
void SetUiBackend(UiBackend* backend);

}  // namespace platform
