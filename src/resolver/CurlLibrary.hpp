#pragma once
// libcurl, loaded when the first transfer engine starts rather than when the program starts: the launcher
// mostly runs with every download cached, and linking libcurl (with its TLS, HTTP/2, IDN and Kerberos
// libraries) would cost each start several milliseconds.

#include <curl/curl.h>

namespace resolver {

struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  CURLM* (*multi_init)();
  CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd*, unsigned int, int, int*);
  CURLMcode (*multi_wakeup)(CURLM*);
  CURLMcode (*multi_cleanup)(CURLM*);

  // Loaded and initialised once; a runtime error when the library cannot be loaded (the next call tries
  // again).
  static const CurlLibrary& get();
};

}  // namespace resolver
