#pragma once

#include <curl/curl.h>

#include "base/result.h"

// libcurl, loaded at the first request rather than by the program's loader: with the dozen
// libraries that it brings, it took a fifth of the time before main(), in a program that may make
// no request at all for a while. Private to this folder.

namespace orvana {

struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  const char* (*easy_strerror)(CURLcode code);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
  void (*easy_cleanup)(CURL* easy);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned count, int milliseconds,
                          int* ready);
  CURLMcode (*multi_wakeup)(CURLM* multi);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
  CURLMcode (*multi_cleanup)(CURLM* multi);
  curl_slist* (*slist_append)(curl_slist* list, const char* line);
  void (*slist_free_all)(curl_slist* list);
};

// Loads and sets up the library on the first call, from any thread; later calls give the same
// library, or the same failure. The library stays loaded until the process ends.
Result<const CurlLibrary*> load_curl();

// The library that `load_curl` has loaded. Only for code that runs after it succeeded.
const CurlLibrary& curl();

// For handles, which are made only once the library is loaded.
void cleanup_multi(CURLM* multi);
void cleanup_easy(CURL* easy);
void free_lines(curl_slist* list);

}  // namespace orvana
