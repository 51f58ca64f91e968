#pragma once

#include <string>

#include "base/context.h"

namespace ravonde {

class TForm_Welcome;

// The service's welcome page for the session's version of the program.
std::string WelcomeAddress(const Context& context);

// The folders below the program folder that the start makes, in order.
inline constexpr const char* kProgramFolders[] = {"Data", "Images", "QQLink", "Plugins"};

// The start-up steps, run at the first showing of the start-up window. They make the session's
// program objects.
void FormActivate_init(TForm_Welcome& form, const Context& context);
// The steps of the repeated sign-in window.
void FormActivate_reLogin(TForm_Welcome& form, const Context& context);

// Shows the start-up window modally; true when an account signed in.
bool RunStartupWindow(const Context& context);
// Shows the sign-in window again after the platform session ended; true when an account signed
// in (its material library is then open).
bool RunReLoginWindow(const Context& context);

}  // namespace ravonde
