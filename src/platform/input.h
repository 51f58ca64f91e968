#pragma once

#include <cstdint>
#include <string>

namespace ravonde {

// Modifier keys, combined with |.
enum KeyModifier : unsigned {
  kModifierShift = 1,
  kModifierControl = 2,
  kModifierAlt = 4,
  kModifierSuper = 8,
};

// The keysyms of the letters that pasting and sending use.
inline constexpr uint32_t kKeysymV = 0x76;
inline constexpr uint32_t kKeysymS = 0x73;

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// Keyboard and mouse input made up for whichever window has the focus, as if the user typed and
// clicked. Keys are named by X keysyms (0xff0d Return, 0x76 "v"), which every system can map.
class Input {
 public:
  virtual ~Input() = default;
  // Presses and releases a key while the modifiers are held; false when the keyboard has no
  // such key.
  virtual bool PressKey(uint32_t keysym, unsigned modifiers) = 0;
  // Types ANSI text one character after the other; false when a character cannot be typed (the
  // ones before it were).
  virtual bool TypeText(const std::string& text) = 0;
  // Moves the pointer to a point of the screen and clicks the left button there.
  virtual bool Click(ScreenPoint at) = 0;
};

}  // namespace ravonde
