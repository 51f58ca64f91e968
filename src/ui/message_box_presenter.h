#pragma once

#include "base/message_box.h"

namespace ravonde {

// The program's message box as a Qt message box: the kind's icon, the button set, modal for the
// whole application, shown on the user-interface thread whoever asks.
class QtMessageBoxPresenter : public MessageBoxPresenter {
 public:
  int Present(const std::string& text, MessageKind kind, unsigned buttons,
              const std::string& caption) override;
};

// The program's one Qt presenter; it keeps no state of its own.
QtMessageBoxPresenter& QtMessageBoxes();

}  // namespace ravonde
