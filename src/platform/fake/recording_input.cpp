/*
 * Turns each requested key press, text or click into one line appended to events and reports
 * success, so that a caller's input can be compared as text, in call order.
 */
#include "platform/fake/recording_input.h"

#include <cstdio>

namespace ravonde {

bool RecordingInput::PressKey(uint32_t keysym, unsigned modifiers) {
  // Eight hex digits and the terminator fit with room to spare.
  char key[16];
  std::snprintf(key, sizeof key, "%x", static_cast<unsigned>(keysym));
  std::string names;
  // Names come in this list's order, and bits outside it are ignored.
  for (auto [bit, name] :
       {std::pair{kModifierControl, "control"}, std::pair{kModifierAlt, "alt"},
        std::pair{kModifierShift, "shift"}, std::pair{kModifierSuper, "super"}}) {
    if ((modifiers & bit) == 0) continue;
    if (!names.empty()) names += '+';
    names += name;
  }
  events.push_back("key " + std::string(key) + (names.empty() ? "" : " " + names));
  return true;
}

bool RecordingInput::TypeText(const std::string& text) {
  events.push_back("text " + text);
  return true;
}

bool RecordingInput::Click(ScreenPoint at) {
  events.push_back("click " + std::to_string(at.x) + " " + std::to_string(at.y));
  return true;
}

}  // namespace ravonde
