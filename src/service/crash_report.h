#pragma once

#include <string>
#include <vector>

#include "platform/system_log.h"
#include "service/service_commands.h"

namespace ravonde {

struct Context;

// Shows the crash window and ends the program. The desktop program shows its window; tests
// record what they were given.
class CrashPresenter {
 public:
  virtual ~CrashPresenter() = default;
  virtual void Present(const CrashReport& report) = 0;
};

// The presenter of programs without windows: writes the report to standard error and ends the
// process with status 1.
class TerminalCrashPresenter : public CrashPresenter {
 public:
  void Present(const CrashReport& report) override;
};

// The object name of failed steps: they are reported in the name of the application.
inline constexpr const char* kApplicationObject = "TApplication";

// The four lines the crash window shows: "Path: ", "User: ", "Object: ", "Exception: ".
std::vector<std::string> CrashReportLines(const CrashReport& report);

// An error that no handler caught: reports it to the context's service (reportError, waiting
// for the reply, which is not read), then hands the report to the context's crash presenter.
// objectClass and errorText are ANSI text.
void HandleCrash(const Context& context, const std::string& objectClass,
                 const std::string& errorText);

// The event types of failed steps, as ReportFatal takes them.
inline constexpr SystemLogType kFatalError = SystemLogType::kError;
inline constexpr SystemLogType kFatalWarning = SystemLogType::kWarning;

// A failed step: one entry in the system log from the source "kavelo." + source, then
// HandleCrash in the name of the application with the error "[source] text".
void ReportFatal(const Context& context, const std::string& text, const std::string& source,
                 SystemLogType type);

// A failed step the program survives (it kept the user's data and told him why): the entry in
// the system log and the report to the service as ReportFatal makes them, without the crash
// window. On the user-interface thread.
void ReportFailedStep(const Context& context, const std::string& text, const std::string& source,
                      SystemLogType type);

}  // namespace ravonde
