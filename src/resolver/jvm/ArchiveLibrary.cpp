/*
 * Fills a table of libarchive function pointers at run time, so the program needs no link to the
 * library. Callers reach the table through get(), which shares one instance across the process.
 */
#include "resolver/jvm/ArchiveLibrary.hpp"

#include <string>

#include "platform/Lazy.hpp"
#include "platform/SharedLibrary.hpp"
#include "resolver/Cache.hpp"

namespace resolver::jvm {

namespace {

ArchiveLibrary load() {
  const platform::SharedLibrary handle({"libarchive.so.13", "libarchive.so"}, "libarchive, which unpacking Java runtimes needs");
  ArchiveLibrary a{};
  // A symbol looked up by name carries no type, so each member's declared signature must match the
  // C function bound to it.
  handle.bind(a.entry_filetype, "archive_entry_filetype");
  handle.bind(a.entry_hardlink, "archive_entry_hardlink");
  handle.bind(a.entry_mtime, "archive_entry_mtime");
  handle.bind(a.entry_mtime_is_set, "archive_entry_mtime_is_set");
  handle.bind(a.entry_mtime_nsec, "archive_entry_mtime_nsec");
  handle.bind(a.entry_pathname, "archive_entry_pathname");
  handle.bind(a.entry_pathname_utf8, "archive_entry_pathname_utf8");
  handle.bind(a.entry_perm, "archive_entry_perm");
  handle.bind(a.entry_size, "archive_entry_size");
  handle.bind(a.entry_size_is_set, "archive_entry_size_is_set");
  handle.bind(a.entry_symlink, "archive_entry_symlink");
  handle.bind(a.error_string, "archive_error_string");
  handle.bind(a.read_data, "archive_read_data");
  // Delivers each block with its offset, which lets a reader keep the holes of sparse files.
  handle.bind(a.read_data_block, "archive_read_data_block");
  handle.bind(a.read_free, "archive_read_free");
  handle.bind(a.read_new, "archive_read_new");
  handle.bind(a.read_next_header, "archive_read_next_header");
  handle.bind(a.read_open_filename, "archive_read_open_filename");
  // libarchive recognizes only the filters and formats enabled on a reader; another archive type
  // needs its support function bound here too.
  handle.bind(a.read_support_filter_bzip2, "archive_read_support_filter_bzip2");
  handle.bind(a.read_support_filter_gzip, "archive_read_support_filter_gzip");
  handle.bind(a.read_support_filter_xz, "archive_read_support_filter_xz");
  handle.bind(a.read_support_format_tar, "archive_read_support_format_tar");
  handle.bind(a.read_support_format_zip, "archive_read_support_format_zip");
  return a;  // the library stays loaded for the life of the process
}

}  // namespace

const ArchiveLibrary& ArchiveLibrary::get() {
  // load is passed on, not called here; the static holds the one table.
  static platform::Lazy<ArchiveLibrary> library(load);
  return library.get();
}

}  // namespace resolver::jvm
