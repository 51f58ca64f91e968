#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>

namespace ravonde {

// Sets libcurl up once for the process. libcurl's own lazy set-up inside curl_easy_init is not
// safe when two threads make their first handle at the same time.
void InitCurlOnce();

struct CurlCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

struct CurlSlistCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHeaders = std::unique_ptr<curl_slist, CurlSlistCleanup>;

// A new easy handle, libcurl set up first; null when libcurl cannot make one.
CurlHandle NewCurlHandle();

// A CURLOPT_WRITEFUNCTION that appends what arrives to the std::string of CURLOPT_WRITEDATA.
size_t AppendToString(char* data, size_t size, size_t count, void* text);

}  // namespace ravonde
