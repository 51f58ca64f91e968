/*
 * Fetches one HTTP resource into a file with a controller thread and a set of worker threads. The
 * controller asks for the size with a HEAD request, plans the blocks, hands them to free slots and
 * at the end moves the ".part" file over the target. A worker runs its request through the
 * callbacks of an Attempt, which vet the headers, write the bytes at their offset and stop a
 * transfer that is no longer wanted. The threads meet through atomics for cancelling, giving up
 * and claiming the whole resource, and through separate locks for the file, the block map and the
 * wake-up signal.
 */
#include "coupons/download.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>

#include "base/build_settings.h"
#include "base/context.h"
#include "base/text_helpers.h"
#include "base/ui_dispatcher.h"
#include "http/http_pool.h"
#include "platform/file.h"
#include "platform/replace_file.h"
#include "platform/thread_id.h"

namespace ravonde {
namespace {

// Text beyond 511 characters is cut off by the buffer, so a long server message arrives shortened
// in the trace.
std::string Format(const char* format, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

// The whole text must be the number: "", " 12" and "12x" fail, as does a value beyond 64 bits. A
// minus sign is accepted, which is why Probe tests for a negative size itself.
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
  return CurrentThreadId();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Worker

// The state of one request while it runs.
struct TDownloadThread::Attempt {
  explicit Attempt(TDownloadThread& w) : worker(w) {}

  TDownloadThread& worker;
  bool checked = false;    // the response's status and range were looked at
  bool abandoned = false;  // stopped on purpose: not a failure
  std::string failure;     // why the callbacks stopped the transfer
  std::string fileError;   // why the file did not take the bytes
  int64_t received = 0;    // body bytes written at their place

  // Decides, once the response headers are in, whether its body is what the block needs.
  bool Check(const HttpResult& head) {
    // Set before any decision, so that Fetch can tell whether the headers were already judged and
    // calls Check itself when they were not.
    checked = true;
    TDownload& c = worker.Controller;
    if (c.Stopping()) return Abandon();
    const long status = head.status;
    const std::string& statusLine = head.statusLine;
    if (status >= 400) return Fail(statusLine);
    if (!worker.Ranged()) {
      // A request without a range takes nothing but 200; a 204 or 206 here would not be known to
      // carry the full resource.
      if (status == 200) return true;
      return Fail("unexpected reply to a whole request: " + statusLine);
    }
    if (status == 206) {
      const std::string contentRange = head.Header("Content-Range").value_or("");
      if (ContentRangeMatches(contentRange, worker.BlockStart, worker.BlockEnd, c.Size)) {
        return true;
      }
      return Fail("Content-Range \"" + contentRange + "\" does not match the block " +
                  std::to_string(worker.BlockStart) + "-" + std::to_string(worker.BlockEnd));
    }
    if (status == 200) {
      // The server sent the whole resource for a range: one worker keeps it as the whole
      // download, the others stop.
      if (worker.whole_ || c.ClaimWhole(worker.Index)) {
        // The flag stays set for the worker's later attempts. They skip the claim, which succeeds
        // just once per download, and Fetch then sends them without a range.
        worker.whole_ = true;
        return true;
      }
      return Abandon();
    }
    return Fail("unexpected reply to a range request: " + statusLine);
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

  // The bytes go to their place at once: a block is only counted once all of them came, and
  // bytes of a failed attempt are written over by the next one.
  bool Write(std::string_view bytes) {
    if (abandoned) return false;
    const int64_t expected = Expected();
    // Tested before the write, so that no surplus byte lands in the neighbouring block. With
    // 262144 bytes expected and 262000 received, a piece of 200 is refused because 262200 is too
    // many.
    if (expected >= 0 && received + static_cast<int64_t>(bytes.size()) > expected) {
      failure = "the server sent more than " + std::to_string(expected) + " bytes";
      return false;
    }
    switch (worker.Controller.WriteAt(worker, worker.Offset() + received, bytes, fileError)) {
      case TDownload::Write::kDone:
        received += static_cast<int64_t>(bytes.size());
        return true;
      case TDownload::Write::kUnwanted:
        return Abandon();
      case TDownload::Write::kFailed:
        // The reason is in fileError, which Fetch turns into kNotWritten, an outcome that is not
        // retried.
        return false;
    }
    return false;
  }

  bool Progress(int64_t now) {
    TDownloadThread& w = worker;
    TDownload& c = w.Controller;
    if (c.Unwanted(w)) return Abandon();
    // DoDownload holds this thread until the user-interface thread has run the callback, so a call
    // that brings no new count is not reported.
    if (now != c.received_[w.Index]) {
      w.SetReceived(now);
      c.DoDownload();
    }
    return true;
  }
};

TDownloadThread::TDownloadThread(TDownload& controller, HttpClient& client, uint8_t index,
                                 int64_t blockStart, int64_t blockEnd)
    : Controller(controller),
      Index(index),
      BlockStart(blockStart),
      BlockEnd(blockEnd),
      client_(client) {}

TDownloadThread::~TDownloadThread() {
  // The thread sets terminated_ before its last call into the controller. Joining here keeps the
  // worker alive until that call has returned.
  if (thread_.joinable()) thread_.join();
}

void TDownloadThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

void TDownloadThread::SetReceived(int64_t bytes) {
  Controller.received_[Index] = bytes;
}

TDownloadThread::Outcome TDownloadThread::Fetch(long& status, std::string& message,
                                                int64_t& written) {
  // The three callbacks below hold a reference to this local object, so they must not be run after
  // Perform has returned.
  Attempt attempt(*this);
  HttpRequest request = Controller.Request();
  if (Ranged() && !whole_) {
    request.range = std::to_string(BlockStart) + "-" + std::to_string(BlockEnd);
  }
  request.onResponse = [&attempt](const HttpResult& head) { return attempt.Check(head); };
  request.onBody = [&attempt](std::string_view bytes) { return attempt.Write(bytes); };
  request.onProgress = [&attempt](int64_t received) { return attempt.Progress(received); };

  HttpResult reply = Perform(request, client_);
  status = reply.status;
  written = attempt.received;
  if (reply.Completed() && !attempt.checked) attempt.Check(reply);  // an empty body

  // The order matters: a callback that stops the transfer knows the precise reason, and that
  // reason must win over the general error the reply may carry. Abandoning comes first because it
  // is neither reported nor retried.
  if (attempt.abandoned) return Outcome::kAbandoned;
  if (!attempt.fileError.empty()) {
    message = attempt.fileError;
    return Outcome::kNotWritten;
  }
  if (!attempt.failure.empty()) {
    message = attempt.failure;
    return Outcome::kFailed;
  }
  if (!reply.Completed()) {
    message = reply.error;
    // Another attempt would only bring the same oversized body again.
    return reply.code == HttpError::kTooLarge ? Outcome::kRefused : Outcome::kFailed;
  }
  const int64_t expected = attempt.Expected();
  // A transfer can end without an error and still be short, for example 100000 of 262144 bytes;
  // that counts as a failed attempt. With an unknown size there is nothing to compare, and the end
  // of the transfer decides.
  if (expected >= 0 && attempt.received != expected) {
    message = "received " + std::to_string(attempt.received) + " of " + std::to_string(expected) +
              " bytes";
    return Outcome::kFailed;
  }
  return Outcome::kFetched;
}

void TDownloadThread::ReportStart() {
  Controller.ReportError(
      255,
      Format("===== Start Thread =====\r\n ID: (%d)%ld \r\n Block: %lld - %lld", Index, ThreadId(),
             static_cast<long long>(BlockStart), static_cast<long long>(BlockEnd)),
      100);
}

// Returns true when the worker should try again. A file error gives up at once, kRefused gives up
// after its trace line, and kFailed asks the retry schedule for a pause.
bool TDownloadThread::Failed(Outcome outcome, long status, const std::string& message,
                             std::optional<RetrySchedule>& retries) {
  TDownload& c = Controller;
  // GiveUp returns true to its first caller alone, so several workers that fail together produce a
  // single error for the user.
  if (outcome == Outcome::kNotWritten) {
    // No other attempt can help a file that refuses bytes.
    if (c.GiveUp()) c.ReportError(0, message, 200);
    return false;
  }
  std::string text = Format("===== Thread Error (%ld) =====\r\n ID: (%d)%ld  \r\n Message: %s",
                            status, Index, ThreadId(), message.c_str());
  c.ReportError(255, text, 101);
  ++Retries;
  // The next attempt starts the block from its first byte. Without the reset, the bytes of the
  // failed attempt would stay in the total shown to the user.
  SetReceived(0);
  c.DoDownload();
  std::optional<std::chrono::milliseconds> pause;
  if (outcome == Outcome::kFailed) {
    if (!retries) retries.emplace(c.BlockRetry());
    pause = retries->Failed();
  }
  // No pause means either kRefused, for which the schedule was not asked, or a schedule that
  // allows no further attempt. One lost block makes a complete file impossible, so the entire
  // download stops.
  if (!pause) {
    if (c.GiveUp()) c.ReportError(0, text, 102);
    return false;
  }
  return c.PauseBeforeRetry(*pause, whole_);
}

void TDownloadThread::Fetched(int64_t written) {
  TDownload& c = Controller;
  c.ReportError(
      255,
      Format("===== End Thread =====\r\n ID: (%d)%ld \r\n Block: %lld - %lld", Index, ThreadId(),
             static_cast<long long>(BlockStart), static_cast<long long>(BlockEnd)),
      103);
  // Cleared before the bytes are added to FinishedBytes. Downloaded may dip for a moment, but it
  // does not count the same block twice.
  SetReceived(0);
  if (whole_ || !Ranged()) {
    c.WholeFinished(written);
  } else {
    c.BlockFinished(BlockStart, BlockEnd);
  }
}

// The worker's loop makes one attempt per turn. It leaves on success, on abandoning, when Failed
// allows no retry, or when the block is no longer wanted.
void TDownloadThread::Execute() {
  TDownload& c = Controller;
  std::optional<RetrySchedule> retries;  // from the block's first failure
  // Until another worker fetches the whole resource, or the download cannot complete any more.
  while (!c.Unwanted(*this)) {
    SetReceived(0);
    ReportStart();
    long status = 0;
    std::string message;
    int64_t written = 0;
    const Outcome outcome = Fetch(status, message, written);
    if (outcome == Outcome::kAbandoned) {
      SetReceived(0);
      break;
    }
    if (outcome == Outcome::kFetched) {
      Fetched(written);
      break;
    }
    if (!Failed(outcome, status, message, retries)) break;
  }
  // Must come before WorkerEnded: the scheduler that this call wakes looks at the flag to find the
  // free slot, and would otherwise sleep on until its next pass.
  terminated_ = true;
  c.WorkerEnded();
}

// ---------------------------------------------------------------------------------------------
// Controller

TDownload::TDownload(const Context& context)
    : ui_(context.ui), http_(context.http), caBundle_(context.settings.caBundle) {}

TDownload::~TDownload() {
  // Makes Stopping() true: transfers end at their next callback, retry pauses break off and
  // Schedule hands out no more blocks.
  cancelled_ = true;
  Wake();
  if (started_) {
    // Workers may be waiting for the user-interface thread, which is this one.
    while (!ended_) ui_.WaitPumping(10);
  }
  // The controller sets ended_ as its last step, after its last callback, so this join does not
  // wait for work that needs the user-interface thread.
  if (controller_.joinable()) controller_.join();
}

void TDownload::SetURL(const std::string& url) {
  if (!Busy) URL = Trim(url);
}

void TDownload::SetFileName(const std::string& fileName) {
  if (!Busy) FileName = Trim(fileName);
}

void TDownload::Start() {
  // started_ is never cleared, so one object serves one download. A BlockSize of 0 would divide by
  // zero in PlanBlocks, and a MaxThreads of 0 would leave no slot to work in.
  if (Busy || started_ || URL.empty() || FileName.empty() || MaxThreads == 0 || BlockSize == 0) {
    return;
  }
  started_ = true;
  // Set here as well as in Execute, so that a SetURL or SetFileName right after Start is already
  // ignored, before the new thread has run.
  Busy = true;
  controller_ = std::thread([this] { Execute(); });
}

int64_t TDownload::Downloaded() const {
  int64_t bytes = FinishedBytes;
  // Stays 0 until PlanBlocks has built received_, so a call during the probe does not touch the
  // missing array. Two finished blocks of 262144 and 1000 bytes under way give 525288.
  const size_t slots = slots_;
  for (size_t i = 0; i < slots; ++i) bytes += received_[i];
  return bytes;
}

HttpRequest TDownload::Request() const {
  HttpRequest request;
  request.url = URL;
  request.http1 = true;
  request.followRedirects = true;
  request.maxRedirects = 20;
  request.userAgent = UserAgent;
  request.referer = Referer;
  request.caBundle = caBundle_;
  if (!Cookie.empty()) request.headers.push_back("Cookie: " + Cookie);
  request.headers.push_back("DNT: 1");
  // A read time-out: the transfer ends when nothing arrives for that long, however long the
  // whole download takes.
  request.timeouts.connect = std::chrono::milliseconds(ReadTimeout);
  request.timeouts.whole = {};
  // Milliseconds are rounded up to whole seconds, with a minimum of one: 30000 gives 30, 30001
  // gives 31, and 0 gives 1.
  request.timeouts.stall = std::chrono::seconds(std::max(1, (ReadTimeout + 999) / 1000));
  request.maxBody = MaxFileSize;
  return request;
}

bool TDownload::Probe(int& status, std::string& message) {
  HttpRequest request = Request();
  request.method = HttpMethod::kHead;
  // The first slot's client: its connection goes on to the first block.
  clients_.clear();
  clients_.push_back(std::make_unique<HttpClient>(http_));
  HttpResult reply = Perform(request, *clients_.front());
  status = static_cast<int>(reply.status);

  if (reply.Completed() && status >= 200 && status < 300) {
    // The size decides the block map: one that is not a number, or beyond the largest file
    // taken, is refused rather than trusted.
    int64_t size = -1;
    // Without this header the size stays -1, and the download goes on as one request for the whole
    // resource.
    if (std::optional<std::string> length = reply.Header("Content-Length")) {
      if (!ReadInt64(*length, size) || size < 0) {
        message = "Content-Length \"" + *length + "\" is not a size";
        return false;
      }
      if (size > MaxFileSize) {
        message = "the file is larger than " + std::to_string(MaxFileSize) +
                  " bytes (Content-Length " + *length + ")";
        return false;
      }
    }
    Size = size;
    ReportError(255, std::to_string(Size.load()), 2);
    ReportError(255, URL, 2);
    // Another 2xx status has its size recorded and traced but does not start the download.
    return status == 200;
  }
  // A size of -1 makes PlanBlocks plan one block and Schedule give it the offsets 0 and 0, which
  // Fetch sends as a plain request without a range.
  if (reply.Completed() && status == 405) {
    // No HEAD: the download goes on without a size, with a single worker.
    Size = -1;
    status = 200;
    return true;
  }
  message = reply.Completed() ? reply.statusLine : reply.error;
  return false;
}

void TDownload::ReportError(uint8_t level, const std::string& text, int code) {
  // Recorded even when OnError is not set; Finish reads it so as not to add a second final error
  // to one already reported.
  if (level == 0) levelZeroReported_ = true;
  if (!OnError) return;
  // Held while the callback runs, so that reports from several threads come one after another and
  // the LastError fields belong to the report being delivered.
  std::lock_guard lock(errorLock_);
  LastErrorLevel = level;
  LastErrorCode = code;
  LastErrorText = text;
  ui_.RunBlocking([&] { OnError(*this, level, text, code); });
}

void TDownload::DoDownload() {
  if (OnDownload) ui_.RunBlocking([this] { OnDownload(*this, Downloaded()); });
}

bool TDownload::Unwanted(const TDownloadThread& worker) const {
  // A claimed whole download makes the range workers unwanted; the worker that claimed it is
  // exempt through Whole().
  return Stopping() || (!worker.Whole() && wholeWorker_ >= 0);
}

TDownload::Write TDownload::WriteAt(const TDownloadThread& worker, int64_t offset,
                                    std::string_view bytes, std::string& error) {
  std::lock_guard lock(fileLock_);
  if (Unwanted(worker)) return Write::kUnwanted;
  if (file_ == nullptr || !file_->WriteAt(offset, bytes, error)) return Write::kFailed;
  return Write::kDone;
}

void TDownload::BlockFinished(int64_t start, int64_t end) {
  std::lock_guard lock(finishedLock_);
  // Blocks start at multiples of BlockSize, so the division gives the index: 524288 / 262144 is
  // block 2. The test below keeps a block from being counted twice.
  size_t block = static_cast<size_t>(start / BlockSize);
  if (block < blockDone_.size() && !blockDone_[block]) {
    blockDone_[block] = true;
    FinishedBytes += end - start + 1;
  }
}

bool TDownload::ClaimWhole(uint8_t index) {
  int none = -1;
  // The exchange succeeds only while the value is still -1. If five workers receive 200 at the
  // same time, one gets the claim and four abandon their attempts.
  if (!wholeWorker_.compare_exchange_strong(none, index)) return false;
  Wake();  // the other workers' blocks are no longer wanted
  std::lock_guard lock(finishedLock_);
  FinishedBytes = 0;  // the whole download brings every byte again
  return true;
}

void TDownload::WholeFinished(int64_t bytes) {
  std::lock_guard lock(finishedLock_);
  wholeDone_ = true;
  // Assigned rather than added, so that the bytes of a block that finished after the claim do not
  // remain in the total.
  FinishedBytes = bytes;
}

bool TDownload::GiveUp() {
  bool first = !failed_.exchange(true);
  Wake();  // workers that wait to retry stop at once
  return first;
}

void TDownload::WorkerEnded() {
  Wake();
}

void TDownload::Wake() {
  // Under the lock, so that a waiter between its check and its wait does not miss it.
  std::lock_guard lock(wakeLock_);
  wake_.notify_all();
}

RetryPolicy TDownload::BlockRetry() const {
  RetryPolicy policy = Retry;
  // MaxRetries counts repeats while the policy counts attempts, so 3 becomes 4. A 0 stays 0 and
  // leaves the limit to the deadline.
  policy.maxAttempts = MaxRetries == 0 ? 0 : MaxRetries + 1;
  return policy;
}

bool TDownload::PauseBeforeRetry(std::chrono::milliseconds pause, bool whole) {
  auto unwanted = [&] { return Stopping() || (!whole && wholeWorker_ >= 0); };
  std::unique_lock lock(wakeLock_);
  // wait_for returns the value of the condition: true when the block became unwanted, false when
  // the pause ran out. The negation turns the latter into leave to try again.
  return !wake_.wait_for(lock, pause, unwanted);
}

size_t TDownload::PlanBlocks() {
  const int64_t size = Size;
  size_t blocks = 1;
  if (size > static_cast<int64_t>(BlockSize)) {
    // The remainder gets a block of its own: 600000 bytes in blocks of 262144 make two full blocks
    // and a third of 75712.
    blocks = static_cast<size_t>(size / BlockSize + (size % BlockSize != 0 ? 1 : 0));
  }
  // There are no more slots than blocks: the three blocks above use three slots even when
  // MaxThreads is 5.
  const size_t slots = std::min<size_t>(blocks, MaxThreads);
  received_ = std::make_unique<std::atomic<int64_t>[]>(slots);
  for (size_t i = 0; i < slots; ++i) received_[i] = 0;
  slots_ = slots;
  blockDone_.assign(blocks, false);
  while (clients_.size() < slots) clients_.push_back(std::make_unique<HttpClient>(http_));
  Workers.resize(slots);
  return slots;
}

void TDownload::Schedule(size_t slots) {
  const int64_t size = Size;
  // Ensures that one worker starts even for a size of 0 or -1, where the comparison with lastEnd
  // would find no block left.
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
      // Destroying the ended worker joins its thread, so the slot's client is free before the next
      // worker takes it over.
      worker.reset();
      const bool blockLeft = first || (size >= 0 && lastEnd + 1 < size);
      // Goes on to the next slot instead of leaving the loop, because the later slots must still
      // be counted as running or cleared.
      if (!blockLeft || Stopping() || wholeWorker_ >= 0) continue;
      int64_t start = 0, end = 0;
      if (size > 0) {
        start = lastEnd + 1;
        // For 600000 bytes the blocks are 0-262143, 262144-524287 and 524288-599999; the last
        // would reach 786431 without the limit.
        end = std::min(lastEnd + static_cast<int64_t>(BlockSize), size - 1);
      }
      lastEnd = size > 0 ? end : size;
      worker = std::make_unique<TDownloadThread>(*this, *clients_[slot], static_cast<uint8_t>(slot),
                                                 start, end);
      worker->Start();
      ++running;
      first = false;
    }
    ActiveWorkers = running;
    // Reached with 0 only when this pass found neither a running worker nor a block to hand out,
    // so no worker touches the file once Schedule returns.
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
}

bool TDownload::Complete() {
  bool complete;
  {
    std::lock_guard lock(finishedLock_);
    complete = wholeDone_;
    // After a claim the block map no longer counts, because the whole download writes over the
    // blocks; if it fails, the file is incomplete even when all blocks were marked done.
    if (!complete && wholeWorker_ < 0) {
      complete = std::all_of(blockDone_.begin(), blockDone_.end(), [](bool done) { return done; });
    }
  }
  return complete && (Size < 0 || file_->Size() == Size);
}

void TDownload::Finish(const std::string& partial) {
  const int64_t size = Size;
  const bool complete = Complete();
  // Read before the file is closed below, for use in the message about an incomplete download.
  const int64_t bytes = file_->Size();
  {
    std::lock_guard lock(fileLock_);
    // Closes the output before the partial file is moved or removed.
    file_.reset();
  }
  std::string moveError;
  const bool placed = complete && !cancelled_ && MoveFileOver(partial, FileName, moveError);
  // Also covers a failed move, so the partial file is not left beside the target.
  if (!placed) std::remove(partial.c_str());
  // A failed move is reported with its own reason. A cancelled download ends without a report, and
  // an incomplete one is reported here only when no worker has already told the user why.
  if (complete && !cancelled_ && !placed) {
    ReportError(0, moveError, 200);
  } else if (placed) {
    if (OnDownloaded) ui_.RunBlocking([this] { OnDownloaded(*this); });
  } else if (!cancelled_ && !levelZeroReported_) {
    ReportError(0,
                "the download is incomplete: " + std::to_string(bytes) + " of " +
                    std::to_string(size) + " bytes",
                102);
  }
}

void TDownload::Execute() {
  if (OnStart) ui_.RunBlocking([this] { OnStart(*this); });
  Busy = true;
  Size = 0;

  std::string message;
  int status = 0;
  if (!Probe(status, message)) {
    ReportError(0, std::to_string(status) + "-" + message, 100);
  } else {
    if (OnSize) ui_.RunBlocking([this] { OnSize(*this, Size); });
    std::string error;
    // The blocks go to a file beside the target, which takes its place only when complete: a
    // full disk or a failed block leaves the previous file as it was.
    const std::string partial = FileName + ".part";
    file_ = CreateOutputFile(partial, error);
    if (file_ == nullptr) {
      ReportError(0, error, 200);
    } else {
      Schedule(PlanBlocks());
      Finish(partial);
    }
  }
  // Busy is cleared before ended_, since ended_ lets the destructor stop pumping and join this
  // thread; a blocking callback after that point would wait for a user-interface thread that is
  // itself waiting.
  Busy = false;
  ended_ = true;
}

}  // namespace ravonde
