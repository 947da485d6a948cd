#include "resolver/CurlLibrary.hpp"

#include <mutex>
#include <optional>
#include <string>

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
  if (c.global_init(CURL_GLOBAL_ALL) != CURLE_OK) throw ResolverError("Cannot initialise libcurl");
  return c;  // the library stays loaded for the life of the process
}

}  // namespace

const CurlLibrary& CurlLibrary::get() {
  static std::mutex mutex;
  static std::optional<CurlLibrary> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  if (!loaded) {
    try {
      loaded = load();
    } catch (const ResolverError&) {
      throw;
    } catch (const std::runtime_error& e) {
      throw ResolverError(e.what());
    }
  }
  return *loaded;
}

}  // namespace resolver
