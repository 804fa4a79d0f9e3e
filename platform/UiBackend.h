// Everything the pack would show on screen goes through one backend. The
// default is headless: it prints one line to stderr and answers as a user who
// closes or cancels. Tests install a scripted backend.
#pragma once

#include <cstdint>
#include <string>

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
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class UiBackend {
 public:
  virtual ~UiBackend() = default;
  // Texts are UTF-8.
  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t type) = 0;
  virtual void MessageBeep(uint32_t type) = 0;
};

// The answer a user gives by closing the box: cancel where there is one,
// else no, else OK.
int CloseAnswer(uint32_t type);

// The backend in use in this module; never null.
UiBackend& Ui();
// Installs a backend (not owned); null puts the headless one back.
void SetUiBackend(UiBackend* backend);

}  // namespace platform
