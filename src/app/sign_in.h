#pragma once

#include <cstdint>
#include <string>

#include "base/context.h"

namespace ravonde {

// What the sign-in shows and asks: the welcome window of the desktop program, the terminal of
// the command-line tool. Texts are ANSI.
class SignInView {
 public:
  virtual ~SignInView() = default;

  // The sign-in has started: until BackToWelcome, a finished load of the welcome page must not
  // take the view away from the steps.
  virtual void Begin() = 0;
  // The step under way, shown at once.
  virtual void SetStep(const std::string& text) = 0;
  // The page of the steps in place of the welcome page.
  virtual void ShowSteps() = 0;
  // The welcome page again, for another attempt; the sign-in is over.
  virtual void BackToWelcome() = 0;
  // The service's notice at the address, in a window of that size; true when confirmed.
  virtual bool ConfirmNotice(const std::string& url, int width, int height) = 0;
  // The view ends after that many milliseconds (the refusal stays readable meanwhile).
  virtual void CloseAfter(int milliseconds) = 0;
  // The program's title for the signed-in member.
  virtual void SetTitle(const std::string& title) = 0;
  // Everything of the member is in the session.
  virtual void SignedIn() = 0;
};

// How a sign-in ended.
enum class SignInEnd {
  kSignedIn,
  kBackToWelcome,  // the login or the notice was declined, or the account figures failed
  kRefused,        // the service's message is the last step; the view closes after 10 s
  kNoReply,        // the service did not answer: the view stays on the account check
};

// The sign-in: the platform login of the given kind with the session's platform client, then
// CompleteSignIn.
SignInEnd SignIn(SignInView& view, const Context& context, int kind);

// The sign-in after the platform login (the session's client has the member and his cookies):
// the account check with the service, then everything that belongs to the member, into the
// session.
SignInEnd CompleteSignIn(SignInView& view, const Context& context);

// The account check alone: the "viper" command for the member, the service's notice, and the
// service session from the reply (kSignedIn) into the context.
SignInEnd CheckAccount(SignInView& view, const Context& context, int32_t memberId,
                       const std::string& nick);

}  // namespace ravonde
