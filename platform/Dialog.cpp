#include "Dialog.h"

namespace platform {

DialogControl* Dialog::Control(int32_t id) {
  for (DialogControl& c : controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const DialogControl* Dialog::Control(int32_t id) const {
  for (const DialogControl& c : controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

void Dialog::Click(int32_t id) {
  DialogControl* c = Control(id);
  if (c && !c->visible) return;  // a hidden control takes no clicks
  if (c && c->kind == ControlKind::CheckBox) c->checked = !c->checked;
  Command(id);
}

void Dialog::Close() {
  if (!ended_) Command(2);
  if (!ended_) End(0);
}

std::string Dialog::Describe() const {
  std::string out = "[dialog] ";
  out.append(title);
  out.push_back('\n');
  std::string buttons;
  for (const DialogControl& c : controls) {
    if (!c.visible) continue;
    switch (c.kind) {
      case ControlKind::Button:
      case ControlKind::DefaultButton:
        if (!buttons.empty()) buttons.push_back(' ');
        buttons.push_back('[');
        buttons.append(c.text);
        buttons.push_back(']');
        break;
      case ControlKind::CheckBox:
        out.append(c.checked ? "  [x] " : "  [ ] ");
        out.append(c.text);
        out.push_back('\n');
        break;
      case ControlKind::OwnerButton:
        break;
      default:
        if (c.text.empty()) break;
        // Several lines stay indented as one block.
        out += "  ";
        for (char ch : c.text) {
          if (ch == '\r') continue;
          out += ch;
          if (ch == '\n') out += "  ";
        }
        out += "\n";
        break;
    }
  }
  if (!buttons.empty()) {
    out.append("  ");
    out.append(buttons);
    out.push_back('\n');
  }
  return out;
}

}  // namespace platform
