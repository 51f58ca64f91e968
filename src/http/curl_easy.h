#pragma once

// libcurl stays inside http/: nothing outside this folder includes this header.
#include <curl/curl.h>

#include <memory>

#include "http/http_request.h"

namespace ravonde {

struct CurlCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

struct CurlSlistCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHeaders = std::unique_ptr<curl_slist, CurlSlistCleanup>;

// Sets libcurl up, once for the process; every first use of libcurl calls it.
void StartCurl();
// A new easy handle, libcurl set up first; null when libcurl cannot make one.
CurlHandle NewCurlHandle();

// One request on a handle, its DNS answers and TLS sessions in share when given. The handle's
// options are reset before and after; its connections and cookies stay.
HttpResult PerformOn(const HttpRequest& request, CURL* handle, CURLSH* share);

// The client's own kind of a libcurl failure.
HttpError ErrorOf(CURLcode code);

}  // namespace ravonde
