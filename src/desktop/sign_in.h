#pragma once

#include <functional>
#include <optional>

#include "base/context.h"

class QUrl;

namespace ravonde {

class TForm_Welcome;

// The login kind a command address of the welcome page asks for: 1 for "kavelo://login/alimama"
// (the document in any letter case), 0 for any other document of the host "login", none for any
// other host.
std::optional<int> LoginKindOfCommand(const QUrl& url);

// A command address of the welcome page: a login link starts the sign-in in the window.
void OnWelcomeCommand(TForm_Welcome& form, const Context& context, const QUrl& url);

// The sign-in (app/sign_in.h) with the window as its view: the steps on the page "Init", the
// service's notice in a web window, the member's nick in the application title. It ends with the
// window closing (signed in or refused), back on the welcome page (another attempt), or stuck on
// the check (no reply).
void SignIn(TForm_Welcome& form, const Context& context, int kind);

}  // namespace ravonde
