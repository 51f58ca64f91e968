#include "coupons/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "base/build_settings.h"
#include "base/ui_dispatcher.h"
#include "http/curl_easy.h"

namespace ravonde {
namespace {

std::string Trim(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  size_t begin = 0;
  while (begin < text.size() && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  return text.substr(begin);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// The status line and the Content-Range of the last response (redirects come first).
struct ResponseHeaders {
  std::string statusLine;
  std::string contentRange;
};

size_t CollectHeader(char* data, size_t size, size_t count, void* out) {
  auto* headers = static_cast<ResponseHeaders*>(out);
  std::string_view line(data, size * count);
  if (StartsWithNoCase(line, "HTTP/")) {
    headers->statusLine = Trim(std::string(line));
    headers->contentRange.clear();
  } else if (StartsWithNoCase(line, "Content-Range:")) {
    headers->contentRange = Trim(std::string(line.substr(14)));
  }
  return size * count;
}

std::string Format(const char* format, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

bool ReadInt64(std::string_view text, int64_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// "bytes START-END/TOTAL" naming exactly the block (TOTAL may be "*").
bool ContentRangeMatches(const std::string& value, int64_t start, int64_t end, int64_t size) {
  if (!StartsWithNoCase(value, "bytes ")) return false;
  std::string_view rest = std::string_view(value).substr(6);
  size_t dash = rest.find('-');
  size_t slash = rest.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return false;
  }
  int64_t first = 0, last = 0, total = 0;
  if (!ReadInt64(rest.substr(0, dash), first) ||
      !ReadInt64(rest.substr(dash + 1, slash - dash - 1), last)) {
    return false;
  }
  std::string_view totalText = rest.substr(slash + 1);
  bool totalMatches =
      totalText == "*" || (ReadInt64(totalText, total) && (size < 0 || total == size));
  return first == start && last == end && totalMatches;
}

long ThreadId() {
  return static_cast<long>(gettid());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Worker

// The state of one request while libcurl runs it.
struct TDownloadThread::Attempt {
  Attempt(TDownloadThread& w, CURL* c) : worker(w), curl(c) {}

  TDownloadThread& worker;
  CURL* curl;
  ResponseHeaders headers;
  bool checked = false;    // the response's status and range were looked at
  bool abandoned = false;  // stopped on purpose: not a failure
  std::string failure;     // why the callbacks stopped the transfer

  // Decides, once the response headers are in, whether its body is what the block needs.
  bool Check() {
    checked = true;
    TDownload& c = worker.Controller;
    if (c.Stopping()) return Abandon();
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) return Fail(headers.statusLine);
    if (!worker.Ranged()) {
      if (status == 200) return true;
      return Fail("unexpected reply to a whole request: " + headers.statusLine);
    }
    if (status == 206) {
      if (ContentRangeMatches(headers.contentRange, worker.BlockStart, worker.BlockEnd, c.Size)) {
        return true;
      }
      return Fail("Content-Range \"" + headers.contentRange + "\" does not match the block " +
                  std::to_string(worker.BlockStart) + "-" + std::to_string(worker.BlockEnd));
    }
    if (status == 200) {
      // The server sent the whole resource for a range: one worker keeps it as the whole
      // download, the others stop.
      if (worker.whole_ || c.ClaimWhole(worker.Index)) {
        worker.whole_ = true;
        return true;
      }
      return Abandon();
    }
    return Fail("unexpected reply to a range request: " + headers.statusLine);
  }

  bool Abandon() {
    abandoned = true;
    return false;
  }
  bool Fail(std::string reason) {
    failure = std::move(reason);
    return false;
  }

  // Bytes this attempt must bring; -1 when unknown.
  int64_t Expected() const {
    if (worker.whole_ || !worker.Ranged()) return worker.Controller.Size;
    return worker.BlockEnd - worker.BlockStart + 1;
  }

  static size_t Write(char* data, size_t size, size_t count, void* self) {
    auto* a = static_cast<Attempt*>(self);
    size_t bytes = size * count;
    if (!a->checked && !a->Check()) return 0;
    if (a->abandoned) return 0;
    int64_t expected = a->Expected();
    if (expected >= 0 && static_cast<int64_t>(a->worker.Buffer.size() + bytes) > expected) {
      a->failure = "the server sent more than " + std::to_string(expected) + " bytes";
      return 0;
    }
    a->worker.Buffer.append(data, bytes);
    return bytes;
  }

  static int Progress(void* self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    auto* a = static_cast<Attempt*>(self);
    TDownloadThread& w = a->worker;
    TDownload& c = w.Controller;
    if (c.Stopping() || (!w.whole_ && c.wholeWorker_ >= 0)) {
      a->abandoned = true;
      return 1;
    }
    if (now != c.received_[w.Index]) {
      w.SetReceived(now);
      c.DoDownload();
    }
    return 0;
  }
};

TDownloadThread::TDownloadThread(TDownload& controller, uint8_t index, int64_t blockStart,
                                 int64_t blockEnd)
    : Controller(controller), Index(index), BlockStart(blockStart), BlockEnd(blockEnd) {}

TDownloadThread::~TDownloadThread() {
  if (thread_.joinable()) thread_.join();
}

void TDownloadThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

void TDownloadThread::SetReceived(int64_t bytes) {
  Controller.received_[Index] = bytes;
}

TDownloadThread::Outcome TDownloadThread::Fetch(long& status, std::string& message) {
  status = 0;
  curl_slist* headers = nullptr;
  CURL* curl = static_cast<CURL*>(Controller.NewRequest(headers));
  Attempt attempt(*this, curl);
  if (Ranged() && !whole_) {
    std::string range = std::to_string(BlockStart) + "-" + std::to_string(BlockEnd);
    curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &attempt.headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Attempt::Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &attempt);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Attempt::Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &attempt);
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

  CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (rc == CURLE_OK && !attempt.checked) attempt.Check();  // an empty body
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);

  if (attempt.abandoned) return Outcome::kAbandoned;
  if (!attempt.failure.empty()) {
    message = attempt.failure;
    return Outcome::kFailed;
  }
  if (rc != CURLE_OK) {
    message = error[0] != '\0' ? error : curl_easy_strerror(rc);
    return Outcome::kFailed;
  }
  int64_t expected = attempt.Expected();
  if (expected >= 0 && static_cast<int64_t>(Buffer.size()) != expected) {
    message =
        "received " + std::to_string(Buffer.size()) + " of " + std::to_string(expected) + " bytes";
    return Outcome::kFailed;
  }
  return Outcome::kFetched;
}

void TDownloadThread::Execute() {
  TDownload& c = Controller;
  for (;;) {
    // Another worker fetches the whole resource, or the download cannot complete any more.
    if (c.Stopping() || (!whole_ && c.wholeWorker_ >= 0)) break;
    SetReceived(0);
    c.ReportError(
        255,
        Format("===== Start Thread =====\r\n ID: (%d)%ld \r\n Block: %lld - %lld", Index,
               ThreadId(), static_cast<long long>(BlockStart), static_cast<long long>(BlockEnd)),
        100);
    Buffer.clear();
    long status = 0;
    std::string message;
    Outcome outcome = Fetch(status, message);
    if (outcome == Outcome::kAbandoned) {
      Buffer.clear();
      SetReceived(0);
      break;
    }
    if (outcome == Outcome::kFailed) {
      std::string text = Format("===== Thread Error (%ld) =====\r\n ID: (%d)%ld  \r\n Message: %s",
                                status, Index, ThreadId(), message.c_str());
      c.ReportError(255, text, 101);
      ++Retries;
      Buffer.clear();
      SetReceived(0);
      c.DoDownload();
      if (c.MaxRetries != 0 && Retries > c.MaxRetries) {
        if (c.GiveUp()) c.ReportError(0, text, 102);
        break;
      }
      continue;
    }
    int64_t offset = whole_ ? 0 : BlockStart;
    if (!c.WriteBlock(Buffer, offset)) {
      if (c.GiveUp()) c.ReportError(0, std::strerror(errno), 200);
      break;
    }
    const int64_t written = static_cast<int64_t>(Buffer.size());
    Buffer.clear();
    Buffer.shrink_to_fit();
    c.ReportError(
        255,
        Format("===== End Thread =====\r\n ID: (%d)%ld \r\n Block: %lld - %lld", Index, ThreadId(),
               static_cast<long long>(BlockStart), static_cast<long long>(BlockEnd)),
        103);
    SetReceived(0);
    if (whole_ || !Ranged()) {
      c.WholeFinished(written);
    } else {
      c.BlockFinished(BlockStart, BlockEnd);
    }
    break;
  }
  terminated_ = true;
  c.WorkerEnded();
}

// ---------------------------------------------------------------------------------------------
// Controller

TDownload::TDownload() {
  InitCurlOnce();
}

TDownload::~TDownload() {
  cancelled_ = true;
  wake_.notify_all();
  if (started_) {
    // Workers may be waiting for the user-interface thread, which is this one.
    while (!ended_) Ui().WaitPumping(10);
  }
  if (controller_.joinable()) controller_.join();
}

void TDownload::SetURL(const std::string& url) {
  if (!Busy) URL = Trim(url);
}

void TDownload::SetFileName(const std::string& fileName) {
  if (!Busy) FileName = Trim(fileName);
}

void TDownload::Start() {
  if (Busy || started_ || URL.empty() || FileName.empty() || MaxThreads == 0 || BlockSize == 0) {
    return;
  }
  started_ = true;
  Busy = true;
  controller_ = std::thread([this] { Execute(); });
}

int64_t TDownload::Downloaded() const {
  int64_t bytes = FinishedBytes;
  const size_t slots = slots_;
  for (size_t i = 0; i < slots; ++i) bytes += received_[i];
  return bytes;
}

void* TDownload::NewRequest(::curl_slist*& headers) const {
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, URL.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent.c_str());
  if (!Referer.empty()) curl_easy_setopt(curl, CURLOPT_REFERER, Referer.c_str());
  headers = nullptr;
  if (!Cookie.empty()) headers = curl_slist_append(headers, ("Cookie: " + Cookie).c_str());
  headers = curl_slist_append(headers, "DNT: 1");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // A read time-out: the transfer ends when nothing arrives for that long.
  long seconds = std::max(1, (ReadTimeout + 999) / 1000);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ReadTimeout));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
  const std::string& caBundle = Settings().caBundle;
  if (!caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
  return curl;
}

int TDownload::Probe(std::string& message) {
  curl_slist* headers = nullptr;
  CURL* curl = static_cast<CURL*>(NewRequest(headers));
  ResponseHeaders response;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);

  if (rc == CURLE_OK && status >= 200 && status < 300) {
    Size = length;
    ReportError(255, std::to_string(Size.load()), 2);
    ReportError(255, URL, 2);
    return static_cast<int>(status);
  }
  if (rc == CURLE_OK && status == 405) {
    // No HEAD: the download goes on without a size, with a single worker.
    Size = -1;
    return 200;
  }
  message =
      rc != CURLE_OK ? (error[0] != '\0' ? error : curl_easy_strerror(rc)) : response.statusLine;
  return static_cast<int>(status);
}

void TDownload::ReportError(uint8_t level, const std::string& text, int code) {
  if (level == 0) levelZeroReported_ = true;
  if (!OnError) return;
  std::lock_guard lock(errorLock_);
  LastErrorLevel = level;
  LastErrorCode = code;
  LastErrorText = text;
  Ui().RunBlocking([&] { OnError(*this, level, text, code); });
}

void TDownload::DoDownload() {
  if (OnDownload) Ui().RunBlocking([this] { OnDownload(*this, Downloaded()); });
}

bool TDownload::WriteBlock(const std::string& data, int64_t offset) {
  std::lock_guard lock(fileLock_);
  size_t written = 0;
  while (written < data.size()) {
    ssize_t n = pwrite(file_, data.data() + written, data.size() - written,
                       static_cast<off_t>(offset + static_cast<int64_t>(written)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

void TDownload::BlockFinished(int64_t start, int64_t end) {
  std::lock_guard lock(finishedLock_);
  size_t block = static_cast<size_t>(start / BlockSize);
  if (block < blockDone_.size() && !blockDone_[block]) {
    blockDone_[block] = true;
    FinishedBytes += end - start + 1;
  }
}

bool TDownload::ClaimWhole(uint8_t index) {
  int none = -1;
  if (!wholeWorker_.compare_exchange_strong(none, index)) return false;
  std::lock_guard lock(finishedLock_);
  FinishedBytes = 0;  // the whole download brings every byte again
  return true;
}

void TDownload::WholeFinished(int64_t bytes) {
  std::lock_guard lock(finishedLock_);
  wholeDone_ = true;
  FinishedBytes = bytes;
}

bool TDownload::GiveUp() {
  return !failed_.exchange(true);
}

void TDownload::WorkerEnded() {
  std::lock_guard lock(wakeLock_);
  wake_.notify_all();
}

void TDownload::Execute() {
  if (OnStart) Ui().RunBlocking([this] { OnStart(*this); });
  Busy = true;
  Size = 0;

  std::string message;
  int result = Probe(message);
  if (result != 200) {
    ReportError(0, std::to_string(result) + "-" + message, 100);
  } else {
    if (OnSize) Ui().RunBlocking([this] { OnSize(*this, Size); });
    file_ = open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file_ < 0) {
      ReportError(0, std::strerror(errno), 200);
    } else {
      const int64_t size = Size;
      size_t blocks = 1;
      if (size > static_cast<int64_t>(BlockSize)) {
        blocks = static_cast<size_t>(size / BlockSize + (size % BlockSize != 0 ? 1 : 0));
      }
      const size_t slots = std::min<size_t>(blocks, MaxThreads);
      received_ = std::make_unique<std::atomic<int64_t>[]>(slots);
      for (size_t i = 0; i < slots; ++i) received_[i] = 0;
      slots_ = slots;
      blockDone_.assign(blocks, false);
      Workers.resize(slots);

      bool first = true;
      int64_t lastEnd = -1;
      for (;;) {
        uint8_t running = 0;
        for (size_t slot = 0; slot < slots; ++slot) {
          std::unique_ptr<TDownloadThread>& worker = Workers[slot];
          if (worker && !worker->Terminated()) {
            ++running;
            continue;
          }
          worker.reset();
          bool blockLeft = first || (size >= 0 && lastEnd + 1 < size);
          if (!blockLeft || Stopping() || wholeWorker_ >= 0) continue;
          int64_t start = 0, end = 0;
          if (size > 0) {
            start = lastEnd + 1;
            end = std::min(lastEnd + static_cast<int64_t>(BlockSize), size - 1);
          }
          lastEnd = size > 0 ? end : size;
          worker = std::make_unique<TDownloadThread>(*this, static_cast<uint8_t>(slot), start, end);
          worker->Start();
          ++running;
          first = false;
        }
        ActiveWorkers = running;
        if (running == 0) break;
        // The pass repeats every 100 ms, and at once when a worker ends.
        std::unique_lock lock(wakeLock_);
        wake_.wait_for(lock, std::chrono::milliseconds(100), [this] {
          if (cancelled_) return true;
          for (const auto& w : Workers) {
            if (w && w->Terminated()) return true;
          }
          return false;
        });
      }
      Workers.clear();

      bool complete;
      {
        std::lock_guard lock(finishedLock_);
        complete = wholeDone_;
        if (!complete && wholeWorker_ < 0) {
          complete = true;
          for (bool done : blockDone_) complete = complete && done;
        }
      }
      struct stat info {};
      int64_t bytes = fstat(file_, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
      {
        std::lock_guard lock(fileLock_);
        close(file_);
        file_ = -1;
      }
      if (size >= 0 && complete && bytes != size) complete = false;
      if (complete && !cancelled_) {
        if (OnDownloaded) Ui().RunBlocking([this] { OnDownloaded(*this); });
      } else if (!cancelled_ && !levelZeroReported_) {
        ReportError(0,
                    "the download is incomplete: " + std::to_string(bytes) + " of " +
                        std::to_string(size) + " bytes",
                    102);
      }
    }
  }
  Busy = false;
  ended_ = true;
}

}  // namespace ravonde
