#include "platform/confined_process.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>

#include "base/command_line.h"
#include "platform/win32/wide.h"

namespace ravonde {
namespace {

// The child's end when the parent or a limit ended it, reported as POSIX reports SIGKILL.
constexpr int kKilledSignal = 9;
constexpr UINT kKilledCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT, as the task manager uses

void CloseIfOpen(void*& handle) {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

// An inheritable handle of the null device, the child's empty standard input and error.
HANDLE OpenNullDevice() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, OPEN_EXISTING, 0, nullptr);
}

// A job that ends its processes when its last handle closes, lets them start no other process
// and keeps them from the user's desktop, with the limits given.
HANDLE CreateLimitedJob(const ChildLimits& limits) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION extended{};
  DWORD flags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
                JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
  extended.BasicLimitInformation.ActiveProcessLimit = 1;
  if (limits.memoryBytes > 0) {
    flags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    extended.ProcessMemoryLimit = static_cast<SIZE_T>(limits.memoryBytes);
  }
  if (limits.cpuSeconds > 0) {
    flags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
    // User time, in units of 100 ns.
    extended.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
        static_cast<LONGLONG>(limits.cpuSeconds) * 10000000;
  }
  extended.BasicLimitInformation.LimitFlags = flags;
  JOBOBJECT_BASIC_UI_RESTRICTIONS ui{};
  ui.UIRestrictionsClass = JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                           JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                           JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                           JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS | JOB_OBJECT_UILIMIT_WRITECLIPBOARD;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &extended,
                               sizeof extended)) {
    CloseHandle(job);
    return nullptr;
  }
  // The restrictions of the user interface are a hardening only: a system without them still
  // runs the child under its limits.
  SetInformationJobObject(job, JobObjectBasicUIRestrictions, &ui, sizeof ui);
  return job;
}

// The user's token with every privilege dropped and at low integrity, so that the child cannot
// write to the user's files; nullptr when the system cannot make one.
HANDLE LowIntegrityToken() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(),
                        TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT,
                        &own)) {
    return nullptr;
  }
  HANDLE restricted = nullptr;
  BOOL made = CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr,
                                    &restricted);
  CloseHandle(own);
  if (!made) return nullptr;
  SID_IDENTIFIER_AUTHORITY mandatory = SECURITY_MANDATORY_LABEL_AUTHORITY;
  PSID low = nullptr;
  if (!AllocateAndInitializeSid(&mandatory, 1, SECURITY_MANDATORY_LOW_RID, 0, 0, 0, 0, 0, 0, 0,
                                &low)) {
    CloseHandle(restricted);
    return nullptr;
  }
  TOKEN_MANDATORY_LABEL label{};
  label.Label.Attributes = SE_GROUP_INTEGRITY;
  label.Label.Sid = low;
  BOOL set = SetTokenInformation(restricted, TokenIntegrityLevel, &label,
                                 sizeof label + GetLengthSid(low));
  FreeSid(low);
  if (!set) {
    CloseHandle(restricted);
    return nullptr;
  }
  return restricted;
}

}  // namespace

ConfinedProcess::~ConfinedProcess() {
  if (process_ != nullptr) Kill();
  CloseIfOpen(output_);
  CloseIfOpen(job_);
}

bool ConfinedProcess::Start(const std::vector<std::string>& words, const ChildLimits& limits) {
  if (process_ != nullptr || words.empty() || words.front().empty()) return false;
  CloseIfOpen(output_);
  CloseIfOpen(job_);
  killed_ = false;
  memoryBytes_ = limits.memoryBytes;
  cpuSeconds_ = limits.cpuSeconds;
  // limits.openFiles: Windows has no limit of a process's open handles to set.

  // Only the write end of the pipe, and the null device, can be inherited, and the attribute
  // list below lets the child inherit exactly these.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE empty = OpenNullDevice();
  HANDLE job = CreateLimitedJob(limits);
  HANDLE token = limits.noNetwork ? LowIntegrityToken() : nullptr;
  auto cleanUp = [&] {
    CloseHandle(writeEnd);
    if (empty != INVALID_HANDLE_VALUE) CloseHandle(empty);
    if (token != nullptr) CloseHandle(token);
  };
  if (empty == INVALID_HANDLE_VALUE || job == nullptr || (limits.noNetwork && token == nullptr)) {
    cleanUp();
    CloseHandle(readEnd);
    if (job != nullptr) CloseHandle(job);
    return false;
  }

  HANDLE inherited[] = {writeEnd, empty};
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<char> listBytes(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
  bool ready = InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
               UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                         sizeof inherited, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = empty;
  startup.StartupInfo.hStdOutput = writeEnd;
  startup.StartupInfo.hStdError = empty;
  startup.lpAttributeList = list;

  // The first word is the program's path, not looked up; the command line holds all words in
  // the rules that the child's runtime splits it by.
  const std::wstring application = win32::Wide(words.front());
  std::wstring commandLine = win32::Wide(JoinCommandLine(words));
  // Suspended until it is in the job (nested in the parent's job, if any): it runs no
  // instruction outside its limits.
  const DWORD creation = CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT |
                         CREATE_UNICODE_ENVIRONMENT;
  PROCESS_INFORMATION child{};
  bool started = false;
  if (ready) {
    started =
        token != nullptr
            ? CreateProcessAsUserW(token, application.c_str(), commandLine.data(), nullptr, nullptr,
                                   TRUE, creation, nullptr, nullptr, &startup.StartupInfo, &child)
            : CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                             creation, nullptr, nullptr, &startup.StartupInfo, &child);
  }
  if (ready) DeleteProcThreadAttributeList(list);
  cleanUp();
  if (!started) {
    CloseHandle(readEnd);
    CloseHandle(job);
    return false;
  }
  if (!AssignProcessToJobObject(job, child.hProcess)) {
    TerminateProcess(child.hProcess, kKilledCode);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(readEnd);
    CloseHandle(job);
    return false;
  }
  ResumeThread(child.hThread);
  CloseHandle(child.hThread);
  process_ = child.hProcess;
  job_ = job;
  output_ = readEnd;
  return true;
}

bool ConfinedProcess::OverLimits() {
  if (process_ == nullptr || killed_) return false;
  bool over = false;
  if (memoryBytes_ > 0) {
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(process_, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                             sizeof memory)) {
      over = std::max<uint64_t>(memory.PrivateUsage, memory.PagefileUsage) > memoryBytes_;
    }
  }
  if (cpuSeconds_ > 0 && !over) {
    FILETIME created{}, ended{}, kernel{}, user{};
    if (GetProcessTimes(process_, &created, &ended, &kernel, &user)) {
      const uint64_t used = (static_cast<uint64_t>(user.dwHighDateTime) << 32) | user.dwLowDateTime;
      // The hard limit of POSIX: one second past the limit.
      over = used > (static_cast<uint64_t>(cpuSeconds_) + 1) * 10000000;
    }
  }
  if (over) {
    killed_ = true;
    TerminateJobObject(job_, kKilledCode);
  }
  return over;
}

std::ptrdiff_t ConfinedProcess::Read(char* buffer, std::size_t size, int timeoutMs) {
  if (output_ == nullptr) return -1;
  if (size == 0) return 0;
  // An anonymous pipe has no overlapped reads: it is looked into until bytes come, the child
  // closes it, or the time is up.
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
  DWORD pause = 1;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) {
      const DWORD error = GetLastError();
      return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED ? 0 : -1;
    }
    if (available > 0) {
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>({size, available, 1u << 30}));
      if (!ReadFile(output_, buffer, want, &got, nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
      }
      return static_cast<std::ptrdiff_t>(got);
    }
    OverLimits();
    const ULONGLONG now = GetTickCount64();
    if (timeoutMs >= 0 && now >= deadline) return -2;
    DWORD wait = pause;
    if (timeoutMs >= 0) wait = static_cast<DWORD>(std::min<ULONGLONG>(pause, deadline - now));
    Sleep(wait);
    pause = std::min<DWORD>(pause * 2, 20);
  }
}

ChildExit ConfinedProcess::Wait() {
  CloseIfOpen(output_);
  if (process_ == nullptr) return {};
  while (WaitForSingleObject(process_, 50) == WAIT_TIMEOUT) OverLimits();
  DWORD code = 0;
  const bool known = GetExitCodeProcess(process_, &code);
  // A process that the job ended for its time limit counts as killed, as by a signal.
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  const bool limitKilled = QueryInformationJobObject(job_, JobObjectBasicAccountingInformation,
                                                     &accounting, sizeof accounting, nullptr) &&
                           accounting.TotalTerminatedProcesses > 0;
  CloseIfOpen(process_);
  CloseIfOpen(job_);
  ChildExit result;
  if (killed_ || limitKilled) {
    result.signal = kKilledSignal;
  } else if (known) {
    result.exited = true;
    result.code = static_cast<int>(code);
  }
  killed_ = false;
  return result;
}

ChildExit ConfinedProcess::Kill() {
  if (process_ != nullptr) {
    killed_ = true;
    TerminateJobObject(job_, kKilledCode);
  }
  return Wait();
}

}  // namespace ravonde
