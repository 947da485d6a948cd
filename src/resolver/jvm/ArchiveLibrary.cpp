#include "resolver/jvm/ArchiveLibrary.hpp"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string>

#include "resolver/Cache.hpp"

namespace resolver::jvm {

namespace {

template <typename F>
void bind(void* handle, F& target, const char* name) {
  void* symbol = ::dlsym(handle, name);
  if (!symbol) throw ResolverError(std::string("libarchive lacks ") + name);
  target = reinterpret_cast<F>(symbol);
}

ArchiveLibrary load() {
  void* handle = nullptr;
  std::string errors;
  for (const char* name : {"libarchive.so.13", "libarchive.so"}) {
    handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    if (const char* e = ::dlerror()) errors += std::string(errors.empty() ? "" : "; ") + e;
  }
  if (!handle) throw ResolverError("Cannot load libarchive, which unpacking Java runtimes needs: " + errors);
  ArchiveLibrary a{};
  bind(handle, a.entry_filetype, "archive_entry_filetype");
  bind(handle, a.entry_hardlink, "archive_entry_hardlink");
  bind(handle, a.entry_mtime, "archive_entry_mtime");
  bind(handle, a.entry_mtime_is_set, "archive_entry_mtime_is_set");
  bind(handle, a.entry_mtime_nsec, "archive_entry_mtime_nsec");
  bind(handle, a.entry_pathname, "archive_entry_pathname");
  bind(handle, a.entry_pathname_utf8, "archive_entry_pathname_utf8");
  bind(handle, a.entry_perm, "archive_entry_perm");
  bind(handle, a.entry_size, "archive_entry_size");
  bind(handle, a.entry_size_is_set, "archive_entry_size_is_set");
  bind(handle, a.entry_symlink, "archive_entry_symlink");
  bind(handle, a.error_string, "archive_error_string");
  bind(handle, a.read_data, "archive_read_data");
  bind(handle, a.read_data_block, "archive_read_data_block");
  bind(handle, a.read_free, "archive_read_free");
  bind(handle, a.read_new, "archive_read_new");
  bind(handle, a.read_next_header, "archive_read_next_header");
  bind(handle, a.read_open_filename, "archive_read_open_filename");
  bind(handle, a.read_support_filter_bzip2, "archive_read_support_filter_bzip2");
  bind(handle, a.read_support_filter_gzip, "archive_read_support_filter_gzip");
  bind(handle, a.read_support_filter_xz, "archive_read_support_filter_xz");
  bind(handle, a.read_support_format_tar, "archive_read_support_format_tar");
  bind(handle, a.read_support_format_zip, "archive_read_support_format_zip");
  return a;  // the library stays loaded for the life of the process
}

}  // namespace

const ArchiveLibrary& ArchiveLibrary::get() {
  static std::mutex mutex;
  static std::optional<ArchiveLibrary> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  if (!loaded) loaded = load();
  return *loaded;
}

}  // namespace resolver::jvm
