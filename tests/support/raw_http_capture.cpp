/*
 * Answer handles one connection: it reads until the head and the announced body are in, stores the
 * raw bytes and sends the fixed reply. The mutex guards requests_, which Requests copies out.
 */
#include "support/raw_http_capture.h"

#include <cctype>
#include <cstdlib>

namespace ravonde::testing {
namespace {

using std::chrono::milliseconds;

// The lowered copy has the same length, so an offset found in it fits head too. The 17 skips
// "\r\ncontent-length:", and strtoul passes over blanks before the number. Without the header the
// length is 0.
size_t ContentLength(const std::string& head) {
  std::string lower;
  for (char c : head)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  size_t at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

}  // namespace

RawHttpCapture::RawHttpCapture(std::string replyBody) : reply_(std::move(replyBody)) {}

std::vector<std::string> RawHttpCapture::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawHttpCapture::Answer(Socket connection) {
  std::string request;
  char buffer[4096];
  size_t headEnd = std::string::npos;
  // A request that stalls for a second is taken as it is.
  while (Ready(connection, false, milliseconds(1000))) {
    long n = ReceiveSome(connection, buffer, sizeof buffer);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
    if (headEnd == std::string::npos) headEnd = request.find("\r\n\r\n");
    // With headEnd at 50 and a Content-Length of 7, the request is complete at 61 bytes.
    if (headEnd != std::string::npos &&
        request.size() >= headEnd + 4 + ContentLength(request.substr(0, headEnd))) {
      break;
    }
  }
  {
    std::lock_guard lock(mutex_);
    // Stored before the reply goes out, so a client that has its answer finds its request in
    // Requests().
    requests_.push_back(request);
  }
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      std::to_string(reply_.size()) + "\r\nConnection: close\r\n\r\n" + reply_;
  for (size_t sent = 0; sent < reply.size() && Ready(connection, true, milliseconds(1000));) {
    long n = SendSome(connection, reply.data() + sent, reply.size() - sent);
    if (n < 0) break;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace ravonde::testing
