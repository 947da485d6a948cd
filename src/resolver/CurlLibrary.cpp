#include "resolver/CurlLibrary.hpp"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string>

#include "resolver/Cache.hpp"

namespace resolver {

namespace {

template <typename F>
void bind(void* handle, F& target, const char* name) {
  void* symbol = ::dlsym(handle, name);
  if (!symbol) throw ResolverError(std::string("libcurl lacks ") + name);
  target = reinterpret_cast<F>(symbol);
}

CurlLibrary load() {
  void* handle = nullptr;
  std::string errors;
  for (const char* name : {"libcurl.so.4", "libcurl.so"}) {
    handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    if (const char* e = ::dlerror()) errors += std::string(errors.empty() ? "" : "; ") + e;
  }
  if (!handle) throw ResolverError("Cannot load libcurl, which downloads need: " + errors);
  CurlLibrary c{};
  bind(handle, c.global_init, "curl_global_init");
  bind(handle, c.easy_init, "curl_easy_init");
  bind(handle, c.easy_setopt, "curl_easy_setopt");
  bind(handle, c.easy_getinfo, "curl_easy_getinfo");
  bind(handle, c.easy_cleanup, "curl_easy_cleanup");
  bind(handle, c.easy_strerror, "curl_easy_strerror");
  bind(handle, c.multi_init, "curl_multi_init");
  bind(handle, c.multi_setopt, "curl_multi_setopt");
  bind(handle, c.multi_add_handle, "curl_multi_add_handle");
  bind(handle, c.multi_remove_handle, "curl_multi_remove_handle");
  bind(handle, c.multi_perform, "curl_multi_perform");
  bind(handle, c.multi_info_read, "curl_multi_info_read");
  bind(handle, c.multi_poll, "curl_multi_poll");
  bind(handle, c.multi_wakeup, "curl_multi_wakeup");
  bind(handle, c.multi_cleanup, "curl_multi_cleanup");
  if (c.global_init(CURL_GLOBAL_ALL) != CURLE_OK) throw ResolverError("Cannot initialise libcurl");
  return c;  // the library stays loaded for the life of the process
}

}  // namespace

const CurlLibrary& CurlLibrary::get() {
  static std::mutex mutex;
  static std::optional<CurlLibrary> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  if (!loaded) loaded = load();
  return *loaded;
}

}  // namespace resolver
