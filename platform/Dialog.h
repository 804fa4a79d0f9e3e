// The dialog model every backend shows: a modal dialog is its title, client
// size and controls (positions in pixels), and the code behind it answers
// commands. Backends deliver the user's actions through Click and Mouse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WinTypes.h"

namespace platform {

enum class ControlKind : int32_t {
  Button = 1,
  DefaultButton = 2,
  CheckBox = 3,
  Text = 4,
  GroupBox = 5,
  Report = 6,       // read-only multi-line text
  OwnerButton = 7,  // drawn by the code behind the dialog
};

struct DialogControl {
  int32_t id = 0;
  ControlKind kind = ControlKind::Text;
  std::string text;  // UTF-8
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool visible = true;
  bool checked = false;
};

enum class MouseEvent { Move, LeftDown, LeftUp, Leave, CaptureLost };

// Dialog units of the templates' 8-point font, as the base units of that
// font give them: 6 x 13 pixels for 4 x 8 units.
inline int DialogUnitsToPixelsX(int units) { return units * 6 / 4; }
inline int DialogUnitsToPixelsY(int units) { return units * 13 / 8; }

class Dialog {
 public:
  virtual ~Dialog() = default;

  // The control with this id; null when there is none.
  DialogControl* Control(int32_t id);
  const DialogControl* Control(int32_t id) const;

  // What the user does: a click toggles a check box, then the control's
  // command reaches the code behind the dialog.
  void Click(int32_t id);
  // Mouse input on an owner-drawn control, in the control's own pixels.
  virtual void Mouse(int32_t id, MouseEvent event, int x, int y) {
    (void)id, (void)event, (void)x, (void)y;
  }
  // Closing the window: the command Cancel, then an end with 0 when the code
  // behind it keeps the dialog open.
  void Close();

  // Called by the code behind the dialog.
  void End(int result) {
    ended_ = true;
    result_ = result;
  }
  bool Ended() const { return ended_; }
  int Result() const { return result_; }

  // What the dialog shows: the title, then each visible control (texts as
  // they stand, check boxes as "[x]" or "[ ]", buttons in brackets).
  std::string Describe() const;

  int templateId = 0;
  HWND owner = nullptr;
  std::string title;
  int width = 0;  // client size in pixels
  int height = 0;
  int32_t focus = 0;
  std::vector<DialogControl> controls;

 protected:
  // A button's or check box's command; handled commands answer true.
  virtual bool Command(int32_t id) = 0;

 private:
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace platform
