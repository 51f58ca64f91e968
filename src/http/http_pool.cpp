#include "http/http_pool.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "http/curl_easy.h"

namespace ravonde {
namespace {

// "scheme://host:port" of an address, lower case: the clients last used for it hold its
// connections.
std::string OriginOf(const std::string& url) {
  size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  const size_t end = url.find_first_of("/?#", start);
  return LowerAscii(url.substr(0, end));
}

}  // namespace

struct HttpPool::State {
  State() {
    StartCurl();
    share = curl_share_init();
    if (share == nullptr) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, Lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, Unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    // Connections themselves are not shared: libcurl does not support one connection cache
    // used by several threads at once. Each client keeps its own, and idle clients wait here.
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~State() {
    idle.clear();  // every handle leaves the share before it goes
    if (share != nullptr) curl_share_cleanup(share);
  }

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<State*>(self)->locks[static_cast<size_t>(data) % kLocks].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<State*>(self)->locks[static_cast<size_t>(data) % kLocks].unlock();
  }

  // The idle client that last served origin, else the one idle longest, else a new one.
  CurlHandle Take(const std::string& origin) {
    {
      std::lock_guard lock(idleLock);
      auto same = std::find_if(idle.rbegin(), idle.rend(),
                               [&origin](const Idle& i) { return i.origin == origin; });
      if (same == idle.rend() && !idle.empty()) same = std::prev(idle.rend());
      if (same != idle.rend()) {
        CurlHandle handle = std::move(same->handle);
        idle.erase(std::next(same).base());
        return handle;
      }
    }
    return NewCurlHandle();
  }

  void Give(const std::string& origin, CurlHandle handle) {
    if (handle == nullptr) return;
    CurlHandle dropped;  // closed outside the lock
    std::lock_guard lock(idleLock);
    if (idle.size() >= kMaxIdleClients) {
      dropped = std::move(idle.front().handle);
      idle.erase(idle.begin());
    }
    idle.push_back({origin, std::move(handle)});
  }

  static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
  CURLSH* share = nullptr;
  std::array<std::mutex, kLocks> locks;

  struct Idle {
    std::string origin;
    CurlHandle handle;
  };
  std::mutex idleLock;
  std::vector<Idle> idle;  // the one used last at the back
};

HttpPool::HttpPool() : state_(std::make_unique<State>()) {}
HttpPool::~HttpPool() = default;

struct HttpClient::Handle {
  CurlHandle curl;
  std::string origin;
  bool cookies = false;  // its cookie engine was turned on
};

HttpClient::HttpClient(HttpPool& pool) : pool_(pool), handle_(std::make_unique<Handle>()) {}

HttpClient::~HttpClient() {
  if (!handle_->cookies) pool_.state_->Give(handle_->origin, std::move(handle_->curl));
}

HttpResult Perform(const HttpRequest& request, HttpClient& client) {
  HttpClient::Handle& h = *client.handle_;
  if (h.curl == nullptr) h.curl = client.pool_.state_->Take(OriginOf(request.url));
  h.origin = OriginOf(request.url);
  h.cookies = h.cookies || request.keepCookies;
  return PerformOn(request, h.curl.get(), client.pool_.state_->share);
}

HttpResult Perform(const HttpRequest& request, HttpPool& pool) {
  HttpPool::State& state = *pool.state_;
  if (request.keepCookies) {
    CurlHandle own = NewCurlHandle();
    return PerformOn(request, own.get(), state.share);
  }
  const std::string origin = OriginOf(request.url);
  CurlHandle handle = state.Take(origin);
  HttpResult result = PerformOn(request, handle.get(), state.share);
  state.Give(origin, std::move(handle));
  return result;
}

}  // namespace ravonde
