/*
 * Collects system log entries so that a test can look for those holding a marker text. The
 * constructor settles on one source for the object's lifetime: its own datagram socket when nobody
 * receives on /dev/log, the journal when a daemon does, or none, with the reason kept in problem_.
 * EntriesWith passes each query to the reader for that source. The socket reader keeps whatever it
 * parses in received_ across calls, while the journal reader queries afresh from startSeconds_.
 * Create the object before the program under test logs, because the socket gets only what is sent
 * after the bind.
 */
#include "syslog_capture.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <thread>

#include "base/json.h"

namespace ravonde::testing {
namespace {

constexpr const char* kLogPath = "/dev/log";

sockaddr_un LogAddress() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy stops one byte short of the array, and the struct starts zeroed, so the path is
  // terminated at any length.
  std::strncpy(address.sun_path, kLogPath, sizeof address.sun_path - 1);
  return address;
}

// True when a process receives on /dev/log.
bool LogHeld() {
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_un address = LogAddress();
  // Connecting a datagram socket sends nothing, but it fails when the path is a leftover with no
  // receiver behind it. That tells a live daemon from a stale file.
  bool held = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return held;
}

// "<PRI>Mmm dd hh:mm:ss IDENT[PID]: TEXT", the datagram that syslog(3) sends.
bool ParseDatagram(const std::string& datagram, SyslogCapture::Entry& entry) {
  // For "<11>Jan  2 03:04:05 prog[77]: text", close is 3 and start is 3 + 1 + 16 = 20, where
  // "prog" begins. The colon is found at 28, so the text starts at 30.
  constexpr size_t kTimestamp = 16;  // "Mmm dd hh:mm:ss "
  size_t close = datagram.find('>');
  // close < 2 turns away "<>", which would leave std::stoi an empty string.
  if (datagram.empty() || datagram[0] != '<' || close == std::string::npos || close < 2) {
    return false;
  }
  const std::string priority = datagram.substr(1, close - 1);
  if (priority.find_first_not_of("0123456789") != std::string::npos) return false;
  size_t start = close + 1 + kTimestamp;
  size_t colon = datagram.find(": ", start);
  if (start > datagram.size() || colon == std::string::npos) return false;
  std::string identifier = datagram.substr(start, colon - start);
  if (size_t pid = identifier.find('['); pid != std::string::npos) identifier.resize(pid);
  // The low three bits are the severity and the rest is the facility: 11 is 8 + 3, so the entry
  // gets 3.
  entry.priority = std::stoi(priority) & 7;
  entry.identifier = identifier;
  entry.text = datagram.substr(colon + 2);
  return true;
}

}  // namespace

SyslogCapture::SyslogCapture() {
  // The journal is queried by whole seconds, so starting one second early keeps entries logged
  // within the current second. Slightly older entries can come along, which is why markers should
  // be unique to a test.
  startSeconds_ = static_cast<long long>(std::time(nullptr)) - 1;
  struct stat info {};
  // lstat looks at a symbolic link itself. A link with no receiver behind it is therefore reported
  // below as no socket, and is not removed.
  bool exists = lstat(kLogPath, &info) == 0;
  if (exists && LogHeld()) {
    // A daemon holds it: read the journal, if there is one.
    FILE* probe = popen("journalctl --version >/dev/null 2>&1 && echo ok", "r");
    char answer[8] = "";
    if (probe != nullptr) {
      if (std::fgets(answer, sizeof answer, probe) == nullptr) answer[0] = '\0';
      pclose(probe);
    }
    if (std::strncmp(answer, "ok", 2) == 0) {
      mode_ = Mode::kJournal;
    } else {
      problem_ = "a syslog daemon holds /dev/log and there is no journal to read";
    }
    return;
  }
  // Set before the steps that can still fail, so logFree() may be true while mode() is kNone.
  logFree_ = true;
  if (exists && !S_ISSOCK(info.st_mode)) {
    problem_ = "/dev/log is no socket and nobody receives on it";
    return;
  }
  // bind refuses a path that already exists, even when no process uses it.
  if (exists) unlink(kLogPath);  // a socket left behind by a daemon that is gone
  fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address = LogAddress();
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The errno text is taken before close, which could overwrite it.
    problem_ = std::string("cannot bind /dev/log: ") + std::strerror(errno);
    if (fd_ >= 0) close(fd_);
    // With fd_ back at -1 the destructor leaves /dev/log alone, since this object did not create
    // it.
    fd_ = -1;
    return;
  }
  // bind applies the umask to the new file, and senders need write permission on it, so processes
  // of other users could not log without this.
  chmod(kLogPath, 0666);
  mode_ = Mode::kSocket;
}

SyslogCapture::~SyslogCapture() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(kLogPath);
  }
}

std::vector<SyslogCapture::Entry> SyslogCapture::EntriesWith(const std::string& marker,
                                                             std::chrono::milliseconds timeout) {
  if (mode_ == Mode::kSocket) return ReceiveFromSocket(marker, timeout);
  if (mode_ == Mode::kJournal) return ReadJournal(marker, timeout);
  return {};
}

std::vector<SyslogCapture::Entry> SyslogCapture::ReceiveFromSocket(
    const std::string& marker, std::chrono::milliseconds timeout) {
  // Searches everything received so far, so an entry that arrived while an earlier call waited for
  // another marker is still found.
  auto matching = [&] {
    std::vector<Entry> found;
    for (const Entry& e : received_) {
      if (e.text.find(marker) != std::string::npos) found.push_back(e);
    }
    return found;
  };
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool settling = false;
  for (;;) {
    // The time left is worked out anew for each datagram, so a stream of unrelated entries cannot
    // stretch the wait. A time-out of 0 reads nothing and answers from received_ alone.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[8192];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    Entry entry;
    if (ParseDatagram(std::string(buffer, static_cast<size_t>(n)), entry)) {
      received_.push_back(entry);
    }
    if (!settling && !matching().empty()) {
      // One entry is there: wait a little longer for a duplicate that should not come.
      settling = true;
      // Replaces the caller's deadline once only, so the wait may end earlier or up to 300 ms
      // later than asked.
      deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    }
  }
  return matching();
}

std::vector<SyslogCapture::Entry> SyslogCapture::ReadJournal(const std::string& marker,
                                                             std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<Entry> found;
  // The journal is read at least once, even with a time-out of 0. The first pass with a match ends
  // the loop, so here there is no extra wait for duplicates.
  do {
    found.clear();
    std::string command =
        "journalctl --no-pager -o json --since @" + std::to_string(startSeconds_) + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string output;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, n);
    std::istringstream lines(output);
    // With -o json, journalctl writes one object per line, so each line is parsed by itself and
    // one that does not parse is skipped.
    for (std::string line; std::getline(lines, line);) {
      std::optional<Json> row = ReadJson(line);
      if (!row || !row->is_object()) continue;
      std::string text = row->value("MESSAGE", "");
      if (text.find(marker) == std::string::npos) continue;
      Entry entry;
      entry.text = text;
      entry.identifier = row->value("SYSLOG_IDENTIFIER", "");
      // The journal gives PRIORITY as a string, hence the conversion; an entry without one gets
      // -1.
      entry.priority = std::atoi(row->value("PRIORITY", "-1").c_str());
      found.push_back(entry);
    }
    if (!found.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (std::chrono::steady_clock::now() < deadline);
  return found;
}

}  // namespace ravonde::testing
