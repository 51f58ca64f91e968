#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http/retry_policy.h"

namespace ravonde {

struct Context;
class UiDispatcher;

class HttpClient;
class HttpPool;
struct HttpRequest;
class OutputFile;
class TDownload;

// One block of a download, fetched with a byte-range request on a thread of its own, on the
// connection of its slot, its bytes written at their place in the output file as they arrive.
// Both offsets 0 means the whole resource.
class TDownloadThread {
 public:
  TDownloadThread(TDownload& controller, HttpClient& client, uint8_t index, int64_t blockStart,
                  int64_t blockEnd);
  // Waits for the thread to end.
  ~TDownloadThread();
  TDownloadThread(const TDownloadThread&) = delete;
  TDownloadThread& operator=(const TDownloadThread&) = delete;

  void Start();
  bool Terminated() const { return terminated_; }
  // Fetches the whole resource, the server having ignored a range.
  bool Whole() const { return whole_; }

  TDownload& Controller;
  const uint8_t Index;
  int64_t BlockStart;
  int64_t BlockEnd;
  int Retries = 0;

 private:
  // kRefused: not worth another attempt; kNotWritten: the file refused the bytes.
  enum class Outcome { kFetched, kFailed, kRefused, kNotWritten, kAbandoned };
  struct Attempt;

  void Execute();
  // written: the body bytes put in the file.
  Outcome Fetch(long& status, std::string& message, int64_t& written);
  void ReportStart();
  // After a failed attempt: reports it and waits before the next one; false when the worker
  // ends instead.
  bool Failed(Outcome outcome, long status, const std::string& message,
              std::optional<RetrySchedule>& retries);
  void Fetched(int64_t written);
  bool Ranged() const { return BlockStart != 0 || BlockEnd != 0; }
  void SetReceived(int64_t bytes);
  // Where the bytes of the current attempt start in the file.
  int64_t Offset() const { return whole_ ? 0 : BlockStart; }

  HttpClient& client_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  bool whole_ = false;  // took over the whole resource after the server ignored a range
};

// Downloads one HTTP resource into a file: a controller thread asks for the size, cuts the file
// into blocks and keeps up to MaxThreads workers busy, one block each; each slot keeps its
// connection from block to block, and no block is held in memory. Start, size, progress,
// completion and errors reach the owner through callbacks that run on the user-interface thread
// while the reporting thread waits. A block counts only when the server sent exactly its bytes
// (206 with a matching Content-Range); a server that answers a range with the whole resource
// gets one whole download instead. OnDownloaded comes only for a file with every byte in place.
// A failed block is tried again after a pause that backs off (Retry), so that a server that is
// down is not hammered and one that comes back within the deadline completes the download.
class TDownload {
 public:
  static constexpr RetryPolicy kDownloadRetry = {.maxAttempts = 0,
                                                 .firstPause = std::chrono::milliseconds(500),
                                                 .factor = 2.0,
                                                 .maxPause = std::chrono::milliseconds(8000),
                                                 .jitter = 0.5,
                                                 .totalTime = std::chrono::seconds(60)};

  using StartCallback = std::function<void(TDownload& sender)>;
  using SizeCallback = std::function<void(TDownload& sender, int64_t size)>;
  using DownloadCallback = std::function<void(TDownload& sender, int64_t bytes)>;
  using DownloadedCallback = std::function<void(TDownload& sender)>;
  // level 0: an error for the user; 255: a trace line.
  using ErrorCallback =
      std::function<void(TDownload& sender, uint8_t level, const std::string& text, int code)>;

  // Verifies TLS against the context's CA bundle and takes its connections from the context's
  // pool; the callbacks run on its user-interface thread.
  explicit TDownload(const Context& context);
  // Stops the download and waits for its threads; call it on the user-interface thread.
  ~TDownload();
  TDownload(const TDownload&) = delete;
  TDownload& operator=(const TDownload&) = delete;

  // Both ignored while Busy.
  void SetURL(const std::string& url);
  void SetFileName(const std::string& fileName);
  // Starts the controller unless it is Busy or already ran, or a setting is missing.
  void Start();
  // Bytes written plus bytes received by the running workers.
  int64_t Downloaded() const;
  // True once the controller has run and ended.
  bool Ended() const { return ended_; }

  std::string URL;
  std::string FileName;
  std::string Referer;
  std::string Cookie;
  std::string UserAgent =
      "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/49.0.2623.75 Safari/537.36 LBBROWSER";
  int ReadTimeout = 30000;  // ms
  uint8_t MaxThreads = 5;
  uint32_t BlockSize = 262144;
  // Failed attempts a block may repeat; 0: as many as Retry's deadline allows.
  uint8_t MaxRetries = 0;
  // The pauses between a block's attempts and the time it may go on retrying, counted from its
  // first failure; the count of attempts is MaxRetries.
  RetryPolicy Retry = kDownloadRetry;
  // The largest file taken, whatever the server announces or sends: a larger size from the
  // probe ends the download before any file is made, a larger body ends it without retries.
  int64_t MaxFileSize = int64_t{512} << 20;

  std::atomic<int64_t> Size{0};  // -1: the server gave no size
  std::atomic<bool> Busy{false};
  std::atomic<int64_t> FinishedBytes{0};
  std::atomic<uint8_t> ActiveWorkers{0};

  StartCallback OnStart;
  SizeCallback OnSize;
  DownloadCallback OnDownload;
  DownloadedCallback OnDownloaded;
  ErrorCallback OnError;

  // The last report handed to OnError.
  uint8_t LastErrorLevel = 0;
  int LastErrorCode = 0;
  std::string LastErrorText;

 private:
  friend class TDownloadThread;

  void Execute();
  // True when the download may go on; else the status that came and why not.
  bool Probe(int& status, std::string& message);
  // Cuts the file into blocks and prepares the slots; the number of slots.
  size_t PlanBlocks();
  // Keeps the slots busy until no block is left and no worker runs.
  void Schedule(size_t slots);
  // True when every block (or the whole resource) came and the file has the size told.
  bool Complete();
  // Puts the complete file in place, or removes the partial one; reports the end.
  void Finish(const std::string& partial);
  void ReportError(uint8_t level, const std::string& text, int code);
  void DoDownload();
  // The request of the probe and the workers, without its range.
  HttpRequest Request() const;

  UiDispatcher& ui_;
  HttpPool& http_;
  const std::string caBundle_;

  // Worker events.
  enum class Write { kDone, kUnwanted, kFailed };
  // Writes bytes of a worker's attempt at offset, unless the worker's bytes are no longer
  // wanted: decided under the file lock, so that no bytes of a worker that lost to a whole
  // download land after the whole download's.
  Write WriteAt(const TDownloadThread& worker, int64_t offset, std::string_view bytes,
                std::string& error);
  bool Unwanted(const TDownloadThread& worker) const;
  void BlockFinished(int64_t start, int64_t end);
  bool ClaimWhole(uint8_t index);
  void WholeFinished(int64_t bytes);
  bool GiveUp();
  void WorkerEnded();
  // The policy of one block: Retry with MaxRetries as its count.
  RetryPolicy BlockRetry() const;
  // Waits before a block's next attempt; false when the block is no longer wanted meanwhile.
  bool PauseBeforeRetry(std::chrono::milliseconds pause, bool whole);
  void Wake();
  bool Stopping() const { return cancelled_ || failed_; }

  std::thread controller_;
  std::atomic<bool> started_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> failed_{false};   // a worker gave up: no complete file is possible
  std::atomic<int> wholeWorker_{-1};  // the slot that fetches the whole resource
  std::atomic<bool> levelZeroReported_{false};

  // One client a slot, the probe's becoming the first slot's: its connection serves every block
  // of the slot. Declared before the workers, which use them.
  std::vector<std::unique_ptr<HttpClient>> clients_;
  std::vector<std::unique_ptr<TDownloadThread>> Workers;
  std::unique_ptr<std::atomic<int64_t>[]> received_;  // Received of each slot
  std::atomic<size_t> slots_{0};                      // set once received_ is there

  std::mutex errorLock_;
  std::mutex finishedLock_;
  std::vector<bool> blockDone_;
  bool wholeDone_ = false;
  std::mutex fileLock_;
  std::unique_ptr<OutputFile> file_;

  std::mutex wakeLock_;
  std::condition_variable wake_;
};

}  // namespace ravonde
