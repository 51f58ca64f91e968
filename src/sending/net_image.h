#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/picture_decoder.h"
#include "http/http_timeouts.h"

namespace ravonde {

struct Context;
class UiDispatcher;
class MessageBoxPresenter;
class HttpPool;

// Fetches one picture over HTTP on a thread of its own, decodes it by the reply's content type
// and hands itself to OnDone on the user-interface thread. The creator sets Tag, then starts
// the worker; the worker frees itself, and its picture, after OnDone has returned.
class TNetImage {
 public:
  using DoneCallback = std::function<void(TNetImage& sender)>;

  // Fetches with the context's CA bundle and hands over through its dispatcher and message
  // boxes: OnDone and the message run on its user-interface thread. The context's objects
  // outlive the worker.
  TNetImage(const Context& context, std::string url, DoneCallback onDone);

  std::string Url;
  int Tag = 0;            // what the picture is for; the creator's to choose
  HttpTimeouts Timeouts;  // bounds of the fetch: a stalled picture host must not hold its worker
  std::optional<DecodedPicture> Picture;
  int Status = 0;  // HTTP status of the reply; 0 when no reply came
  DoneCallback OnDone;

  // Runs the worker on its own thread.
  static void Start(std::unique_ptr<TNetImage> worker);

  // The worker's work, on the calling thread: fetch, decode, then OnDone through the
  // user-interface hand-over. A body that does not decode ends the work without OnDone; an
  // unknown content type shows "未能识别的图像类型：" and the type, then runs OnDone without a
  // picture. A fetch that fails, a picture of more than 16 MiB included, runs OnDone with the
  // status that came, if any, and no picture.
  void Execute();

 private:
  UiDispatcher& ui_;
  MessageBoxPresenter& messageBoxes_;
  HttpPool& http_;
  const std::string caBundle_;
};

// The number of started workers that have not ended yet.
int RunningNetImages();

}  // namespace ravonde
