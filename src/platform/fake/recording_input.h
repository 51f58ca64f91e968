#pragma once

#include <string>
#include <vector>

#include "platform/input.h"

namespace ravonde {

// Records the input it is asked to make instead of making it, one readable line an event:
// "key ff0d control+shift", "text <ANSI text>", "click 10 20".
class RecordingInput : public Input {
 public:
  bool PressKey(uint32_t keysym, unsigned modifiers) override;
  bool TypeText(const std::string& text) override;
  bool Click(ScreenPoint at) override;

  std::vector<std::string> events;
};

}  // namespace ravonde
