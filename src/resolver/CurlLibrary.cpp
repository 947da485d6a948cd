/*
 * Fills a table of function pointers from libcurl at run time, so the program itself need not be
 * linked against it. The first call for the table opens the library, binds each function by its
 * exported name and initialises libcurl; later calls get the same table.
 */
#include "resolver/CurlLibrary.hpp"

#include <string>

#include "platform/Lazy.hpp"
#include "platform/SharedLibrary.hpp"
#include "resolver/Cache.hpp"

namespace resolver {

namespace {

CurlLibrary load() {
  const platform::SharedLibrary handle({"libcurl.so.4", "libcurl.so"}, "libcurl, which downloads need");
  CurlLibrary c{};
  handle.bind(c.global_init, "curl_global_init");
  handle.bind(c.easy_init, "curl_easy_init");
  handle.bind(c.easy_setopt, "curl_easy_setopt");
  handle.bind(c.easy_getinfo, "curl_easy_getinfo");
  handle.bind(c.easy_cleanup, "curl_easy_cleanup");
  handle.bind(c.easy_strerror, "curl_easy_strerror");
  handle.bind(c.multi_init, "curl_multi_init");
  handle.bind(c.multi_setopt, "curl_multi_setopt");
  handle.bind(c.multi_add_handle, "curl_multi_add_handle");
  handle.bind(c.multi_remove_handle, "curl_multi_remove_handle");
  handle.bind(c.multi_perform, "curl_multi_perform");
  handle.bind(c.multi_info_read, "curl_multi_info_read");
  handle.bind(c.multi_poll, "curl_multi_poll");
  handle.bind(c.multi_wakeup, "curl_multi_wakeup");
  handle.bind(c.multi_cleanup, "curl_multi_cleanup");
  // libcurl wants its global initialisation before other calls. Done here, it is over before a
  // caller can see the table.
  if (c.global_init(CURL_GLOBAL_ALL) != CURLE_OK) throw ResolverError("Cannot initialise libcurl");
  return c;  // the library stays loaded for the life of the process
}

}  // namespace

const CurlLibrary& CurlLibrary::get() {
  static platform::Lazy<CurlLibrary> library(load);
  return library.get();
}

}  // namespace resolver
