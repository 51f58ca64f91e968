#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/http_timeouts.h"
#include "sending/picture_decoder.h"

namespace ravonde {

class UiDispatcher;
class MessageBoxPresenter;

// Fetches one picture over HTTP on a thread of its own, decodes it by the reply's content type
// and hands itself to OnDone on the user-interface thread. The creator sets Tag, then starts
// the worker; the worker frees itself, and its picture, after OnDone has returned.
class TNetImage {
 public:
  using DoneCallback = std::function<void(TNetImage& sender)>;

  // Hands over through the process's dispatcher and message boxes.
  TNetImage(std::string url, DoneCallback onDone);
  // Hands over through those of a context: OnDone and the message run on ui's thread.
  TNetImage(std::string url, DoneCallback onDone, UiDispatcher& ui,
            MessageBoxPresenter& messageBoxes);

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
  UiDispatcher* ui_ = nullptr;
  MessageBoxPresenter* messageBoxes_ = nullptr;
};

// The number of started workers that have not ended yet.
int RunningNetImages();

}  // namespace ravonde
