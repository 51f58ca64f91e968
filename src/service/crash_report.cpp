/*
 * Turns an error into a report, sends it to the service and, when the program cannot go on, hands
 * it to the context's presenter. HandleCrash sends first and presents second, because a presenter
 * may end the process, as the terminal one does. Failed steps are also written to the system log
 * before the report goes out.
 */
#include "service/crash_report.h"

#include <cstdio>
#include <cstdlib>

#include "base/codepage.h"
#include "base/context.h"
#include "platform/executable_path.h"
#include "service/service_channel.h"
#include "service/service_session.h"

namespace ravonde {

void TerminalCrashPresenter::Present(const CrashReport& report) {
  std::string text = Ansi("发生异常") + "\n";
  for (const std::string& line : CrashReportLines(report)) text += line + "\n";
  // Everything joined so far is ANSI text, so a single conversion at the end suits the heading and
  // the report alike.
  text = AnsiToUtf8Text(text);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::exit(EXIT_FAILURE);
}

std::vector<std::string> CrashReportLines(const CrashReport& report) {
  return {"Path: " + report.path, "User: " + std::to_string(report.user),
          "Object: " + report.object, "Exception: " + report.exception};
}

namespace {

// Sends the report to the service, waiting for the reply, which is not read.
CrashReport SendCrashReport(const Context& context, const std::string& objectClass,
                            const std::string& errorText) {
  CrashReport report;
  // The file system holds UTF-8 names; the report holds ANSI text like every other text.
  report.path = Utf8ToAnsiText(ExecutablePath());
  report.user = context.service.MemberId;
  report.object = objectClass;
  report.exception = errorText;
  // The result is ignored and the report returned either way, so a refused or failed exchange does
  // not keep it from the presenter.
  CallService(context, service_command::kReportError, ReportErrorRequest(report));
  return report;
}

}  // namespace

void HandleCrash(const Context& context, const std::string& objectClass,
                 const std::string& errorText) {
  context.crashes.Present(SendCrashReport(context, objectClass, errorText));
}

void ReportFailedStep(const Context& context, const std::string& text, const std::string& source,
                      SystemLogType type) {
  WriteSystemLog(source, text, type);
  SendCrashReport(context, kApplicationObject, "[" + source + "] " + text);
}

void ReportFatal(const Context& context, const std::string& text, const std::string& source,
                 SystemLogType type) {
  WriteSystemLog(source, text, type);
  HandleCrash(context, kApplicationObject, "[" + source + "] " + text);
}

}  // namespace ravonde
